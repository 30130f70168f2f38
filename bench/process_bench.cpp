// Starting programs and reading their output: `Process::run` of `true` against the C library's
// posix_spawn and waitpid, and a million lines through `Shell::run_lines` against popen and
// getline.

#include "base/plinth/extended/lib/system/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/system/shell.hpp"
#include "bench/ratio_reporter.hpp"

extern char** environ;

namespace {

constexpr int program_runs = 1000;
const std::vector<std::string> million_lines = {"1", "1000000"};

void run_true_ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(plinth_extended::Process::run("/bin/true", {}));
    }
}

void run_true_peer(benchmark::State& state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, prog, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

void lines_ours(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<std::string> lines =
            plinth_extended::Shell::run_lines("seq", million_lines);
        benchmark::DoNotOptimize(lines.size());
    }
}

void lines_peer(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* f = ::popen("seq 1 1000000", "r");
        std::vector<std::string> lines;
        char* line = nullptr;
        size_t capacity = 0;
        for (ssize_t n; (n = ::getline(&line, &capacity, f)) != -1;) {
            lines.emplace_back(line, static_cast<size_t>(n > 0 && line[n - 1] == '\n' ? n - 1 : n));
        }
        std::free(line);
        ::pclose(f);
        benchmark::DoNotOptimize(lines.size());
    }
}

BENCHMARK(run_true_ours)->Name("process_run_true/ours")->Iterations(program_runs)->UseRealTime();
BENCHMARK(run_true_peer)->Name("process_run_true/peer")->Iterations(program_runs)->UseRealTime();
BENCHMARK(lines_ours)
    ->Name("shell_run_lines/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(lines_peer)
    ->Name("shell_run_lines/peer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"process_run_true", "process_run_true/ours/iterations:1000/real_time",
          "process_run_true/peer/iterations:1000/real_time"},
         {"shell_run_lines", "shell_run_lines/ours/iterations:5/real_time",
          "shell_run_lines/peer/iterations:5/real_time"}});
}
