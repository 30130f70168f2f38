// Reading and parsing the stat, status and statm files of every process of the machine with
// the `Procfs` records, against the process table of the peer procps library asked for the
// same columns: those of stat, the user and group ids of status and the page counts of statm.
// Both list /proc on each pass; a process that ends during a pass is left out by both.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <libproc2/pids.h>
}

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"
#include "base/plinth/lib/os/plinth_sys.hpp"
#include "base/sexp/exception.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Procfs = plinth_extended::Procfs;

int64_t read_ours() {
    int64_t n = 0;
    for (const std::string& name : plinth::Plinth_sys::readdir("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        const std::string dir = "/proc/" + name + "/";
        try {
            const Procfs::Process::Stat::t stat =
                Procfs::Process::Stat::of_string(Procfs::detail::string_of_file(dir + "stat"));
            const Procfs::Process::Status::t status =
                Procfs::Process::Status::of_string(Procfs::detail::string_of_file(dir + "status"));
            const Procfs::Process::Statm::t statm =
                Procfs::Process::Statm::of_string(Procfs::detail::string_of_file(dir + "statm"));
            benchmark::DoNotOptimize(stat.state);
            benchmark::DoNotOptimize(status.uid);
            benchmark::DoNotOptimize(statm.size);
        } catch (const parenlib::Sys_error&) {
            continue;  // ended during the pass
        }
        ++n;
    }
    return n;
}

// The columns of stat the peer keeps as they are (none summed or derived), the ids of
// status and the page counts of statm.
pids_item peer_items[] = {
    PIDS_CMD,
    PIDS_STATE,
    PIDS_ID_PPID,
    PIDS_ID_PGRP,
    PIDS_ID_SESSION,
    PIDS_TTY,
    PIDS_ID_TPGID,
    PIDS_FLAGS,
    PIDS_FLT_MIN,
    PIDS_FLT_MAJ,
    PIDS_TICS_USER,
    PIDS_TICS_SYSTEM,
    PIDS_PRIORITY,
    PIDS_NICE,
    PIDS_TICS_BEGAN,
    PIDS_VSIZE_BYTES,
    PIDS_RSS,
    PIDS_RSS_RLIM,
    PIDS_ADDR_CODE_START,
    PIDS_ADDR_CODE_END,
    PIDS_ADDR_STACK_START,
    PIDS_ADDR_CURR_ESP,
    PIDS_ADDR_CURR_EIP,
    PIDS_EXIT_SIGNAL,
    PIDS_PROCESSOR,
    PIDS_PRIORITY_RT,
    PIDS_SCHED_CLASS,
    PIDS_ID_RUID,
    PIDS_ID_EUID,
    PIDS_ID_SUID,
    PIDS_ID_FUID,
    PIDS_ID_RGID,
    PIDS_ID_EGID,
    PIDS_ID_SGID,
    PIDS_ID_FGID,
    PIDS_MEM_VIRT_PGS,
    PIDS_MEM_RES_PGS,
    PIDS_MEM_SHR_PGS,
    PIDS_MEM_CODE_PGS,
    PIDS_MEM_DATA_PGS,
};
constexpr int peer_item_count = sizeof peer_items / sizeof peer_items[0];

// Made once in main, as a program that watches the table would.
pids_info* peer_info = nullptr;

int64_t read_peer() {
    const pids_fetch* f = procps_pids_reap(peer_info, PIDS_FETCH_TASKS_ONLY);
    if (f == nullptr) {
        std::fprintf(stderr, "procps_pids_reap failed\n");
        std::exit(1);
    }
    const int total = f->counts->total;
    for (int i = 0; i < total; ++i) {
        benchmark::DoNotOptimize(PIDS_VAL(1, s_ch, f->stacks[i], peer_info));  // PIDS_STATE
    }
    return total;
}

void ours(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        n += read_ours();
    }
    state.SetItemsProcessed(n);
}

void peer(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        n += read_peer();
    }
    state.SetItemsProcessed(n);
}

BENCHMARK(ours)->Name("procfs_processes/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer)->Name("procfs_processes/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    if (procps_pids_new(&peer_info, peer_items, peer_item_count) < 0) {
        std::fprintf(stderr, "procps_pids_new failed\n");
        return 1;
    }
    const int64_t mine = read_ours();
    const int64_t theirs = read_peer();
    if (mine == 0 || theirs == 0) {
        std::fprintf(stderr, "no process read: %lld by ours, %lld by the peer\n",
                     static_cast<long long>(mine), static_cast<long long>(theirs));
        return 1;
    }
    const int status =
        bench::run_with_ratios(argc, argv,
                               {{"procfs_processes", "procfs_processes/ours/real_time",
                                 "procfs_processes/peer/real_time"}});
    procps_pids_unref(&peer_info);
    return status;
}
