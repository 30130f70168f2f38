// Starting programs and reading their output: `Process::run` of `true` against the C library's
// posix_spawn with the same three pipes, its input closed and a poll loop draining both outputs
// to end of file before waitpid (and, as a lower bound, posix_spawn and waitpid alone), and a
// million lines through `Shell::run_lines` against popen and getline.

#include "base/plinth/extended/lib/system/process/process.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "bench/ratio_reporter.hpp"

// Measures how long it takes to start a child process, collect its output and reap it, through the
// library and through plain POSIX calls. The small cases run a program that prints nothing, so
// process and pipe costs dominate; the large ones split a million lines into a vector of strings.
// The peers hand this environment to posix_spawn. Iteration counts are fixed and become part of
// the benchmark names that main uses to pair the results.
extern char** environ;

namespace {

constexpr int program_runs = 1000;
// The peer spells the same arguments out in its popen command, so the two must be changed
// together.
const std::vector<std::string> million_lines = {"1", "1000000"};

void run_true_ours(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(plinth_extended::Process::run("/bin/true", {}));
    }
}

// The child's stdin, stdout and stderr as pipes whose parent ends the child does not inherit;
// the input, empty, is closed at once and both outputs are read until they end.
bool spawn_piped_and_drain(char* prog, char** argv, std::string& output) {
    std::array<std::array<int, 2>, 3> p{};
    for (auto& ends : p) {
        // The flag closes these descriptors in the child at exec. The copies made by dup2 on 0, 1
        // and 2 do not carry it, so they are what the program keeps.
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, p[0][0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, p[1][1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, p[2][1], 2);
    pid_t pid = 0;
    // posix_spawn returns its error number directly, with 0 for success.
    const int rc = ::posix_spawn(&pid, prog, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(p[0][0]);
    ::close(p[0][1]);
    ::close(p[1][1]);
    ::close(p[2][1]);
    // The closes above have to come first. While the parent held a write end of an output pipe,
    // read would never report end of file and the loop would hang; closing the input's write end
    // gives the child an empty stdin.
    std::array<pollfd, 2> outs = {{{p[1][0], POLLIN, 0}, {p[2][0], POLLIN, 0}}};
    char buffer[4096];
    // Counts the outputs that have not ended yet. After a failed spawn it starts at 0, so nothing
    // is polled.
    for (int open = rc == 0 ? 2 : 0; open > 0;) {
        // Waiting on both pipes at once prevents a deadlock in which the child blocks on one full
        // pipe while the parent reads the other.
        if (::poll(outs.data(), outs.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (pollfd& o : outs) {
            // A hang-up without data also sets revents, so the read below gets to see the end of
            // file.
            if (o.fd < 0 || o.revents == 0) {
                continue;
            }
            const ssize_t got = ::read(o.fd, buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, which retires this output. The real descriptor
                // remains in p and is closed after the loop.
                o.fd = -1;
                --open;
            }
        }
    }
    ::close(p[1][0]);
    ::close(p[2][0]);
    int status = 0;
    // After a failed spawn waitpid is skipped, as pid would still be 0 and mean a whole process
    // group. The result says that the child ran and was reaped, not that it exited with 0.
    return rc == 0 && ::waitpid(pid, &status, 0) == pid;
}

void run_true_peer(benchmark::State& state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    for (auto _ : state) {
        std::string output;
        if (!spawn_piped_and_drain(prog, argv, output)) {
            state.SkipWithError("posix_spawn failed");
            return;
        }
        benchmark::DoNotOptimize(output);
    }
}

void run_true_spawn_only(benchmark::State& state) {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // Without file actions the child shares this process's standard streams, so no pipe cost
        // is included.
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
        // getline reuses and grows one buffer, freed once after the loop. Its count includes the
        // newline, which is cut off: "12\n" has n = 3 and stores 2 characters.
        for (ssize_t n; (n = ::getline(&line, &capacity, f)) != -1;) {
            lines.emplace_back(line, static_cast<size_t>(n > 0 && line[n - 1] == '\n' ? n - 1 : n));
        }
        std::free(line);
        ::pclose(f);
        benchmark::DoNotOptimize(lines.size());
    }
}

// Much of the work happens in the child while the parent waits, so elapsed time is measured
// instead of the parent's CPU time.
BENCHMARK(run_true_ours)->Name("process_run_true/ours")->Iterations(program_runs)->UseRealTime();
BENCHMARK(run_true_peer)->Name("process_run_true/peer")->Iterations(program_runs)->UseRealTime();
BENCHMARK(run_true_spawn_only)
    ->Name("process_run_true/spawn_only")
    ->Iterations(program_runs)
    ->UseRealTime();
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
    // The names include the suffixes added by Iterations and UseRealTime. Changing program_runs or
    // the count of 5 means changing these strings as well.
    return bench::run_with_ratios(
        argc, argv,
        {{"process_run_true", "process_run_true/ours/iterations:1000/real_time",
          "process_run_true/peer/iterations:1000/real_time"},
         {"process_run_true_spawn_only", "process_run_true/ours/iterations:1000/real_time",
          "process_run_true/spawn_only/iterations:1000/real_time"},
         {"shell_run_lines", "shell_run_lines/ours/iterations:5/real_time",
          "shell_run_lines/peer/iterations:5/real_time"}});
}
