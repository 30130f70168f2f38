#pragma once

// A console reporter that remembers each run's throughput, so that a benchmark program can
// end by printing `ratio <name> <ours/peer>` for each comparison it makes. A benchmark
// registered several times under one name (ours and the peer's alternating, for noisy pairs)
// gives one ratio per round, ours' k-th run over the peer's k-th, and the line shows their
// median. A run with a `cpu_us` counter (processor microseconds per item) is also remembered
// as `<name>:cpu`, its throughput in processor time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            double rate = 0;
            for (const char* key : {"bytes_per_second", "items_per_second"}) {
                if (auto it = run.counters.find(key); it != run.counters.end()) {
                    rate = it->second;
                    break;
                }
            }
            if (rate == 0 && run.real_accumulated_time > 0) {
                rate = static_cast<double>(run.iterations) / run.real_accumulated_time;
            }
            rates_[run.benchmark_name()].push_back(rate);
            if (auto it = run.counters.find("cpu_us"); it != run.counters.end() && it->second > 0) {
                rates_[run.benchmark_name() + ":cpu"].push_back(1e6 / it->second);
            }
        }
    }

    // Prints `ratio <name> <x>`, x = throughput of `ours` / throughput of `peer`.
    void print_ratio(const std::string& name, const std::string& ours,
                     const std::string& peer) const {
        auto o = rates_.find(ours);
        auto p = rates_.find(peer);
        std::vector<double> ratios;
        if (o != rates_.end() && p != rates_.end()) {
            for (size_t k = 0; k < std::min(o->second.size(), p->second.size()); ++k) {
                if (p->second[k] != 0) {
                    ratios.push_back(o->second[k] / p->second[k]);
                }
            }
        }
        if (ratios.empty()) {
            std::printf("ratio %s unmeasured\n", name.c_str());
            return;
        }
        std::sort(ratios.begin(), ratios.end());
        const size_t mid = ratios.size() / 2;
        const double median =
            ratios.size() % 2 == 1 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
        std::printf("ratio %s %.3f\n", name.c_str(), median);
    }

private:
    std::map<std::string, std::vector<double>> rates_;
};

// The process's user and system time from its creation to the report, per item, as the
// `cpu_us` counter; it covers every thread, so a side that spreads its work over threads pays
// for all of them.
class cpu_count {
public:
    void report(benchmark::State& state, int64_t items) const {
        state.counters["cpu_us"] = (now_us() - start_) / static_cast<double>(items);
    }

private:
    static double now_us() {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        const auto us = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
        };
        return us(u.ru_utime) + us(u.ru_stime);
    }
    double start_ = now_us();
};

// Registers each benchmark (measured in wall time) several times, the whole list once per
// round, so that a noisy pair alternates and a drift of the machine falls on both sides.
struct round_entry {
    const char* name;
    void (*run)(benchmark::State&);
    benchmark::TimeUnit unit;
};
inline void register_rounds(const std::vector<round_entry>& entries, int rounds = 5) {
    for (int r = 0; r < rounds; ++r) {
        for (const round_entry& e : entries) {
            benchmark::RegisterBenchmark(e.name, e.run)->Unit(e.unit)->UseRealTime();
        }
    }
}

// Runs the registered benchmarks, then prints one ratio line per (name, ours, peer).
inline int run_with_ratios(int argc, char** argv,
                           const std::vector<std::vector<std::string>>& comparisons) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& c : comparisons) {
        reporter.print_ratio(c.at(0), c.at(1), c.at(2));
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
