/*
 * Turns lists of display attributes into terminal escape sequences and decides whether standard
 * output takes them. Each attribute is mapped to a numeric code, and the codes are joined into one
 * sequence that can be put around a text. Building a sequence doesn't consult the terminal check,
 * so that choice is left to the caller.
 */
#include "base/plinth/extended/lib/console_escape.hpp"

#include "base/plinth/lib/plinth_sys.hpp"
#include "base/plinth/lib/unix_file_status.hpp"

namespace plinth_extended::Console {

namespace Escape {

namespace {

int code(const attr& a) {
    // Indexed by the declaration order of text_attr, so the two must change together; code 3 is
    // skipped, so Underscore, at index 3, gives 4.
    static constexpr int text_codes[] = {0, 1, 2, 4, 5, 7, 8};
    if (const auto* t = std::get_if<text_attr>(&a)) {
        return text_codes[static_cast<int>(*t)];
    }
    if (const auto* c = std::get_if<color>(&a)) {
        return 30 + static_cast<int>(*c);
    }
    // Bg is the only alternative left; Red, at 1, gives 41 here against 31 as a foreground.
    return 40 + static_cast<int>(std::get<Bg>(a).c);
}

}  // namespace

std::string sequence(const std::vector<attr>& attrs) {
    if (attrs.empty()) {
        return "";
    }
    std::string out = "\x1b[";
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (i > 0) {
            out += ';';
        }
        out += std::to_string(code(attrs[i]));
    }
    out += 'm';
    return out;
}

std::string string_with_attr(const std::vector<attr>& attrs, std::string_view text) {
    if (attrs.empty()) {
        return std::string(text);
    }
    return sequence(attrs) + std::string(text) + sequence({text_attr::Reset});
}

}  // namespace Escape

bool is_color_tty() {
    static const bool flag = [] {
        if (!plinth::Plinth_unix::isatty(plinth::Plinth_unix::stdout_)) {
            return false;
        }
        auto term = plinth::Plinth_sys::getenv("TERM");
        return term.has_value() && *term != "dumb";
    }();
    return flag;
}

}  // namespace plinth_extended::Console
