// Diagnostics: building an error that is never looked at (the common case: a failure that a
// caller handles) and building then rendering a ten-part error, against a message string built
// eagerly with the standard library.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/init.hpp"
#include "base/sexp/core/conv.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

// The two structs give build and render_list the same signatures, which is all the benchmark
// templates ask of their Impl, so one loop can time either side.
struct ours {
    static plinth::Info::t build(int64_t i) {
        // Passes the integer and its converter as separate arguments, where the peer formats the
        // number into a string on each call.
        return plinth::Info::create("Module.op: bad value", i, parenlib::Conv::sexp_of_int);
    }
    static std::string render_list(int64_t i) {
        std::vector<plinth::Info::t> parts;
        // Room for all ten parts up front keeps regrowth of the vector out of the timing.
        parts.reserve(10);
        for (int64_t k = 0; k < 10; ++k) {
            parts.push_back(build(i + k));
        }
        return plinth::Info::to_string_hum(plinth::Info::of_list(std::move(parts)));
    }
};

struct peer {
    static std::string build(int64_t i) { return "Module.op: bad value: " + std::to_string(i); }
    static std::string render_list(int64_t i) {
        std::string out;
        for (int64_t k = 0; k < 10; ++k) {
            // The separator goes in front of each part but the first, so ten parts get nine
            // separators and none trails.
            if (k > 0) {
                out += "; ";
            }
            out += build(i + k);
        }
        return out;
    }
};

template <typename Impl>
void errors_build_unforced(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        // The changing argument makes each build differ, and DoNotOptimize keeps the compiler from
        // dropping a result nobody reads.
        benchmark::DoNotOptimize(Impl::build(++i));
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Impl>
void errors_render_list10(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Impl::render_list(++i));
    }
    // An item here is a whole ten-part list, not a part.
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(errors_build_unforced, ours);
BENCHMARK_TEMPLATE(errors_build_unforced, peer);
BENCHMARK_TEMPLATE(errors_render_list10, ours);
BENCHMARK_TEMPLATE(errors_render_list10, peer);

}  // namespace

int main(int argc, char** argv) {
    plinth::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"errors_build_unforced", "errors_build_unforced<ours>", "errors_build_unforced<peer>"},
         {"errors_render_list10", "errors_render_list10<ours>", "errors_render_list10<peer>"}});
}
