#include "base/sexp/exception.hpp"

#include <execinfo.h>

#include <atomic>
#include <cstdlib>

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace parenlib {

namespace {
std::atomic<bool> recording{false};

// One line per frame, innermost first, as the C library names them.
std::shared_ptr<const std::string> capture_backtrace() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::string text;
    if (char** names = ::backtrace_symbols(frames, n)) {
        // Frame 0 is this function and frame 1 the constructor: start at the creator.
        for (int i = 2; i < n; ++i) {
            text += "Called from ";
            text += names[i];
            text += '\n';
        }
        std::free(names);
    }
    return std::make_shared<const std::string>(std::move(text));
}
}  // namespace

void set_record_backtraces(bool on) noexcept { recording.store(on, std::memory_order_relaxed); }
bool record_backtraces() noexcept { return recording.load(std::memory_order_relaxed); }

Exception::Exception() {
    if (record_backtraces()) {
        backtrace_ = capture_backtrace();
    }
}

const char* Exception::what() const noexcept {
    std::call_once(what_once_, [this] {
        try {
            what_ = Sexp::to_string_mach(Conv::sexp_of_exn(*this));
        } catch (...) {
            // what() may not throw: a failing renderer leaves the generic name.
            what_ = typeid(*this).name();
        }
    });
    return what_.c_str();
}

}  // namespace parenlib
