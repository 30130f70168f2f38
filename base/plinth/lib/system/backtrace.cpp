#include "base/plinth/lib/system/backtrace.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/plinth/lib/system/debug_lines.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/stack_capture.hpp"

namespace plinth::Backtrace {

namespace {

constexpr std::string_view no_position = "<no debug info>";
constexpr std::string_view ip_prefix = " ip 0x";

// The frame line with the source position of its call in place of "<no debug info>", when
// the line tables know it; otherwise the line unchanged.
std::string located(std::string_view line) {
    size_t ip_at = line.find(ip_prefix);
    if (ip_at == std::string_view::npos || !line.ends_with(no_position)) {
        return std::string(line);
    }
    uintptr_t ip = 0;
    const char* digits = line.data() + ip_at + ip_prefix.size();
    if (std::from_chars(digits, line.data() + line.size(), ip, 16).ec != std::errc() || ip == 0) {
        return std::string(line);
    }
    // A frame's address is where its call returns to; the byte before it is in the call.
    std::optional<Debug_lines::position> p = Debug_lines::find(ip - 1);
    if (!p) {
        return std::string(line);
    }
    // The tables give the column where the call starts, not the extent of the expression.
    int64_t first = std::max<int64_t>(p->column - 1, 0);
    return std::string(line.substr(0, line.size() - no_position.size())) +
           parenlib::format("%s:%d, chars %d--%d", p->file, p->line, first, first);
}

// Puts the source positions into the frame lines of `text` from `from` on.
void add_positions(std::string& text, size_t from) {
    std::string lines;
    for (const std::string& line : String::split(std::string_view(text).substr(from), '\n')) {
        lines += located(line);
        lines += '\n';
    }
    lines.pop_back();  // the split's piece after the last newline
    text.replace(from, std::string::npos, lines);
}

}  // namespace

// Each capture leaves out its own frame, so the text starts at the caller.

[[gnu::noinline]] t backtrace_get() {
    std::string text;
    parenlib::Stack_capture::append(text, 1);
    add_positions(text, 0);
    return text;
}

[[gnu::noinline]] void backtrace_dump(std::string& out) {
    size_t from = out.size();
    parenlib::Stack_capture::append(out, 1);
    add_positions(out, from);
}

[[gnu::noinline]] void backtrace_dump_stderr() {
    std::string text;
    parenlib::Stack_capture::append(text, 1);
    add_positions(text, 0);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Or_error::t<t (*)()> get() {
    return Result::Ok(&backtrace_get);
}

parenlib::Sexp::t sexp_of_t(const t& b) {
    parenlib::Sexp::items_t atoms;
    std::vector<std::string> pieces = String::split(b, '\n');
    for (size_t i = 2; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        size_t colon = piece.find(':');
        atoms.push_back(parenlib::Sexp::atom(
            colon == std::string::npos ? piece : piece.substr(std::min(colon + 2, piece.size()))));
    }
    return parenlib::Sexp::list(std::move(atoms));
}

}  // namespace plinth::Backtrace
