// Integer and float text conversions against the standard library's from_chars / to_chars,
// measured in the same run on the same inputs.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/init.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

// Times four conversions between numbers and text, each written once as a template and run with
// two interchangeable implementations, ours and peer. The numbers come from two generators with
// fixed seeds that fill a static vector on first use. For the parsing benchmarks the peer's
// printers turn those numbers into text before the timed loop, so both implementations read
// identical strings. main initialises plinth first and then pairs the benchmarks by their
// registered names.
constexpr size_t count = 4096;

// Random integers whose lengths are spread evenly; drawn plainly from the whole range, nearly all
// of them would have 17 or 18 digits.
const std::vector<int64_t>& ints() {
    static const std::vector<int64_t> v = [] {
        std::mt19937_64 rng(42);
        std::vector<int64_t> r;
        for (size_t i = 0; i < count; ++i) {
            // Magnitudes of every length, both signs, inside the 63-bit range.
            const int digits = static_cast<int>(rng() % 18) + 1;
            int64_t x = static_cast<int64_t>(rng() % 1000000000000000000ULL);
            // Each division drops the last digit, so at most the chosen number of digits remains:
            // with digits = 3, 15 divisions turn 123456789012345678 into 123. A draw with leading
            // zeros ends up shorter, possibly 0.
            for (int d = digits; d < 18; ++d) {
                x /= 10;
            }
            // A further draw picks the sign, independent of the length.
            r.push_back(rng() % 2 == 0 ? x : -x);
        }
        return r;
    }();
    return v;
}

// Doubles of both signs with magnitudes up to 10^20. The power of ten is drawn separately, so
// small and large exponents are equally frequent.
const std::vector<double>& floats() {
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-20, 20);
        std::vector<double> r;
        for (size_t i = 0; i < count; ++i) {
            r.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
        }
        return r;
    }();
    return v;
}

// Prints the values in their order. The benchmarks call it ahead of their timed loops, which keeps
// the printing out of the parsing figures.
template <typename Print>
std::vector<std::string> texts(const auto& values, Print print) {
    std::vector<std::string> r;
    for (const auto& x : values) {
        r.push_back(print(x));
    }
    return r;
}

// ours and peer offer static functions with the same names and signatures, which is what lets a
// benchmark take either one as Impl.
struct ours {
    static int64_t int_of_string(const std::string& s) { return plinth::Int::of_string(s); }
    static std::string int_to_string(int64_t x) { return plinth::Int::to_string(x); }
    static double float_of_string(const std::string& s) { return plinth::Float::of_string(s); }
    static std::string float_to_string(double x) { return plinth::Float::to_string(x); }
};

struct peer {
    static int64_t int_of_string(const std::string& s) {
        int64_t x = 0;
        // from_chars leaves x untouched when it cannot parse, so such text yields 0.
        std::from_chars(s.data(), s.data() + s.size(), x);
        return x;
    }
    static std::string int_to_string(int64_t x) {
        // The longest int64_t, -9223372036854775808, takes 20 characters. to_chars writes no
        // terminating NUL, so the string is built from the end pointer.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, r.ptr);
    }
    static double float_of_string(const std::string& s) {
        double x = 0;
        std::from_chars(s.data(), s.data() + s.size(), x);
        return x;
    }
    // The same conversion as Float.to_string: 12 significant digits.
    static std::string float_to_string(double x) {
        // With 12 digits the longest finite form has 19 characters, as in -1.23456789012e-308.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 12);
        return std::string(buf, r.ptr);
    }
};

template <typename Impl>
void BM_int_of_string(benchmark::State& state) {
    // Printed by the peer whichever Impl is measured, so both parse the same strings.
    const auto inputs = texts(ints(), peer::int_to_string);
    for (auto _ : state) {
        for (const std::string& s : inputs) {
            benchmark::DoNotOptimize(Impl::int_of_string(s));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

template <typename Impl>
void BM_int_to_string(benchmark::State& state) {
    for (auto _ : state) {
        for (int64_t x : ints()) {
            // The returned string is built and destroyed within the timed loop for both
            // implementations, so any allocation it needs is part of the cost.
            benchmark::DoNotOptimize(Impl::int_to_string(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

template <typename Impl>
void BM_float_of_string(benchmark::State& state) {
    // Twelve digits do not always restore the original double, but that does not matter here: both
    // sides start from the same text and nothing is compared with floats().
    const auto inputs = texts(floats(), peer::float_to_string);
    for (auto _ : state) {
        for (const std::string& s : inputs) {
            benchmark::DoNotOptimize(Impl::float_of_string(s));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs.size()));
}

template <typename Impl>
void BM_float_to_string(benchmark::State& state) {
    for (auto _ : state) {
        for (double x : floats()) {
            benchmark::DoNotOptimize(Impl::float_to_string(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

// BENCHMARK_TEMPLATE registers the name with its argument, as in BM_int_of_string<ours>, and main
// has to spell it that way.
BENCHMARK_TEMPLATE(BM_int_of_string, ours);
BENCHMARK_TEMPLATE(BM_int_of_string, peer);
BENCHMARK_TEMPLATE(BM_int_to_string, ours);
BENCHMARK_TEMPLATE(BM_int_to_string, peer);
BENCHMARK_TEMPLATE(BM_float_of_string, ours);
BENCHMARK_TEMPLATE(BM_float_of_string, peer);
BENCHMARK_TEMPLATE(BM_float_to_string, ours);
BENCHMARK_TEMPLATE(BM_float_to_string, peer);

}  // namespace

int main(int argc, char** argv) {
    // Runs before the first plinth conversion is called.
    plinth::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"numbers_int_of_string", "BM_int_of_string<ours>", "BM_int_of_string<peer>"},
         {"numbers_int_to_string", "BM_int_to_string<ours>", "BM_int_to_string<peer>"},
         {"numbers_float_of_string", "BM_float_of_string<ours>", "BM_float_of_string<peer>"},
         {"numbers_float_to_string", "BM_float_to_string<ours>", "BM_float_to_string<peer>"}});
}
