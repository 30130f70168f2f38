/*
 * Walks the calling thread's stack with the unwinder and writes each frame it keeps as one line
 * straight into the caller's string, which the callback reaches through a small record on the
 * stack.
 */
#include "base/sexp/core/stack_capture.hpp"

#include <charconv>
#include <cstdint>

#include <unwind.h>

namespace parenlib::Stack_capture {

namespace {

// As the C library's "%p": "0x" and lower-case hexadecimal, "(nil)" for 0.
void put_address(std::string& out, uintptr_t a) {
    if (a == 0) {
        out += "(nil)";
        return;
    }
    // Two hexadecimal digits per byte hold the largest address, so the conversion cannot run out
    // of room.
    char digits[2 * sizeof a];
    auto end = std::to_chars(digits, digits + sizeof digits, a, 16).ptr;
    out += "0x";
    out.append(digits, end);
}

struct walk {
    std::string* out;
    int skip;
};

_Unwind_Reason_Code frame(_Unwind_Context* context, void* arg) {
    auto* w = static_cast<walk*>(arg);
    if (w->skip > 0) {
        --w->skip;
        return _URC_NO_REASON;
    }
    uintptr_t ip = _Unwind_GetIP(context);
    if (ip == 0) {
        return _URC_END_OF_STACK;
    }
    *w->out += "sp ";
    put_address(*w->out, _Unwind_GetCFA(context));
    *w->out += " ip ";
    put_address(*w->out, ip);
    *w->out += ": <no debug info>\n";
    return _URC_NO_REASON;
}

}  // namespace

// Kept out of line so that its own frame exists for the extra skip to drop.
[[gnu::noinline]] void append(std::string& out, int skip) {
    // The unwinder's first frame is this function's own.
    walk w{&out, skip + 1};
    _Unwind_Backtrace(frame, &w);
}

}  // namespace parenlib::Stack_capture
