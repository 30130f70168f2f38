#include "base/plinth/lib/system/backtrace.hpp"

#include <cstdio>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/stack_capture.hpp"

namespace plinth::Backtrace {

// Each capture leaves out its own frame, so the text starts at the caller.

[[gnu::noinline]] t backtrace_get() {
    std::string text;
    parenlib::Stack_capture::append(text, 1);
    return text;
}

[[gnu::noinline]] void backtrace_dump(std::string& out) {
    parenlib::Stack_capture::append(out, 1);
}

[[gnu::noinline]] void backtrace_dump_stderr() {
    std::string text;
    parenlib::Stack_capture::append(text, 1);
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
