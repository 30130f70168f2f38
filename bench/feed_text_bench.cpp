// Reading vendor sizes and prices (decimals, fractions, whole numbers with a fraction) against
// std::from_chars doing the same splits at the blank and the "/".

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.hpp"
#include "domain/feed/qf_utils.hpp"
#include "domain/init.hpp"

namespace {

constexpr size_t text_count = 10'000'000;

// Texts laid end to end; `ends[i]` is where text i stops.
struct corpus {
    // Holds no separators or terminators, so the boundaries exist only in ends.
    std::string text;
    std::vector<uint32_t> ends;

    // Each text starts where the one before it ended: ends of 3 and 7 give bytes 0 to 2, then 3 to
    // 6. The views point into text and last only as long as it is unchanged.
    template <typename F>
    void each(F f) const {
        uint32_t start = 0;
        for (uint32_t end : ends) {
            f(std::string_view(text.data() + start, end - start));
            start = end;
        }
    }
};

const corpus& sizes() {
    static const corpus c = [] {
        corpus out;
        for (size_t i = 0; i < text_count; ++i) {
            // Scatters the index over 0 to 100,002 without a random generator, so the corpus is
            // the same in each run. The product is 64 bits wide and stays near 2.7e16 at most.
            const uint64_t k = i * 2654435761u % 100'003;
            // One size in ten is a multiple of 1000, up to 100,002,000; the rest are round
            // hundreds from 100 to 5000.
            out.text += std::to_string(i % 10 == 0 ? k * 1000 : (k % 50 + 1) * 100);
            out.ends.push_back(static_cast<uint32_t>(out.text.size()));
        }
        return out;
    }();
    return c;
}

// Half decimals, a quarter whole numbers with a fraction, a quarter fractions alone.
const corpus& prices() {
    static const corpus c = [] {
        corpus out;
        const char* fracs[] = {"1/8", "3/8", "1/2", "5/8", "7/16", "15/32", "3/4", "63/64"};
        for (size_t i = 0; i < text_count; ++i) {
            const uint64_t k = i * 2654435761u % 100'003;
            switch (i % 4) {
            case 0:
            case 1:
                out.text += std::to_string(k / 100) + "." + std::to_string(k % 100);
                break;
            case 2:
                // For k = 1003 this gives "3 5/8": 1003 % 500 is 3, and 1003 % 8 picks entry 3.
                out.text += std::to_string(k % 500) + " " + fracs[k % 8];
                break;
            default:
                out.text += fracs[k % 8];
                break;
            }
            out.ends.push_back(static_cast<uint32_t>(out.text.size()));
        }
        return out;
    }();
    return c;
}

int64_t peer_int(std::string_view s) {
    int64_t v = 0;
    // When no number can be read, from_chars leaves v as it was, so the result is 0.
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

double peer_frac(std::string_view s) {
    const size_t slash = s.find('/');
    const int64_t den = peer_int(s.substr(slash + 1));
    // Converted before dividing, as integer division would turn 15/32 into 0 instead of 0.46875.
    return static_cast<double>(peer_int(s.substr(0, slash))) / static_cast<double>(den);
}

double peer_price(std::string_view s) {
    const size_t blank = s.find(' ');
    // The blank is tested first because "3 5/8" also holds a slash, and peer_frac would read its
    // numerator as 3.
    if (blank != std::string_view::npos) {
        const double frac = peer_frac(s.substr(blank + 1));
        const auto whole = static_cast<double>(peer_int(s.substr(0, blank)));
        // The sign stands only on the whole part, so the fraction must move away from zero: "-3
        // 1/2" is -3 - 0.5 = -3.5. Testing the text also covers "-0 1/2", whose whole part reads
        // as plain 0.
        return s.starts_with('-') ? whole - frac : whole + frac;
    }
    if (s.find('/') != std::string_view::npos) {
        return peer_frac(s);
    }
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

template <typename F>
void run(benchmark::State& state, const corpus& c, F parse) {
    for (auto _ : state) {
        double sum = 0;
        // Summing uses each parsed value, and the cast lets integer and floating-point parsers
        // share the loop.
        c.each([&](std::string_view s) { sum += static_cast<double>(parse(s)); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.ends.size()));
}

void BM_sizes_ours(benchmark::State& state) {
    // The corpus is an argument, so it is built before run starts its timed loop.
    run(state, sizes(), tolvar::Qf_utils::size_of_string_exn);
}
void BM_sizes_peer(benchmark::State& state) {
    run(state, sizes(), peer_int);
}
void BM_prices_ours(benchmark::State& state) {
    run(state, prices(), tolvar::Qf_utils::price_of_string_exn);
}
void BM_prices_peer(benchmark::State& state) {
    run(state, prices(), peer_price);
}

BENCHMARK(BM_sizes_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sizes_peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prices_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prices_peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tolvar::init();
    return bench::run_with_ratios(argc, argv,
                                  {{"sizes", "BM_sizes_ours", "BM_sizes_peer"},
                                   {"prices", "BM_prices_ours", "BM_prices_peer"}});
}
