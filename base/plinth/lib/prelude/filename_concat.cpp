/*
 * Joins two path components with one slash after stripping redundant slashes and dots from the
 * sides that meet.
 */
#include "base/plinth/lib/prelude/filename_concat.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth::Plinth_filename {

namespace {

// Cuts one trailing / or /. per pass: a/b/./ becomes a/b/. and then a/b.
std::string trim_end(std::string_view s) {
    for (;;) {
        size_t slash = s.rfind('/');
        if (slash == std::string_view::npos) {
            return std::string(s);
        }
        std::string_view tail = s.substr(slash + 1);
        if (tail.empty() || tail == ".") {
            // A path of only the root shrinks to nothing, and the slash added by concat restores
            // it, so / and x give /x.
            if (slash == 0) {
                return {};
            }
            s = s.substr(0, slash);
            continue;
        }
        return std::string(s);
    }
}

std::string_view trim_start(std::string_view s) {
    for (;;) {
        size_t slash = s.find('/');
        // Without a slash the rest is kept whole, so ./. ends as a single dot.
        if (slash == std::string_view::npos) {
            return s;
        }
        std::string_view head = s.substr(0, slash);
        if (head.empty() || head == ".") {
            s = s.substr(slash + 1);
            continue;
        }
        return s;
    }
}

}  // namespace

std::string concat(std::string_view p1, std::string_view p2) {
    if (p1.empty()) {
        Plinth_printf::failwithf(
            "Filename.concat called with an empty string as its first argument (second "
            "argument: %s)",
            std::string(p2));
    }
    return trim_end(p1) + "/" + std::string(trim_start(p2));
}

}  // namespace plinth::Plinth_filename
