// The process records and the machine readers against the peer procps library. Processes:
// the stat, status and statm files of every process with the `Procfs` records, against its
// process table asked for the same columns (those of stat, the user and group ids of status,
// the page counts of statm); both list /proc on each pass, and a process that ends during a
// pass is left out by both. Memory and load: its meminfo and load-average readers. Mounts:
// getmntent_r over /proc/mounts; network devices: /proc/net/dev read and parsed by hand, the
// library having no reader of it. Every reader reads its file afresh on each pass.

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mntent.h>
#include <unistd.h>

extern "C" {
#include <libproc2/meminfo.h>
#include <libproc2/misc.h>
#include <libproc2/pids.h>
}

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"
#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Procfs = plinth_extended::Procfs;

int64_t processes_ours() {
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

int64_t processes_peer() {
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

// ---- Memory ----

Procfs::Meminfo::t meminfo_ours() {
    return Procfs::meminfo_exn();
}

// The peer's items for the 22 fields of ours, in their order.
meminfo_item peer_meminfo_items[] = {
    MEMINFO_MEM_TOTAL,          MEMINFO_MEM_FREE,           MEMINFO_MEM_BUFFERS,
    MEMINFO_MEM_CACHED,         MEMINFO_SWAP_CACHED,        MEMINFO_MEM_ACTIVE,
    MEMINFO_MEM_INACTIVE,       MEMINFO_SWAP_TOTAL,         MEMINFO_SWAP_FREE,
    MEMINFO_MEM_DIRTY,          MEMINFO_MEM_WRITEBACK,      MEMINFO_MEM_ANON,
    MEMINFO_MEM_MAPPED,         MEMINFO_MEM_SLAB,           MEMINFO_MEM_PAGE_TABLES,
    MEMINFO_MEM_NFS_UNSTABLE,   MEMINFO_MEM_BOUNCE,         MEMINFO_MEM_COMMIT_LIMIT,
    MEMINFO_MEM_COMMITTED_AS,   MEMINFO_MEM_VM_ALLOC_TOTAL, MEMINFO_MEM_VM_ALLOC_USED,
    MEMINFO_MEM_VM_ALLOC_CHUNK,
};
constexpr int peer_meminfo_count = sizeof peer_meminfo_items / sizeof peer_meminfo_items[0];
static_assert(peer_meminfo_count == Procfs::Meminfo::Fields::size);

// Made once in main; each select reads the file again, through the descriptor it keeps open.
meminfo_info* peer_meminfo_info = nullptr;

// The fields in bytes, as ours holds them.
struct peer_meminfo {
    uint64_t bytes[peer_meminfo_count];
};

peer_meminfo meminfo_peer() {
    const meminfo_stack* stack =
        procps_meminfo_select(peer_meminfo_info, peer_meminfo_items, peer_meminfo_count);
    if (stack == nullptr) {
        std::fprintf(stderr, "procps_meminfo_select failed\n");
        std::exit(1);
    }
    peer_meminfo m{};
    for (int i = 0; i < peer_meminfo_count; ++i) {
        m.bytes[i] = MEMINFO_VAL(i, ul_int, stack, peer_meminfo_info) * 1024;
    }
    return m;
}

// ---- Load ----

Procfs::Loadavg::t loadavg_ours() {
    return Procfs::loadavg_exn();
}

Procfs::Loadavg::t loadavg_peer() {
    Procfs::Loadavg::t l;
    if (procps_loadavg(&l.one, &l.ten, &l.fifteen) < 0) {
        std::fprintf(stderr, "procps_loadavg failed\n");
        std::exit(1);
    }
    return l;
}

// ---- Network devices ----

std::vector<Procfs::Net::Dev::t> net_dev_ours() {
    const std::vector<std::string> lines = plinth::In_channel::read_lines("/proc/net/dev");
    std::vector<Procfs::Net::Dev::t> devs;
    for (size_t i = 2; i < lines.size(); ++i) {
        devs.push_back(*Procfs::Net::Dev::of_string(lines[i]));
    }
    return devs;
}

struct peer_dev {
    std::string iface;
    int64_t counters[16] = {};
};

[[noreturn]] void peer_fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

std::string peer_file(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        peer_fail(path);
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            peer_fail(path);
        }
    }
    ::close(fd);
    return text;
}

// After the two header lines, each line: blanks, the name, a colon, then 16 counters between
// runs of blanks.
std::vector<peer_dev> net_dev_peer() {
    const std::string text = peer_file("/proc/net/dev");
    std::vector<peer_dev> devs;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int header = 0; header < 2 && p != end; ++header) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        p = p == nullptr ? end : p + 1;
    }
    while (p != end) {
        while (p != end && *p == ' ') {
            ++p;
        }
        const char* colon =
            static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
        if (colon == nullptr) {
            break;
        }
        peer_dev& d = devs.emplace_back();
        d.iface.assign(p, colon);
        p = colon + 1;
        for (int64_t& c : d.counters) {
            while (p != end && *p == ' ') {
                ++p;
            }
            p = std::from_chars(p, end, c).ptr;
        }
        while (p != end && *p++ != '\n') {
        }
    }
    return devs;
}

// ---- Mounts ----

std::vector<Procfs::Mount::t> mounts_ours() {
    return Procfs::mounts();
}

std::vector<Procfs::Mount::t> mounts_peer() {
    FILE* f = setmntent("/proc/mounts", "re");
    if (f == nullptr) {
        peer_fail("/proc/mounts");
    }
    std::vector<Procfs::Mount::t> out;
    mntent ent{};
    char buf[4096];
    while (getmntent_r(f, &ent, buf, sizeof buf) != nullptr) {
        Procfs::Mount::t& m = out.emplace_back();
        m.spec = ent.mnt_fsname;
        m.file = ent.mnt_dir;
        m.vfstype = ent.mnt_type;
        for (std::string_view opts = ent.mnt_opts;;) {
            const size_t comma = opts.find(',');
            m.mntops.emplace_back(opts.substr(0, comma));
            if (comma == std::string_view::npos) {
                break;
            }
            opts.remove_prefix(comma + 1);
        }
        m.freq = ent.mnt_freq;
        m.passno = ent.mnt_passno;
    }
    endmntent(f);
    return out;
}

// The records a pass read: the processes it counted, the lines of a table, or one record.
int64_t items(int64_t processes) {
    return processes;
}
template <typename T>
int64_t items(const std::vector<T>& records) {
    return static_cast<int64_t>(records.size());
}
template <typename T>
int64_t items(const T&) {
    return 1;
}

template <auto read>
void measure(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        const auto r = read();
        benchmark::DoNotOptimize(&r);
        n += items(r);
    }
    state.SetItemsProcessed(n);
}

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "ours and the peer read different %s\n", what);
    std::exit(1);
}

// Both sides read the same records (the counters that move between two reads left out).
void check_machine_readers() {
    const Procfs::Meminfo::t m = meminfo_ours();
    const peer_meminfo pm = meminfo_peer();
    if (m.mem_total != pm.bytes[0] || m.swap_total != pm.bytes[7] ||
        m.vmalloc_total != pm.bytes[19]) {
        disagree("memory totals");
    }
    if (std::fabs(loadavg_ours().fifteen - loadavg_peer().fifteen) > 0.1) {
        disagree("load averages");
    }
    const std::vector<Procfs::Net::Dev::t> devs = net_dev_ours();
    const std::vector<peer_dev> peer_devs = net_dev_peer();
    if (devs.empty() || devs.size() != peer_devs.size()) {
        disagree("interface counts");
    }
    for (size_t i = 0; i < devs.size(); ++i) {
        if (devs[i].iface != peer_devs[i].iface) {
            disagree("interface names");
        }
    }
    const std::vector<Procfs::Mount::t> mounts = mounts_ours();
    const std::vector<Procfs::Mount::t> peer_mounts = mounts_peer();
    if (mounts.empty() || mounts.size() != peer_mounts.size()) {
        disagree("mount counts");
    }
    for (size_t i = 0; i < mounts.size(); ++i) {
        // The peer decodes escapes such as "\040" in names, which ours keeps.
        const bool escaped = mounts[i].file.find('\\') != std::string::npos;
        if (mounts[i].vfstype != peer_mounts[i].vfstype ||
            mounts[i].mntops != peer_mounts[i].mntops ||
            (!escaped && mounts[i].file != peer_mounts[i].file)) {
            disagree("mounts");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    if (procps_pids_new(&peer_info, peer_items, peer_item_count) < 0 ||
        procps_meminfo_new(&peer_meminfo_info) < 0) {
        std::fprintf(stderr, "the peer's tables could not be made\n");
        return 1;
    }
    const int64_t mine = processes_ours();
    const int64_t theirs = processes_peer();
    if (mine == 0 || theirs == 0) {
        std::fprintf(stderr, "no process read: %lld by ours, %lld by the peer\n",
                     static_cast<long long>(mine), static_cast<long long>(theirs));
        return 1;
    }
    check_machine_readers();
    struct comparison {
        std::string name;
        void (*ours)(benchmark::State&);
        void (*peer)(benchmark::State&);
    };
    const comparison comparisons[] = {
        {"procfs_processes", measure<processes_ours>, measure<processes_peer>},
        {"procfs_meminfo", measure<meminfo_ours>, measure<meminfo_peer>},
        {"procfs_loadavg", measure<loadavg_ours>, measure<loadavg_peer>},
        {"procfs_net_dev", measure<net_dev_ours>, measure<net_dev_peer>},
        {"procfs_mounts", measure<mounts_ours>, measure<mounts_peer>},
    };
    std::vector<std::vector<std::string>> ratios;
    for (const comparison& c : comparisons) {
        for (const auto& [side, run] : {std::pair{"/ours", c.ours}, std::pair{"/peer", c.peer}}) {
            benchmark::RegisterBenchmark((c.name + side).c_str(), run)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        ratios.push_back({c.name, c.name + "/ours/real_time", c.name + "/peer/real_time"});
    }
    const int status = bench::run_with_ratios(argc, argv, ratios);
    procps_meminfo_unref(&peer_meminfo_info);
    procps_pids_unref(&peer_info);
    return status;
}
