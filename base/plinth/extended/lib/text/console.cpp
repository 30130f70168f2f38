/*
 * Finds the terminal's width and prints styled words in columns that fit it. print_list asks width
 * once, lets Columnize choose the layout, then walks it row by row, although the elements run down
 * the columns. A width set for testing replaces the terminal's answer, and a mutex guards it.
 */
#include "base/plinth/extended/lib/text/console.hpp"

#include <atomic>
#include <mutex>

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/system/linux_ext.hpp"
#include "base/sexp/core/channel.hpp"

namespace plinth_extended::Console {

namespace {

std::mutex width_override_mutex;
std::optional<width_t> width_override;

struct element_length {
    // Counts bytes of text; the attributes are left out, so they do not affect the layout.
    int64_t operator()(const element& e) const { return static_cast<int64_t>(e.first.size()); }
};

}  // namespace

namespace detail {
void set_width_for_testing(std::optional<width_t> w) {
    std::lock_guard lock(width_override_mutex);
    width_override = std::move(w);
}
}  // namespace detail

width_t width() {
    {
        std::lock_guard lock(width_override_mutex);
        if (width_override) {
            return *width_override;
        }
    }
    // This comes before the terminal check, so Not_available wins over Not_a_tty when both would
    // apply.
    auto size = plinth::Linux_ext::get_terminal_size();
    if (!size.is_ok()) {
        return Not_available{};
    }
    if (!plinth::Plinth_unix::isatty(plinth::Plinth_unix::stdout_)) {
        return Not_a_tty{};
    }
    return Cols{size.ok_value()().second};
}

void print_list(std::FILE* oc, const std::vector<element>& elements) {
    width_t w = width();
    const Cols* cols = std::get_if<Cols>(&w);
    if (cols == nullptr) {
        for (const element& e : elements) {
            parenlib::Sexp::Channel::output_string(stdout, e.first + "\n");
            std::fflush(stdout);
        }
        return;
    }
    // choose requires a non-empty list.
    if (elements.empty()) {
        return;
    }
    using columnize = Columnize<element, element_length>;
    const auto layout = columnize::choose(elements, cols->n);
    const auto n = static_cast<int64_t>(elements.size());
    for (int64_t r = 0; r < layout.lines; ++r) {
        // Neighbours in a row are layout.lines apart: five elements on two lines print as 0, 2, 4
        // and then 1, 3.
        for (int64_t k = r, column = 0; k < n; k += layout.lines, ++column) {
            const element& e = elements[static_cast<std::size_t>(k)];
            Escape::output_string(e.second, oc, e.first);
            if (k + layout.lines < n) {
                // Not negative, as the column's width is the maximum over its elements. The
                // padding is written apart from the styled text, so a background colour stops at
                // the word.
                const int64_t pad = layout.widths[static_cast<std::size_t>(column)] -
                                    static_cast<int64_t>(e.first.size());
                parenlib::Sexp::Channel::output_string(
                    oc, std::string(static_cast<std::size_t>(pad), ' '));
                Escape::output_string({}, oc, "  ");
            } else {
                parenlib::Sexp::Channel::output_string(oc, "\n");
            }
        }
    }
}

}  // namespace plinth_extended::Console
