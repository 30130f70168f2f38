#pragma once

// The console: escapes and attributes (console_escape.hpp), the terminal's width, listings of
// styled words in columns, and a string module of the base library's string operations with
// the extended ones.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/text/console_escape.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Console {

namespace String {
using namespace ::plinth::String;
using namespace ::plinth_extended::Extended_string;
}  // namespace String

struct Not_available {
    bool operator==(const Not_available&) const = default;
};
struct Not_a_tty {
    bool operator==(const Not_a_tty&) const = default;
};
struct Cols {
    int64_t n = 0;
    bool operator==(const Cols&) const = default;
};
// Whether the terminal-size call exists, whether standard output is a terminal, and its
// column count; asked afresh at each call. The call's system error propagates.
using width_t = std::variant<Not_available, Not_a_tty, Cols>;
width_t width();

// Elements laid out column by column in as many columns as fit a line length, two spaces
// between columns; the search stops at the first column count that does not fit.
template <typename Elt, typename Length>
struct Columnize {
    struct layout {
        int64_t lines = 0;
        std::vector<int64_t> widths;  // non-empty columns only
        int64_t line_length() const {
            int64_t total = 0;
            for (int64_t w : widths) {
                total += w;
            }
            return total + 2 * (static_cast<int64_t>(widths.size()) - 1);
        }
    };

    static layout layout_for(const std::vector<Elt>& elts, int64_t columns) {
        const auto n = static_cast<int64_t>(elts.size());
        layout l;
        l.lines = (n - 1) / columns + 1;
        for (int64_t start = 0; start < n; start += l.lines) {
            int64_t w = 0;
            for (int64_t k = start; k < std::min(n, start + l.lines); ++k) {
                w = std::max(w, Length{}(elts[static_cast<std::size_t>(k)]));
            }
            l.widths.push_back(w);
        }
        return l;
    }

    // Requires a non-empty list.
    static layout choose(const std::vector<Elt>& elts, int64_t max_width) {
        layout current = layout_for(elts, 1);
        for (int64_t columns = 2; current.lines > 1; ++columns) {
            layout next = layout_for(elts, columns);
            if (next.line_length() > max_width) {
                break;
            }
            current = std::move(next);
        }
        return current;
    }
};

// A listing element: its text and attributes (which take no room).
using element = std::pair<std::string, std::vector<Escape::attr>>;

// Prints the elements in columns on `oc` when standard output is a terminal of known width;
// otherwise one text per line on standard output, plain and flushed, `oc` unused.
void print_list(std::FILE* oc, const std::vector<element>& elements);

namespace detail {
// Test seam: a width answered instead of asking the terminal, until reset with nothing.
void set_width_for_testing(std::optional<width_t> w);
}  // namespace detail

}  // namespace plinth_extended::Console
