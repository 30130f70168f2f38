/*
 * Builds escape sequences from attribute lists and writes styled text and cursor controls. code
 * gives one attribute's number, detail::sequence joins the numbers, and the text functions append
 * the reset. string_with_attr styles whatever the terminal, while output and fprintf_text ask
 * is_color_tty, which prefers a test override to its own cached check.
 */
#include "base/plinth/extended/lib/text/console_escape.hpp"

#include <atomic>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Console {

namespace Escape {

namespace {

// What `sequence({text_attr::Reset})` gives.
constexpr std::string_view reset = "\x1b[0m";

int code(const attr& a) {
    // Indexed by text_attr, so the two orders must agree; the numbers skip 3 and 6, which rules
    // out simple arithmetic.
    static constexpr int text_codes[] = {0, 1, 2, 4, 5, 7, 8};
    if (const auto* t = std::get_if<text_attr>(&a)) {
        return text_codes[static_cast<int>(*t)];
    }
    if (const auto* c = std::get_if<color>(&a)) {
        // The colour's place in the enum is its offset: foreground Yellow gives 33 and background
        // Blue 44. Reordering the enum would change the colours shown.
        return 30 + static_cast<int>(*c);
    }
    return 40 + static_cast<int>(std::get<Bg>(a).c);
}

}  // namespace

std::string detail::sequence(const std::vector<attr>& attrs) {
    if (attrs.empty()) {
        return "";
    }
    // Bright, Red and a White background give ESC "[1;31;47m".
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
    std::string out = detail::sequence(attrs);
    out += text;
    out += reset;
    return out;
}

// Erases the line but leaves the cursor in its column; home_cursor is what returns it to the
// start.
void kill_line() {
    std::fputs("\x1b[2K", stdout);
}
void bell() {
    std::fputc(7, stdout);
}
void home_cursor() {
    std::fputs("\x1b[0G", stdout);
}
void save_cursor() {
    std::fputs("\x1b[s", stdout);
}
void unsave_cursor() {
    std::fputs("\x1b[u", stdout);
}

void output(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text, int64_t pos,
            int64_t len) {
    bool styled = is_color_tty() && !attrs.empty();
    if (styled) {
        parenlib::Sexp::Channel::output_string(oc, detail::sequence(attrs));
    }
    // Subtracting len avoids the overflow that pos + len could meet, and len is already known to
    // be non-negative here. For five bytes, pos 3 with len 2 passes, while pos 4 with len 2 fails
    // as 4 > 3.
    if (pos < 0 || len < 0 || pos > static_cast<int64_t>(text.size()) - len) {
        throw parenlib::Invalid_argument("output");
    }
    parenlib::Sexp::Channel::output_string(
        oc, text.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len)));
    if (styled) {
        parenlib::Sexp::Channel::output_string(oc, reset);
        std::fflush(oc);
    }
}

void output_string(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text) {
    output(attrs, oc, text, 0, static_cast<int64_t>(text.size()));
}

void detail::fprintf_text(const std::vector<attr>& attrs, std::FILE* oc, std::string_view text) {
    if (is_color_tty()) {
        parenlib::Sexp::Channel::output_string(oc, string_with_attr(attrs, text));
    } else {
        parenlib::Sexp::Channel::output_string(oc, text);
    }
    std::fflush(oc);
}

}  // namespace Escape

namespace {
// -1: no override.
std::atomic<int> color_override{-1};
}  // namespace

namespace detail {
void set_color_tty_for_testing(std::optional<bool> flag) {
    color_override.store(flag ? static_cast<int>(*flag) : -1);
}
}  // namespace detail

bool is_color_tty() {
    // Read before the cached flag, so an override works at any time and removing it brings back
    // the terminal's own answer.
    if (int o = color_override.load(); o >= 0) {
        return o == 1;
    }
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
