#pragma once

// A console reporter that remembers each run's throughput, so that a benchmark program can
// end by printing `ratio <name> <ours/peer>` for each comparison it makes.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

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
            rates_[run.benchmark_name()] = rate;
        }
    }

    // Prints `ratio <name> <x>`, x = throughput of `ours` / throughput of `peer`.
    void print_ratio(const std::string& name, const std::string& ours,
                     const std::string& peer) const {
        auto o = rates_.find(ours);
        auto p = rates_.find(peer);
        if (o == rates_.end() || p == rates_.end() || p->second == 0) {
            std::printf("ratio %s unmeasured\n", name.c_str());
            return;
        }
        std::printf("ratio %s %.3f\n", name.c_str(), o->second / p->second);
    }

private:
    std::map<std::string, double> rates_;
};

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
