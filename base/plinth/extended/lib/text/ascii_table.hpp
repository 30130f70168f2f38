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
#include "base/sexp/exn_magic.hpp"
#include "base/sexp/record.hpp"

namespace plinth_extended::Ascii_table {

using attrs = std::vector<Console::Escape::attr>;

// Where a cell's text sits in its column; the padding never carries attributes.
enum class align { left, right, center };

enum class display { short_box, tall_box, line };

namespace Column {

// Widths bound a column's content plus its spacing on both sides; each is stored plus one,
// the column's share of the vertical bar.
template <typename Row>
struct t {
    int64_t max_width = 91;
    std::string header;
    std::function<std::pair<attrs, std::string>(const Row&)> cell;
    align alignment = align::left;
    std::optional<int64_t> min_width = std::nullopt;
};

struct options {
    align alignment = align::left;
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
    display style = display::short_box;
    int64_t spacing = 1;
    int64_t limit_width_to = 90;
    attrs header_attr = {};
};

namespace detail {

// A cell: its attributes and its text cut at newlines.
struct el {
    attrs a;
    std::vector<std::string> lines;
};
el make_el(attrs a, std::string_view text);

struct column_spec {
    int64_t max_width;
    std::string header;
    align alignment;
    std::optional<int64_t> min_width = std::nullopt;
};

// The drawing as (attributes, text) pieces; nothing for no column.
std::vector<std::pair<attrs, std::string>> draw(const options& o,
                                                const std::vector<column_spec>& columns,
                                                const std::vector<std::vector<el>>& rows);

template <typename Row>
std::vector<std::pair<attrs, std::string>>
pieces(const options& o, const std::vector<Column::t<Row>>& columns, const std::vector<Row>& rows) {
    std::vector<column_spec> specs;
    for (const auto& c : columns) {
        specs.push_back({c.max_width, c.header, c.alignment, c.min_width});
    }
    std::vector<std::vector<el>> cells;
    for (const Row& r : rows) {
        std::vector<el> line;
        for (const auto& c : columns) {
            auto [a, text] = c.cell(r);
            line.push_back(make_el(std::move(a), text));
        }
        cells.push_back(std::move(line));
    }
    return draw(o, specs, cells);
}

void write(std::FILE* oc, const std::vector<std::pair<attrs, std::string>>& pieces);
std::string join(const std::vector<std::pair<attrs, std::string>>& pieces, bool with_attrs);
void register_exceptions();

}  // namespace detail

// Writes the table on `oc` through the console, without a final flush.
template <typename Row>
void output(std::FILE* oc, const std::vector<Column::t<Row>>& columns, const std::vector<Row>& rows,
            const options& o = {}) {
    detail::write(oc, detail::pieces(o, columns, rows));
}
// The table as a string, styled pieces wrapped in their sequences whatever the terminal.
template <typename Row>
std::string to_string(const std::vector<Column::t<Row>>& columns, const std::vector<Row>& rows,
                      const options& o = {}) {
    return detail::join(detail::pieces(o, columns, rows), true);
}
template <typename Row>
std::string to_string_noattr(const std::vector<Column::t<Row>>& columns,
                             const std::vector<Row>& rows, const options& o = {}) {
    return detail::join(detail::pieces(o, columns, rows), false);
}

}  // namespace plinth_extended::Ascii_table
