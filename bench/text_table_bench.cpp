// Text tables: 1000 rows of six ready-made text cells laid out one line per row (left, right
// and centred columns) into a string, against {fmt} writing the same lines with field widths
// into a memory buffer after measuring the columns the same way.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base/plinth/extended/lib/text/ascii_table.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "bench/ratio_reporter.hpp"
#include "domain/init.hpp"

namespace {

namespace Table = plinth_extended::Ascii_table;
namespace Random = plinth::Plinth_random::State;

constexpr size_t row_count = 1000;
// The format strings in peer spell out six fields, so changing this number means rewriting them
// too.
constexpr size_t column_count = 6;

using row = std::array<std::string, column_count>;

// Has the same type as a row, which lets peer print the headings with the same lambda as the data.
const std::array<std::string, column_count> headers = {"symbol", "side",   "quantity",
                                                       "price",  "status", "account"};
// The peer repeats these as <, <, >, >, ^ and < in its format string; the two must change
// together.
const std::array<Table::Align::t, column_count> alignments = {
    Table::Align::left,  Table::Align::left,   Table::Align::right,
    Table::Align::right, Table::Align::center, Table::Align::left};

const std::vector<row>& rows() {
    static const std::vector<row> rs = [] {
        Random::t rng = Random::make({1000});
        const char* sides[] = {"Buy", "Sell", "Short"};
        const char* statuses[] = {"open", "filled", "cancelled", "new"};
        std::vector<row> out;
        // The upper end of the price range cycles from 200 to 1400 with i, so the cells differ in
        // width and the right alignment has work to do. Quantities run from 100 to 500000 in steps
        // of 100.
        for (size_t i = 0; i < row_count; ++i) {
            char price[32];
            std::snprintf(price, sizeof price, "%.2f",
                          1.0 + Random::float_(rng, static_cast<double>(1 + i % 7) * 200.0));
            out.push_back({"SYM" + std::to_string(Random::int_(rng, 5000)) + ".N",
                           sides[Random::int_(rng, 3)],
                           std::to_string(100 * (1 + Random::int_(rng, 5000))), price,
                           statuses[Random::int_(rng, 4)],
                           "ACCT-" + std::to_string(Random::int_(rng, 100'000))});
        }
        return out;
    }();
    return rs;
}

// Wide enough that no column is shrunk or wrapped.
const Table::options table_options{.style = Table::Display::line, .limit_width_to = 200};

const std::vector<Table::Column::t<row>>& columns() {
    static const std::vector<Table::Column::t<row>> cs = [] {
        std::vector<Table::Column::t<row>> out;
        for (size_t c = 0; c < column_count; ++c) {
            // The index is captured by value, because the getter is called long after the loop
            // variable is gone. It returns a copy of the cell.
            out.push_back(Table::Column::create<row>(headers[c], [c](const row& r) { return r[c]; },
                                                     {.alignment = alignments[c]}));
        }
        return out;
    }();
    return cs;
}

std::string ours() {
    return Table::to_string_noattr(columns(), rows(), table_options);
}

// The widest of the header and the cells, within the column's default limit.
std::array<size_t, column_count> peer_widths() {
    constexpr size_t limit = 90 - 2;
    std::array<size_t, column_count> w{};
    for (size_t c = 0; c < column_count; ++c) {
        // Starting from the heading keeps a column wide enough for it even when every cell is
        // shorter.
        w[c] = headers[c].size();
        for (const row& r : rows()) {
            w[c] = std::max(w[c], r[c].size());
        }
        w[c] = std::min(w[c], limit);
    }
    return w;
}

// Measures the columns on each call, so that work is timed just as the layout is on our side.
std::string peer() {
    const std::array<size_t, column_count> w = peer_widths();
    size_t total = 0;
    for (size_t x : w) {
        // Each column takes its width plus a bar and two spaces. Widths 9, 5, 8, 7, 9 and 10 add
        // up to 48, so total is 66, and the closing bar makes lines of 67.
        total += x + 3;
    }
    fmt::memory_buffer buf;
    auto out = std::back_inserter(buf);
    const auto line = [&](const std::array<std::string, column_count>& r) {
        // Where centring leaves an odd number of spaces, the extra one goes to the right: "open"
        // in a width of 9 gets 2 before it and 3 after.
        fmt::format_to(out, "| {:<{}} | {:<{}} | {:>{}} | {:>{}} | {:^{}} | {:<{}} |\n", r[0], w[0],
                       r[1], w[1], r[2], w[2], r[3], w[3], r[4], w[4], r[5], w[5]);
    };
    // An empty string padded with '-' gives a run of dashes. With total 66 there are 65 of them
    // between two bars, 67 characters like the other lines.
    fmt::format_to(out, "|{:-<{}}|\n", "", total - 1);
    line(headers);
    // Here each column has width + 2 dashes: 60 in all for the widths above, plus five crosses and
    // two bars, again 67.
    fmt::format_to(out, "|{:-<{}}+{:-<{}}+{:-<{}}+{:-<{}}+{:-<{}}+{:-<{}}|\n", "", w[0] + 2, "",
                   w[1] + 2, "", w[2] + 2, "", w[3] + 2, "", w[4] + 2, "", w[5] + 2);
    for (const row& r : rows()) {
        line(r);
    }
    fmt::format_to(out, "|{:-<{}}|\n", "", total - 1);
    return fmt::to_string(buf);
}

void check_agreement() {
    const std::string a = ours();
    // The comparison is byte for byte, so padding, rules and the final newline must agree before
    // anything is timed.
    if (a != peer()) {
        std::fprintf(stderr, "text_table_bench: the peer's table differs from ours:\n%s",
                     a.substr(0, 400).c_str());
        std::exit(1);
    }
}

// The function is a template argument, so both renderers run through the same loop with the call
// target known at compile time.
template <std::string (*render)()>
void BM_render(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(render());
    }
    // Counts rows, not tables, so the rate is rows per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(row_count));
}

// The plain wrapper gives the benchmark the simple name that main uses for the ratio.
void BM_render_ours(benchmark::State& state) {
    BM_render<ours>(state);
}
void BM_render_peer(benchmark::State& state) {
    BM_render<peer>(state);
}

BENCHMARK(BM_render_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_render_peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    // The check also fills the static rows and columns, so the timed loops find them ready.
    check_agreement();
    return bench::run_with_ratios(argc, argv, {{"text_table", "BM_render_ours", "BM_render_peer"}});
}
