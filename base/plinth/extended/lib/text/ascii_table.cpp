#include "base/plinth/extended/lib/text/ascii_table.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plinth_extended::Ascii_table {

namespace detail {

namespace {

int64_t len(std::string_view s) {
    return static_cast<int64_t>(s.size());
}

// The bytes the line search below has read on this thread, for the test seam.
thread_local int64_t searched = 0;

// The lines of a text cut at newlines, one at a time; the empty text is one empty line.
class lines {
public:
    explicit lines(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> next() {
        if (done_) {
            return std::nullopt;
        }
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            searched += len(rest_);
            done_ = true;
            return rest_;
        }
        searched += static_cast<int64_t>(end + 1);
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return line;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

int64_t text_width(std::string_view text) {
    int64_t w = 0;
    lines ls(text);
    while (std::optional<std::string_view> l = ls.next()) {
        w = std::max(w, len(*l));
    }
    return w;
}

int64_t visual_lines(std::string_view line, int64_t w) {
    return std::max<int64_t>(1, (len(line) + w - 1) / w);
}

int64_t text_height(std::string_view text, int64_t w) {
    int64_t h = 0;
    lines ls(text);
    while (std::optional<std::string_view> l = ls.next()) {
        h += visual_lines(*l, w);
    }
    return h;
}

// The visual lines of a text at content width w, one at a time, each line of it cut once: a
// cell's row of the drawing takes the next one; nothing past the last.
class visual_lines_of {
public:
    visual_lines_of(std::string_view text, int64_t w)
        : lines_(text), w_(static_cast<std::size_t>(w)) {}

    std::optional<std::string_view> next() {
        if (rest_.empty()) {
            std::optional<std::string_view> l = lines_.next();
            if (!l) {
                return std::nullopt;
            }
            // An empty line is one empty visual line.
            rest_ = *l;
        }
        const std::string_view piece = rest_.substr(0, w_);
        rest_.remove_prefix(piece.size());
        return piece;
    }

private:
    lines lines_;
    const std::size_t w_;
    std::string_view rest_;
};

// The spaces before and after a text leaving `pad` bytes of its column.
std::pair<int64_t, int64_t> padding(Align::t a, int64_t pad) {
    switch (a) {
    case Align::left:
        return {0, pad};
    case Align::right:
        return {pad, 0};
    case Align::center:
        break;
    }
    return {pad / 2, pad - pad / 2};
}

// Content widths of the columns.
std::vector<int64_t> layout(const options& o, const std::vector<column_spec>& columns,
                            const cells& header, const cells& data) {
    const int64_t s = o.spacing;
    const int64_t frame = 2 * s + 1;
    const int64_t total = o.limit_width_to - 1;
    const std::size_t n = columns.size();
    std::vector<int64_t> content(n);
    for (std::size_t c = 0; c < n; ++c) {
        content[c] = std::max(len(columns[c].header), text_width(header.text(c)));
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        int64_t& w = content[i % n];
        w = std::max(w, text_width(data.text(i)));
    }
    std::vector<int64_t> widths;
    for (std::size_t c = 0; c < n; ++c) {
        widths.push_back(std::min(columns[c].max_width - frame, content[c]) + frame);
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
                k.min_widths.emplace_back(std::string(c.header), *c.min_width);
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
        for (std::size_t c = 0; c < n; ++c) {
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

// The cells of one row.
struct row_cells {
    const cells& all;
    std::size_t first;

    std::string_view text(std::size_t c) const { return all.text(first + c); }
    const attrs& attributes(std::size_t c) const { return all.attributes(first + c); }
};

// Appends the drawing's lines to one string: every line but styled text is the table's width.
class drawing {
public:
    drawing(const options& o, const std::vector<column_spec>& columns, std::vector<int64_t> widths,
            bool with_attrs)
        : o_(o), columns_(columns), widths_(std::move(widths)), with_attrs_(with_attrs) {}

    // The width of each line, its newline included.
    int64_t line_width() const {
        int64_t total = 1;
        for (int64_t w : widths_) {
            total += w + 2 * o_.spacing + 1;
        }
        return total + 1;
    }

    int64_t row_height(const row_cells& row) const {
        int64_t height = 1;
        if (o_.style != Display::line) {
            for (std::size_t c = 0; c < widths_.size(); ++c) {
                height = std::max(height, text_height(row.text(c), widths_[c]));
            }
        }
        return height;
    }

    void rule() {
        out_ += '|';
        out_.append(static_cast<std::size_t>(line_width() - 3), '-');
        out_ += "|\n";
    }

    void plus_line() {
        out_ += '|';
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            if (c > 0) {
                out_ += '+';
            }
            out_.append(static_cast<std::size_t>(widths_[c] + 2 * o_.spacing), '-');
        }
        out_ += "|\n";
    }

    void row(const row_cells& row, int64_t height) {
        if (o_.style != Display::line) {
            cursors_.clear();
            for (std::size_t c = 0; c < widths_.size(); ++c) {
                cursors_.emplace_back(row.text(c), widths_[c]);
            }
        }
        for (int64_t k = 0; k < height; ++k) {
            out_ += '|';
            spaces(o_.spacing);
            for (std::size_t c = 0; c < widths_.size(); ++c) {
                if (c > 0) {
                    spaces(o_.spacing);
                    out_ += '|';
                    spaces(o_.spacing);
                }
                if (o_.style == Display::line) {
                    first_line(row, c);
                } else {
                    visual(row, c);
                }
            }
            spaces(o_.spacing);
            out_ += "|\n";
        }
    }

    std::string& out() { return out_; }

private:
    void spaces(int64_t n) { out_.append(static_cast<std::size_t>(std::max<int64_t>(n, 0)), ' '); }

    void styled(const attrs& a, std::string_view text) {
        if (with_attrs_ && !a.empty()) {
            out_ += Console::Escape::string_with_attr(a, text);
        } else {
            out_ += text;
        }
    }

    // The cell's next visual line.
    void visual(const row_cells& row, std::size_t c) {
        const int64_t w = widths_[c];
        const std::optional<std::string_view> text = cursors_[c].next();
        if (!text) {
            spaces(w);
            return;
        }
        const auto [before, after] = padding(columns_[c].alignment, w - len(*text));
        spaces(before);
        styled(row.attributes(c), *text);
        spaces(after);
    }

    // The cell's first visual line alone. Where the text or a padding fills the whole width, a
    // cell with more to show ends it in dots; empty pieces carry no attributes.
    void first_line(const row_cells& row, std::size_t c) {
        const int64_t w = widths_[c];
        const std::string_view text = *visual_lines_of(row.text(c), w).next();
        const auto [before, after] = padding(columns_[c].alignment, w - len(text));
        const int pieces = (before > 0) + !text.empty() + (after > 0);
        if (pieces == 1 && text_height(row.text(c), w) > 1) {
            const auto cut = [](std::string_view s) {
                const std::size_t dots = std::min<std::size_t>(s.size(), 3);
                return std::string(s.substr(0, s.size() - dots)) + std::string(dots, '.');
            };
            if (text.empty()) {
                out_ += cut(std::string(static_cast<std::size_t>(w), ' '));
            } else {
                styled(row.attributes(c), cut(text));
            }
            return;
        }
        spaces(before);
        if (!text.empty()) {
            styled(row.attributes(c), text);
        }
        spaces(after);
    }

    const options& o_;
    const std::vector<column_spec>& columns_;
    const std::vector<int64_t> widths_;
    const bool with_attrs_;
    std::string out_;
    // Where each cell of the row being drawn has got to; kept from row to row for its room.
    std::vector<visual_lines_of> cursors_;
};

}  // namespace

std::string draw(const options& o, const std::vector<column_spec>& columns, const cells& data,
                 bool with_attrs) {
    if (columns.empty()) {
        return {};
    }
    const std::size_t n = columns.size();
    cells header;
    for (const column_spec& c : columns) {
        header.add(o.header_attr, c.header);
    }
    drawing d(o, columns, layout(o, columns, header, data), with_attrs);
    const std::size_t data_rows = data.size() / n;
    const auto row_at = [&](std::size_t r) {
        return r == 0 ? row_cells{header, 0} : row_cells{data, (r - 1) * n};
    };
    std::vector<int64_t> heights;
    int64_t line_count = 2 + (o.style == Display::tall_box ? static_cast<int64_t>(data_rows)
                              : o.style == Display::line   ? 1
                                                           : 0);
    for (std::size_t r = 0; r <= data_rows; ++r) {
        heights.push_back(d.row_height(row_at(r)));
        line_count += heights.back();
    }
    // Unstyled, the size is known: one allocation for the whole drawing.
    d.out().reserve(static_cast<std::size_t>(line_count * d.line_width()));
    d.rule();
    for (std::size_t r = 0; r <= data_rows; ++r) {
        if (o.style == Display::tall_box && r > 0) {
            d.plus_line();
        }
        d.row(row_at(r), heights[r]);
        if (o.style == Display::line && r == 0) {
            d.plus_line();
        }
    }
    d.rule();
    return std::move(d.out());
}

int64_t text_bytes_searched_for_testing() {
    return searched;
}

void write(std::FILE* oc, std::string_view drawing) {
    Console::Escape::output_string({}, oc, drawing);
}

void register_exceptions() {
    parenlib::Exn_magic::register1<Column::Impossible_table_constraints>(
        "ascii_table.Column.Impossible_table_constraints",
        [](const Column::constraints& k) { return parenlib::sexp_of(k); });
}

}  // namespace detail

}  // namespace plinth_extended::Ascii_table
