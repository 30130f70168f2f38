#pragma once

// Tables of text drawn with "|", "-" and "+": columns describe how a row gives a cell's
// (possibly styled) text; the renderer shares the width limit among the columns, wraps long
// cells and writes through the console, styling only on a colour terminal.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/text/console_escape.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth_extended::Ascii_table {

using attrs = std::vector<Console::Escape::attr>;

// Where a cell's text sits in its column; the padding never carries attributes.
namespace Align {
enum class t { left, right, center };
using enum t;
}  // namespace Align

namespace Display {
enum class t { short_box, tall_box, line };
using enum t;
}  // namespace Display

namespace Column {

// Widths bound a column's content plus its spacing on both sides; each is stored plus one,
// the column's share of the vertical bar.
template <typename Row>
struct t {
    int64_t max_width = 91;
    std::string header;
    std::function<std::pair<attrs, std::string>(const Row&)> cell;
    Align::t alignment = Align::left;
    std::optional<int64_t> min_width = std::nullopt;
};

struct options {
    Align::t alignment = Align::left;
    std::optional<int64_t> min_width = std::nullopt;
    int64_t max_width = 90;
};

template <typename Row>
t<Row> create_attr(std::string header,
                   std::function<std::pair<attrs, std::string>(const Row&)> cell, options o = {}) {
    return {o.max_width + 1, std::move(header), std::move(cell), o.alignment,
            o.min_width ? std::optional<int64_t>(*o.min_width + 1) : std::nullopt};
}

template <typename Row>
t<Row> create(std::string header, std::function<std::string(const Row&)> cell, options o = {}) {
    return create_attr<Row>(
        std::move(header),
        [cell = std::move(cell)](const Row& r) {
            return std::pair{attrs{}, cell(r)};
        },
        o);
}

// The width limit and the stored minimum widths of a table that cannot be laid out.
struct constraints {
    int64_t total_width = 0;
    std::vector<std::pair<std::string, int64_t>> min_widths;
    bool operator==(const constraints&) const = default;
};
constexpr auto describe(parenlib::tag<constraints>) {
    return parenlib::record<constraints>("ascii_table.Column.constraints",
                                         parenlib::field("total_width", &constraints::total_width),
                                         parenlib::field("min_widths", &constraints::min_widths));
}

// A flexible column would get less than one byte of content.
class Impossible_table_constraints
    : public parenlib::Exn_magic::exn<Impossible_table_constraints, constraints> {
    using exn::exn;

public:
    const constraints& value() const { return std::get<0>(carried()); }
};

}  // namespace Column

struct options {
    Display::t style = Display::short_box;
    int64_t spacing = 1;
    int64_t limit_width_to = 90;
    attrs header_attr = {};
};

namespace detail {

// Cells row after row, their texts end to end in one buffer: a table of thousands of cells
// makes a few allocations, not one or more per cell.
class cells {
public:
    void reserve(std::size_t count) { ends_.reserve(count); }

    void add(attrs a, std::string_view text) {
        texts_ += text;
        std::size_t style = 0;
        if (!a.empty()) {
            styles_.push_back(std::move(a));
            style = styles_.size();
        }
        ends_.push_back({texts_.size(), style});
    }

    std::size_t size() const { return ends_.size(); }
    std::string_view text(std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1].first;
        return std::string_view(texts_).substr(start, ends_[i].first - start);
    }
    // The cell's attributes; none for most.
    const attrs& attributes(std::size_t i) const {
        static const attrs none;
        return ends_[i].second == 0 ? none : styles_[ends_[i].second - 1];
    }

private:
    std::string texts_;
    // Each cell's end in the buffer and its attributes' place in `styles_` plus one, 0 for none.
    std::vector<std::pair<std::size_t, std::size_t>> ends_;
    std::vector<attrs> styles_;
};

struct column_spec {
    int64_t max_width;
    std::string_view header;
    Align::t alignment;
    std::optional<int64_t> min_width = std::nullopt;
};

// The drawing of the cells, one per column row after row, with styled text wrapped in its
// sequences when `with_attrs`; the empty string for no column.
std::string draw(const options& o, const std::vector<column_spec>& columns, const cells& data,
                 bool with_attrs);

template <typename Row>
std::string render(const options& o, const std::vector<Column::t<Row>>& columns,
                   const std::vector<Row>& rows, bool with_attrs) {
    std::vector<column_spec> specs;
    specs.reserve(columns.size());
    for (const auto& c : columns) {
        specs.push_back({c.max_width, c.header, c.alignment, c.min_width});
    }
    cells data;
    data.reserve(rows.size() * columns.size());
    for (const Row& r : rows) {
        for (const auto& c : columns) {
            auto [a, text] = c.cell(r);
            data.add(std::move(a), text);
        }
    }
    return draw(o, specs, data, with_attrs);
}

// Test seam: the bytes of cell text this thread's drawings have searched for line ends, so a
// test can bound the passes a drawing makes over a long cell.
int64_t text_bytes_searched_for_testing();

void write(std::FILE* oc, std::string_view drawing);
void register_exceptions();

}  // namespace detail

// Writes the table on `oc` through the console, without a final flush.
template <typename Row>
void output(std::FILE* oc, const std::vector<Column::t<Row>>& columns, const std::vector<Row>& rows,
            const options& o = {}) {
    detail::write(oc, detail::render(o, columns, rows, Console::is_color_tty()));
}
// The table as a string, styled pieces wrapped in their sequences whatever the terminal.
template <typename Row>
std::string to_string(const std::vector<Column::t<Row>>& columns, const std::vector<Row>& rows,
                      const options& o = {}) {
    return detail::render(o, columns, rows, true);
}
template <typename Row>
std::string to_string_noattr(const std::vector<Column::t<Row>>& columns,
                             const std::vector<Row>& rows, const options& o = {}) {
    return detail::render(o, columns, rows, false);
}

}  // namespace plinth_extended::Ascii_table
