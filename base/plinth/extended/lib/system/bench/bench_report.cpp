/*
 * Turns benchmark rows into a text table. `bench` runs the tests and hands the rows to `print`,
 * which first reduces each row to a `summary`, then chooses the columns from what the summaries
 * contain, and last lets `Ascii_table` call the cell functions. Working in that order means a row
 * that cannot be summarised raises before any table output. The helpers above `print` turn one
 * summary's numbers into cell text.
 */
#include "base/plinth/extended/lib/system/bench/bench_report.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "base/plinth/extended/lib/text/ascii_table.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Bench {

namespace {

// What the cells of one row show, worked out before anything is printed.
struct summary {
    // The summary owns its values, so cells read nothing from the original row.
    std::optional<std::string> name;
    std::optional<int64_t> size;
    Sample::t mean;
    Sample::t lo;
    Sample::t hi;
    std::optional<double> stdev;
    bool compactions;
};

summary summarise(const result& row) {
    const auto& [name, size, samples] = row;
    // The mean comes first: it raises `Division_by_zero` for a row without samples.
    Sample::t mean = Samples::mean(samples);
    return {name,
            size,
            mean,
            Samples::min(samples),
            Samples::max(samples),
            Samples::stdev(samples),
            Samples::compactions_occurred(samples)};
}

std::string time_text(time_unit unit, int64_t ns) {
    // `unit` is a local copy, and `Auto` is replaced here before the switch. Each limit lies three
    // digits above its unit, so 999'999 stays "999999 ns" and 1'000'000 becomes "1000 us". A
    // negative time shows in ns.
    if (unit == time_unit::Auto) {
        unit = ns < 1'000'000           ? time_unit::Ns
               : ns < 1'000'000'000     ? time_unit::Us
               : ns < 1'000'000'000'000 ? time_unit::Ms
                                        : time_unit::S;
    }
    switch (unit) {
    case time_unit::Us:
        return parenlib::format("%d us", ns / 1'000);
    case time_unit::Ms:
        return parenlib::format("%d ms", ns / 1'000'000);
    case time_unit::S:
        return parenlib::format("%d s", ns / 1'000'000'000);
    case time_unit::Ns:
    case time_unit::Auto:
        break;
    }
    return parenlib::format("%d ns", ns);
}

std::string stdev_text(time_unit unit, const std::optional<double>& stdev) {
    if (!stdev) {
        return "N/A";
    }
    // Small spreads keep their fraction and show in ns whatever unit was asked for: 3.14159 gives
    // "3.14 ns". Larger ones are cut to whole ns first, so 250.7 gives "250 ns", or "0 us" when
    // the unit is `Us`.
    if (plinth::Float::robustly_lt(*stdev, 100.)) {
        return parenlib::format("%.3G ns", *stdev);
    }
    return time_text(unit, static_cast<int64_t>(*stdev));
}

std::string warnings(const summary& s) {
    const int64_t t = s.mean.run_time;
    // A twentieth of the mean, truncated. For a mean of 100 the threshold is 5, so a fastest
    // sample of 94 earns "m" and 95 does not. Below a mean of 20 it is 0, and a difference of 1 ns
    // is enough.
    const int64_t threshold = t / 20;
    std::string letters;
    if (t - s.lo.run_time > threshold) {
        letters += "m";
    }
    if (s.hi.run_time - t > threshold) {
        letters += "M";
    }
    if (s.compactions) {
        letters += "c";
    }
    // Allocation has no tolerance: a difference of one word per call between samples sets the
    // letter.
    if (s.lo.minor_allocated != s.hi.minor_allocated) {
        letters += "a";
    }
    if (s.lo.major_allocated != s.hi.major_allocated) {
        letters += "A";
    }
    return letters;
}

}  // namespace

void print(const print_options& o, const std::vector<result>& rows) {
    std::vector<summary> summaries;
    bool named = false;
    bool sized = false;
    for (const result& row : rows) {
        // All rows are visited before the columns are built, since one row with a name or size is
        // enough to bring in its column for the whole table.
        summaries.push_back(summarise(row));
        named = named || summaries.back().name.has_value();
        sized = sized || summaries.back().size.has_value();
    }
    namespace Column = Ascii_table::Column;
    using cell = std::function<std::string(const summary&)>;
    std::vector<Column::t<summary>> columns;
    // Cells given to `add` capture `unit` and `decimal` by reference, so `columns` must not be
    // used after `print` returns.
    auto add = [&](std::string header, cell f) {
        columns.push_back(Column::create<summary>(std::move(header), std::move(f),
                                                  {.alignment = Ascii_table::Align::right}));
    };
    const time_unit unit = o.unit;
    auto decimal = [](int64_t n) { return parenlib::format("%d", n); };
    if (named) {
        // Bypasses `add` because this column is not right-aligned like the others; an unnamed row
        // gets an empty cell.
        columns.push_back(
            Column::create<summary>("Name", [](const summary& s) { return s.name.value_or(""); }));
    }
    if (sized) {
        add("Input size", [&](const summary& s) { return s.size ? decimal(*s.size) : ""; });
    }
    add("Run time", [&](const summary& s) { return time_text(unit, s.mean.run_time); });
    add("Cycles", [&](const summary& s) { return decimal(s.mean.run_cycles); });
    if (sized) {
        add("Normalized", [&](const summary& s) {
            // The size check also prevents a division by zero, leaving the cell blank for a
            // missing, zero or negative size. The mean is divided as an integer: 1000 ns over size
            // 300 shows as 3 ns.
            return s.size && *s.size > 0 ? time_text(unit, s.mean.run_time / *s.size) : "";
        });
    }
    add("Stdev", [&](const summary& s) { return stdev_text(unit, s.stdev); });
    add("Allocated (minor)", [&](const summary& s) { return decimal(s.mean.minor_allocated); });
    add("Allocated (major)", [&](const summary& s) { return decimal(s.mean.major_allocated); });
    add("Promoted", [&](const summary& s) { return decimal(s.mean.promoted); });
    add("Warnings", warnings);
    Ascii_table::output(stdout, columns, summaries, {.limit_width_to = o.limit_width_to});
}

void bench(const bench_options& o, const std::vector<Test::t>& tests) {
    // The tests finish inside this argument, so progress text is written before the table begins.
    print({.unit = o.unit, .limit_width_to = o.limit_width_to},
          bench_raw({.detail = o.detail,
                     .memory_settings = o.memory_settings,
                     .disable_compaction = o.disable_compaction,
                     .single_sample = o.single_sample,
                     .clock = o.clock},
                    tests));
}

}  // namespace plinth_extended::Bench
