// Command lines with many flag occurrences or many anonymous words, run through the command
// frameworks, against a hand-written loop over the same words that computes the same result.
// Both grow linearly; the ratio is the frameworks' constant per word.
//
// Flags: 100,000 occurrences of "-n 1" on an accumulating flag of the older framework, which
// sums them; the peer adds the words after each "-n". Words: a line of 100,000 anonymous words
// gathered by a sequence of the base framework; the peer copies them into a vector.

#include "base/plinth/lib/command/command.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace DC = plinth_extended::Deprecated_command;
namespace Spec = plinth::Command::Spec;

constexpr int64_t size = 100'000;

std::vector<std::string> flag_line() {
    std::vector<std::string> argv{"prog", "sum"};
    for (int64_t i = 0; i < size; ++i) {
        argv.insert(argv.end(), {"-n", "1"});
    }
    return argv;
}

std::vector<std::string> word_line() {
    std::vector<std::string> argv{"prog"};
    for (int64_t i = 0; i < size; ++i) {
        argv.push_back("w" + std::to_string(i % 1000));
    }
    return argv;
}

struct ours {
    static int64_t sum_flags(const std::vector<std::string>& argv) {
        int64_t sum = 0;
        // A flag's base cell keeps the words of every run of its command: one command per run.
        DC::t c = DC::create<int64_t, int64_t>(
            "sum", "", [] { return int64_t{0}; },
            {DC::Flag::int_acc<int64_t>(
                "-n", [](int64_t a, int64_t v) { return a + v; }, "N add N")},
            [](int64_t a, const std::vector<std::string>&) { return a; },
            [&sum](int64_t s) { sum = s; });
        DC::run_options o;
        o.version = "v";
        o.build_info = "b";
        o.argv = argv;
        DC::run(DC::group("prog", {{"sum", c}}), o);
        return sum;
    }
    static size_t gather_words(const std::vector<std::string>& argv) {
        size_t n = 0;
        static const auto spec =
            Spec::empty() +
            Spec::anon(Spec::sequence(Spec::named("WORD", plinth::Command::string())));
        plinth::Command::run(
            plinth::Command::basic(
                "words", spec, [&n](const std::vector<std::string>& words) { n = words.size(); }),
            {.version = "v", .build_info = "b", .argv = argv});
        return n;
    }
};

struct peer {
    static int64_t sum_flags(const std::vector<std::string>& argv) {
        int64_t sum = 0;
        for (size_t i = 2; i + 1 < argv.size(); i += 2) {
            if (argv[i] == "-n") {
                sum += plinth::Int::of_string(argv[i + 1]);
            }
        }
        return sum;
    }
    static size_t gather_words(const std::vector<std::string>& argv) {
        std::vector<std::string> words(argv.begin() + 1, argv.end());
        return words.size();
    }
};

template <typename Impl>
void BM_flag_occurrences_100k(benchmark::State& state) {
    const std::vector<std::string> argv = flag_line();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::sum_flags(argv));
    }
    state.SetItemsProcessed(state.iterations() * size);
}

template <typename Impl>
void BM_anon_words_100k(benchmark::State& state) {
    const std::vector<std::string> argv = word_line();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::gather_words(argv));
    }
    state.SetItemsProcessed(state.iterations() * size);
}

BENCHMARK_TEMPLATE(BM_flag_occurrences_100k, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_flag_occurrences_100k, peer)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_anon_words_100k, ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_anon_words_100k, peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"command_flag_occurrences_100k", "BM_flag_occurrences_100k<ours>",
          "BM_flag_occurrences_100k<peer>"},
         {"command_anon_words_100k", "BM_anon_words_100k<ours>", "BM_anon_words_100k<peer>"}});
}
