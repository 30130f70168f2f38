/*
 * Lays widgets out in rows and columns and builds one widget from them. `table` wraps plain
 * widgets as cells, `grid` turns rows of cells into placed cells with absolute block positions,
 * and `grid_raw` solves rows and columns separately for block lengths and start positions. The
 * totals become the minimum size of the new widget, and the solved layouts go to its drawing node,
 * which hands out one child rectangle at a time. Malformed spans throw, while a cell that ends up
 * smaller than its widget's minimum is reported on standard error and ends the process.
 */
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/plinth/extended/lib/core/extended_memo.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::Widget {

namespace Canvas = detail::Canvas;

namespace {

void check_grid(bool ok, int line) {
    if (!ok) {
        throw parenlib::Assert_failure("grid", line, 0);
    }
}

// `All` counts as 1 here: the grid must hold at least the cell's own block, and `layout` stretches
// the cell once the full count is known.
int64_t span_size(const Span& s) {
    return std::holds_alternative<All>(s) ? 1 : std::get<Num>(s).n;
}

void check_span(const Span& s, int line) {
    check_grid(std::holds_alternative<All>(s) || std::get<Num>(s).n >= 1, line);
}

// One line of a report on standard error, flushed at its end.
void report(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The lengths of the blocks of one axis; an absent block has length 0.
using Lengths = std::map<int64_t, int64_t>;

int64_t len_at(const Lengths& l, int64_t i) {
    auto it = l.find(i);
    return it == l.end() ? 0 : it->second;
}

void len_bind(Lengths& l, int64_t i, int64_t len) {
    // A new entry starts at 0, so a block ends up as long as the largest minimum given for it, and
    // not below 0.
    int64_t& cur = l[i];
    cur = std::max(cur, len);
}

// "%d=%d " (block and length) or "%d " (length) for every block.
std::string lengths_text(const Lengths& l, int64_t num_blocks, bool with_index) {
    std::string out;
    for (int64_t i = 0; i < num_blocks; ++i) {
        out += with_index ? parenlib::format("%d=%d ", i, len_at(l, i))
                          : parenlib::format("%d ", len_at(l, i));
    }
    return out;
}

// One axis of a grid: where each cell starts on it and how long it is.
struct Axis {
    // The cell's first block, its number of blocks and its widget's minimum length.
    int64_t (*offset)(const Cell_spec&);
    int64_t (*blocks)(const Cell_spec&);
    int64_t (*min_length)(const t&);
};

const Axis rows_axis{[](const Cell_spec& c) { return c.top; },
                     [](const Cell_spec& c) { return c.height; },
                     [](const t& w) { return w.min_height; }};
const Axis cols_axis{[](const Cell_spec& c) { return c.left; },
                     [](const Cell_spec& c) { return c.width; },
                     [](const t& w) { return w.min_width; }};

using Position = std::function<int64_t(const int64_t&)>;

// The length from block i to block j, less the separator after the last of them.
int64_t len_between(int64_t skip, const Position& position, int64_t i, int64_t j) {
    // position(j) counts the separator after block j - 1, which is not part of the span. With
    // lengths 3 and 5 and skip 1 the positions are 0, 4 and 10, so blocks 0 and 1 together measure
    // 10 - 0 - 1 = 9.
    return position(j) - position(i) - skip;
}

struct Axis_layout {
    int64_t num_blocks = 0;
    Lengths min_len_map;
    Position position;
    int64_t total = 0;
};

Axis_layout solve(const Axis& axis, int64_t skip, const std::vector<Placed_cell>& cells) {
    check_grid(skip >= 0, __LINE__);
    Axis_layout out;
    Lengths& l = out.min_len_map;
    for (const auto& [w, spec] : cells) {
        int64_t b = axis.blocks(spec);
        // Cells given straight to `grid_raw` have not been through the check in `layout`.
        check_grid(b > 0, __LINE__);
        // Cells of one block go first, so that the spanning cells below only ask for what the
        // blocks do not give already.
        if (b == 1) {
            len_bind(l, axis.offset(spec), axis.min_length(w));
        }
    }
    for (const auto& [w, spec] : cells) {
        int64_t o = axis.offset(spec);
        int64_t b = axis.blocks(spec);
        if (b <= 1) {
            continue;
        }
        // A spanning cell also covers the separators between its blocks, one fewer than the
        // blocks.
        int64_t cur = skip * (b - 1);
        for (int64_t i = o; i < o + b; ++i) {
            cur += len_at(l, i);
        }
        int64_t need = axis.min_length(w) - cur;
        if (need > 0) {
            // The shortfall is shared equally and rounded up: a minimum of 10 over three blocks of
            // 2 with skip 1 has 8, needs 2 and adds (2 + 2) / 3 = 1 to each, giving 9 + 2 = 11.
            // The growth stays in the map, so later spanning cells see it and the result can
            // depend on their order.
            int64_t grow = (need + b - 1) / b;
            for (int64_t i = o; i < o + b; ++i) {
                l[i] = len_at(l, i) + grow;
            }
        }
    }
    for (const auto& [w, spec] : cells) {
        out.num_blocks = std::max(out.num_blocks, axis.offset(spec) + axis.blocks(spec));
    }
    // A copy, captured by value, because the position function outlives this call inside the
    // returned layout.
    Lengths lengths = l;
    out.position = plinth_extended::Extended_memo::general_rec<int64_t, int64_t>(
        [lengths, skip](const std::function<int64_t(const int64_t&)>& self, const int64_t& i) {
            return i == 0 ? 0 : self(i - 1) + len_at(lengths, i - 1) + skip;
        });
    // Ascending, so that no position recurses deeper than one block.
    for (int64_t i = 0; i <= out.num_blocks; ++i) {
        out.position(i);
    }
    for (const auto& [w, spec] : cells) {
        int64_t o = axis.offset(spec);
        int64_t b = axis.blocks(spec);
        if (len_between(skip, out.position, o, o + b) < axis.min_length(w)) {
            report("GridLayout error");
            report(parenlib::format("  skip=%d", skip));
            report("  " + lengths_text(l, out.num_blocks, true));
            for (const auto& [w2, s2] : cells) {
                int64_t o2 = axis.offset(s2);
                int64_t b2 = axis.blocks(s2);
                int64_t m2 = axis.min_length(w2);
                int64_t len = len_between(skip, out.position, o2, o2 + b2);
                report(parenlib::format("  (off=%d blocks=%d min=%d len=%d %s)", o2, b2, m2, len,
                                        m2 > len ? "???" : "OK"));
            }
            std::exit(1);
        }
    }
    // An empty grid measures 0, not minus one separator.
    out.total = out.num_blocks == 0 ? 0 : out.position(out.num_blocks) - skip;
    return out;
}

[[noreturn]] void cell_error(const std::string& what, const char* name, const Lengths& l,
                             int64_t num_blocks, const Cell_spec& s) {
    report("*** GridLayout error ***");
    report(what);
    report(name + lengths_text(l, num_blocks, false));
    report(parenlib::format("top=%d left=%d height=%d width=%d", s.top, s.left, s.height, s.width));
    std::exit(1);
}

}  // namespace

namespace Cell {
t make(const Widget::t& w, const Options& o) {
    // Both spans must be `All` or at least 1; a wrong one fails where the cell is made, not later
    // when the grid is laid out.
    check_span(o.row_span, __LINE__);
    check_span(o.col_span, __LINE__);
    return {w, o.row_span, o.col_span};
}
}  // namespace Cell

namespace {

// The rows as placed cells: each row's cells last to first, rows in order.
std::vector<Placed_cell> layout(const std::vector<std::vector<Cell::t>>& rows) {
    struct At {
        const Cell::t* cell;
        int64_t row;
        int64_t col;
    };
    std::vector<At> order;
    int64_t num_rows = 0;
    int64_t num_cols = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<At> row;
        int64_t col = 0;
        bool ended = false;
        // Columns are counted from this row's own cells alone; a row span in an earlier row moves
        // nothing here.
        for (const Cell::t& c : rows[r]) {
            // A cell that spans `All` columns runs to the right edge of the grid, which leaves no
            // column for a cell after it.
            if (ended) {
                throw parenlib::Failure("`All can appear only at the end of row");
            }
            int64_t row_no = static_cast<int64_t>(r);
            row.push_back({&c, row_no, col});
            num_rows = std::max(num_rows, row_no + span_size(c.row_span));
            num_cols = std::max(num_cols, col + span_size(c.col_span));
            ended = std::holds_alternative<All>(c.col_span);
            col += span_size(c.col_span);
        }
        order.insert(order.end(), row.rbegin(), row.rend());
    }
    std::vector<Placed_cell> out;
    out.reserve(order.size());
    for (const At& a : order) {
        // `All` runs from the cell's start to the end of the grid: at column 1 of 4 columns it is
        // 3 wide. The counts are final only after the loop over the rows, hence this second pass.
        auto extent = [](const Span& s, int64_t count, int64_t start) {
            return std::holds_alternative<All>(s) ? count - start : std::get<Num>(s).n;
        };
        Cell_spec spec{a.row, a.col, extent(a.cell->row_span, num_rows, a.row),
                       extent(a.cell->col_span, num_cols, a.col)};
        check_grid(spec.width > 0 && spec.height > 0, __LINE__);
        out.emplace_back(a.cell->widget, spec);
    }
    return out;
}

}  // namespace

namespace {

// Applies its placement once; each cell then gets the rectangle of its blocks.
class Grid final : public detail::Container {
public:
    Grid(std::vector<Placed_cell> cells, std::shared_ptr<const Axis_layout> rows,
         std::shared_ptr<const Axis_layout> cols, int64_t skip)
        : cells_(std::move(cells)), rows_(std::move(rows)), cols_(std::move(cols)), skip_(skip) {}

    std::optional<Child> next_child(Cursor& c, const Canvas::t& parent, Drawing_context::t& ctx,
                                    const detail::Placement& p) const override {
        // The cursor, not the grid, remembers the canvas and how far the pass has come, so the
        // grid itself stays const.
        if (c.next == 0) {
            c.own = detail::place(parent, ctx, p);
        }
        if (c.next == cells_.size()) {
            return std::nullopt;
        }
        const auto& [w, s] = cells_[c.next++];
        const Canvas::t& g = c.own;
        int64_t top = rows_->position(s.top);
        // Rows are solved without separators, hence the 0; the columns below subtract `skip_`.
        int64_t h = len_between(0, rows_->position, s.top, s.top + s.height);
        if (h < w.min_height) {
            cell_error(parenlib::format("h < t.min_height (%d < %d)", h, w.min_height),
                       "heights: ", rows_->min_len_map, rows_->num_blocks, s);
        }
        int64_t left = cols_->position(s.left);
        int64_t wd = len_between(skip_, cols_->position, s.left, s.left + s.width);
        if (wd < w.min_width) {
            cell_error(parenlib::format("w < t.min_width (%d < %d)", wd, w.min_width),
                       "widths: ", cols_->min_len_map, cols_->num_blocks, s);
        }
        // Positions are relative to the grid, so the corner of its box is added. The child points
        // into `cells_`, so the grid must live as long as the child is used.
        return Child{&w, g, Rectangle::create(wd, h, g.box.min_row + top, g.box.min_col + left)};
    }

    void give_children(std::vector<std::shared_ptr<const detail::Node>>& out) noexcept override {
        for (Placed_cell& cell : cells_) {
            out.push_back(cell.first.draw.take());
        }
    }

private:
    std::vector<Placed_cell> cells_;
    std::shared_ptr<const Axis_layout> rows_;
    std::shared_ptr<const Axis_layout> cols_;
    int64_t skip_;
};

}  // namespace

t grid_raw(const std::vector<Placed_cell>& cells, Grid_options o) {
    // Only columns get a separator, one wide unless compact; rows always touch.
    int64_t skip = o.compact ? 0 : 1;
    auto rows = std::make_shared<const Axis_layout>(solve(rows_axis, 0, cells));
    auto cols = std::make_shared<const Axis_layout>(solve(cols_axis, skip, cells));
    check_grid(rows->total >= 0 && cols->total >= 0, __LINE__);
    // Read before the call below, whose arguments move both layouts away in an order that the
    // language does not fix.
    const int64_t height = rows->total;
    const int64_t width = cols->total;
    return detail::make(height, width,
                        std::make_shared<Grid>(cells, std::move(rows), std::move(cols), skip));
}

t grid(const std::vector<std::vector<Cell::t>>& rows, Grid_options o) {
    return grid_raw(layout(rows), o);
}

t table(const std::vector<std::vector<t>>& rows, Grid_options o) {
    std::vector<std::vector<Cell::t>> cells;
    cells.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<Cell::t>& out = cells.emplace_back();
        out.reserve(row.size());
        for (const t& w : row) {
            out.push_back(Cell::make(w));
        }
    }
    return grid(cells, o);
}

}  // namespace tolvar_curses::Widget
