#include "base/plinth/extended/lib/text/ascii_table.hpp"

#include <algorithm>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/exception.hpp"

namespace plinth_extended::Ascii_table {

namespace detail {

namespace {

using piece = std::pair<attrs, std::string>;

int64_t len(std::string_view s) {
    return static_cast<int64_t>(s.size());
}

int64_t el_width(const el& e) {
    int64_t w = 0;
    for (const std::string& l : e.lines) {
        w = std::max(w, len(l));
    }
    return w;
}

int64_t visual_lines(const std::string& line, int64_t w) {
    return std::max<int64_t>(1, (len(line) + w - 1) / w);
}

int64_t el_height(const el& e, int64_t w) {
    int64_t h = 0;
    for (const std::string& l : e.lines) {
        h += visual_lines(l, w);
    }
    return h;
}

std::string spaces(int64_t n) {
    return std::string(static_cast<std::size_t>(std::max<int64_t>(n, 0)), ' ');
}

std::vector<piece> aligned(align a, const attrs& at, std::string text, int64_t pad) {
    switch (a) {
    case align::left:
        return {{at, std::move(text)}, {{}, spaces(pad)}};
    case align::right:
        return {{{}, spaces(pad)}, {at, std::move(text)}};
    case align::center:
        break;
    }
    return {{{}, spaces(pad / 2)}, {at, std::move(text)}, {{}, spaces(pad - pad / 2)}};
}

// Visual line k of the element at content width w.
std::vector<piece> slice(const el& e, int64_t w, align a, int64_t k) {
    for (const std::string& line : e.lines) {
        int64_t n = visual_lines(line, w);
        if (n <= k) {
            k -= n;
            continue;
        }
        std::string text =
            line.substr(static_cast<std::size_t>(k * w), static_cast<std::size_t>(w));
        int64_t pad = w - len(text);
        return aligned(a, e.a, std::move(text), pad);
    }
    return {{{}, spaces(w)}};
}

// Content widths of the columns.
std::vector<int64_t> layout(const options& o, const std::vector<column_spec>& columns,
                            const std::vector<std::vector<el>>& rows) {
    const int64_t s = o.spacing;
    const int64_t frame = 2 * s + 1;
    const int64_t total = o.limit_width_to - 1;
    std::vector<int64_t> widths;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int64_t content = len(columns[c].header);
        for (const auto& r : rows) {
            content = std::max(content, el_width(r[c]));
        }
        widths.push_back(std::min(columns[c].max_width - frame, content) + frame);
    }
    int64_t fixed = 0;
    int64_t flexible = 0;
    for (const column_spec& c : columns) {
        if (c.min_width) {
            fixed += *c.min_width;
        } else {
            ++flexible;
        }
    }
    // With no flexible column there is no share to check; each column shrinks to its minimum.
    const int64_t share = flexible == 0 ? 0 : (total - fixed) / flexible;
    if (flexible > 0 && share < frame + 1) {
        Column::constraints k{o.limit_width_to, {}};
        for (const column_spec& c : columns) {
            if (c.min_width) {
                k.min_widths.emplace_back(c.header, *c.min_width);
            }
        }
        throw Column::Impossible_table_constraints(std::move(k));
    }
    int64_t excess = -total;
    for (int64_t w : widths) {
        excess += w;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            int64_t limit = columns[c].min_width.value_or(share);
            if (widths[c] > limit && excess > 0) {
                --widths[c];
                --excess;
                changed = true;
            }
        }
    }
    // A column with no room left for content still shows one byte of it.
    for (int64_t& w : widths) {
        w = std::max<int64_t>(1, w - frame);
    }
    return widths;
}

}  // namespace

el make_el(attrs a, std::string_view text) {
    return {std::move(a), plinth::String::split(text, '\n')};
}

std::vector<piece> draw(const options& o, const std::vector<column_spec>& columns,
                        const std::vector<std::vector<el>>& data) {
    if (columns.empty()) {
        return {};
    }
    std::vector<std::vector<el>> rows;
    std::vector<el> header;
    for (const column_spec& c : columns) {
        header.push_back(make_el(o.header_attr, c.header));
    }
    rows.push_back(std::move(header));
    rows.insert(rows.end(), data.begin(), data.end());
    const std::vector<int64_t> widths = layout(o, columns, rows);
    const int64_t s = o.spacing;
    int64_t total = 0;
    for (int64_t w : widths) {
        total += w + 2 * s + 1;
    }
    std::vector<piece> out;
    auto add = [&](std::string text) { out.push_back({{}, std::move(text)}); };
    const std::string rule = "|" + std::string(static_cast<std::size_t>(total - 1), '-') + "|\n";
    std::string plus_line = "|";
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c > 0) {
            plus_line += '+';
        }
        plus_line += std::string(static_cast<std::size_t>(widths[c] + 2 * s), '-');
    }
    plus_line += "|\n";
    const std::string opening = "|" + spaces(s);
    const std::string middle = spaces(s) + "|" + spaces(s);
    const std::string closing = spaces(s) + "|\n";

    add(rule);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<el>& row = rows[r];
        if (o.style == display::tall_box && r > 0) {
            add(plus_line);
        }
        int64_t height = 1;
        if (o.style != display::line) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                height = std::max(height, el_height(row[c], widths[c]));
            }
        }
        for (int64_t k = 0; k < height; ++k) {
            add(opening);
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c > 0) {
                    add(middle);
                }
                std::vector<piece> cell = slice(row[c], widths[c], columns[c].alignment, k);
                if (o.style == display::line) {
                    std::erase_if(cell, [](const piece& p) { return p.second.empty(); });
                    if (cell.empty()) {
                        throw parenlib::Failure("El.slice returned all empty strings!");
                    }
                    if (cell.size() == 1 && el_height(row[c], widths[c]) > 1) {
                        std::string& text = cell[0].second;
                        std::size_t keep = text.size() < 3 ? 0 : text.size() - 3;
                        text = text.substr(0, keep) + std::string(text.size() - keep, '.');
                    }
                }
                out.insert(out.end(), cell.begin(), cell.end());
            }
            add(closing);
        }
        if (o.style == display::line && r == 0) {
            add(plus_line);
        }
    }
    add(rule);
    return out;
}

void write(std::FILE* oc, const std::vector<piece>& pieces) {
    for (const piece& p : pieces) {
        Console::Escape::output(p.first, oc, p.second, 0, len(p.second));
    }
}

std::string join(const std::vector<piece>& pieces, bool with_attrs) {
    std::string out;
    for (const piece& p : pieces) {
        out += with_attrs ? Console::Escape::string_with_attr(p.first, p.second) : p.second;
    }
    return out;
}

void register_exceptions() {
    parenlib::Exn_magic::register1<Column::Impossible_table_constraints>(
        "ascii_table.Column.Impossible_table_constraints",
        [](const Column::constraints& k) { return parenlib::sexp_of(k); });
}

}  // namespace detail

}  // namespace plinth_extended::Ascii_table
