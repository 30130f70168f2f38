/*
 * Supplies fixture texts for tests that read /proc, and a scratch directory from which a reader
 * can work on them instead of on the live /proc. A test makes a scratch_root, puts files in by
 * name through with(), which hands the root back so that calls chain, and passes path() to the
 * code under test. The directory lasts as long as the object. The texts are constants, except that
 * the routing table is built by a function because its lines need padding. meminfo and
 * meminfo_form are a pair, so a value changed in one needs its match, times 1024, in the other.
 */
#pragma once

// The system-wide files as kernels write them, and a temporary root to hold them.

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"

namespace procfs_kernel_files {

// A fresh directory standing for /proc, removed with the value.
class scratch_root {
public:
    // `name` only makes the directory recognisable; the process id and the counter make it unique,
    // so two roots of the same name can exist side by side.
    explicit scratch_root(const std::string& name) {
        // Shared by all roots of the process, and atomic so that roots made on different threads
        // still get different numbers.
        static std::atomic<int> count{0};
        path_ = testing::TempDir() + "procfs_" + name + "_" + std::to_string(::getpid()) + "_" +
                std::to_string(count++);
        // A run that was killed can leave its directory behind, and process ids are reused.
        // Without this, stale files could turn up in a test that expects them to be missing.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // A copy would hold the same path, and whichever of the two died first would delete the
    // directory under the other. Declaring the copy operations also keeps the compiler from adding
    // moves, so a root stays where it was built.
    scratch_root(const scratch_root&) = delete;
    scratch_root& operator=(const scratch_root&) = delete;
    // Removes the whole tree, so whatever still uses files in it has to be declared after the
    // root, to be destroyed before it.
    ~scratch_root() { std::filesystem::remove_all(path_); }

    // Has no slash at the end; callers add "/" and the file name. The reference is valid only
    // while the root lives.
    const std::string& path() const { return path_; }
    // Writes `content` to the file `name` under the root.
    const scratch_root& with(const std::string& name, const std::string& content) const {
        // Changes the directory but not the object, which is why with() is const and works on the
        // const roots that the tests declare.
        procfs_test::write_file(path_ + "/" + name, content);
        return *this;
    }

private:
    // Fixed once the constructor has run, since the destructor deletes whatever this names,
    // recursively.
    std::string path_;
};

// A 6.x kernel's /proc/meminfo: no swap, keys beyond the 22, huge-page counts without a unit.
inline const char* const meminfo = "MemTotal:       24682156 kB\n"
                                   "MemFree:         2575840 kB\n"
                                   "MemAvailable:   23674556 kB\n"
                                   "Buffers:          205860 kB\n"
                                   "Cached:         20591224 kB\n"
                                   "SwapCached:            0 kB\n"
                                   "Active:         10046372 kB\n"
                                   "Inactive:       10870652 kB\n"
                                   "Active(anon):        104 kB\n"
                                   "Inactive(anon):   131968 kB\n"
                                   "Active(file):   10046268 kB\n"
                                   "Inactive(file): 10738684 kB\n"
                                   "Unevictable:       20056 kB\n"
                                   "Mlocked:           16900 kB\n"
                                   "SwapTotal:             0 kB\n"
                                   "SwapFree:              0 kB\n"
                                   "Zswap:                 0 kB\n"
                                   "Zswapped:              0 kB\n"
                                   "Dirty:            970104 kB\n"
                                   "Writeback:             0 kB\n"
                                   "AnonPages:        140332 kB\n"
                                   "Mapped:           141260 kB\n"
                                   "Shmem:             12128 kB\n"
                                   "KReclaimable:     715020 kB\n"
                                   "Slab:             822840 kB\n"
                                   "SReclaimable:     715020 kB\n"
                                   "SUnreclaim:       107820 kB\n"
                                   "KernelStack:        3372 kB\n"
                                   "PageTables:         4068 kB\n"
                                   "SecPageTables:         0 kB\n"
                                   "NFS_Unstable:          0 kB\n"
                                   "Bounce:                0 kB\n"
                                   "WritebackTmp:          0 kB\n"
                                   "CommitLimit:    12341076 kB\n"
                                   "Committed_AS:     452756 kB\n"
                                   "VmallocTotal:   34359738367 kB\n"
                                   "VmallocUsed:       14664 kB\n"
                                   "VmallocChunk:          0 kB\n"
                                   "Percpu:             3360 kB\n"
                                   "AnonHugePages:         0 kB\n"
                                   "HugePages_Total:       0\n"
                                   "HugePages_Free:        0\n"
                                   "HugePages_Rsvd:        0\n"
                                   "HugePages_Surp:        0\n"
                                   "Hugepagesize:       2048 kB\n"
                                   "Hugetlb:               0 kB\n"
                                   "DirectMap4k:       32768 kB\n"
                                   "DirectMap2M:    25133056 kB\n";

// Its record in machine form: each value times 1024.
inline const char* const meminfo_form =
    "((mem_total 25274527744)(mem_free 2637660160)(buffers 210800640)(cached "
    "21085413376)(swap_cached 0)(active 10287484928)(inactive 11131547648)(swap_total "
    "0)(swap_free 0)(dirty 993386496)(writeback 0)(anon_pages 143699968)(mapped "
    "144650240)(slab 842588160)(page_tables 4165632)(nfs_unstable 0)(bounce "
    "0)(commit_limit 12637261824)(committed_as 463622144)(vmalloc_total "
    "35184372087808)(vmalloc_used 15015936)(vmalloc_chunk 0))";

// The averages are the first three words. The task counts and the last process id follow, so the
// line has more words than a reader of the averages needs.
inline const char* const loadavg = "7.10 8.79 11.45 4/204 10276\n";
// Seconds since boot, then idle seconds summed over the processors. The second number can
// therefore exceed the first: 132812.54 is nearly twice 67796.57, as on a mostly idle machine of
// two processors.
inline const char* const uptime = "67796.57 132812.54\n";

// The first lines of /proc/stat on a machine of two processors.
inline const char* const stat = "cpu  31629638 21646 8763740 13281261 62284 0 41615 0 0 0\n"
                                "cpu0 4083731 2012 1101870 1523327 6316 0 12926 0 0 0\n"
                                "cpu1 3988002 1631 1102613 1620630 7630 0 6013 0 0 0\n"
                                "intr 1016645810 0 9 0 0 0 0 0 0 0 0 0 0 0 0\n";

// /proc/net/dev of a recent kernel (a blank after each colon) and of an old one, whose large
// counters run into the colon.
inline const char* const net_dev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n"
    "    lo: 37158893359 14270640    0 1764    0     0          0         0 37158893359 "
    "14270640    0    0    0     0       0          0\n"
    "  eth0: 19436270     947    0    0    0     0          0       412    72142     867    "
    "0    0    0     0       0          0\n"
    "br-lan:  881234    5120    0    0    0     0          0        37   102345     811    "
    "0    0    0     0       0          0\n"
    "eth0.100:   1234      12    0    0    0     0          0         3     5678      34    "
    "0    0    0     0       0          0\n";
// Split at blanks, the lo line gives 17 words, the name and 16 counters, but the eth0 line only
// 16, because "eth0:1234567890" is one word. A reader has to cut at the colon to get the same
// columns from both.
inline const char* const old_net_dev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n"
    "    lo:   84120     712    0    0    0     0          0         0    84120     712    0 "
    "   0    0     0       0          0\n"
    "  eth0:1234567890 2345678    0    0    0     0          0     12345 98765432 1234567    "
    "0    0    0     0       0          0\n";

// /proc/net/route: columns between tabs, every line padded with blanks to 127 bytes.
inline std::string route_line(const std::string& columns) {
    // `columns` must not exceed 127 bytes: the subtraction is unsigned, so a longer text would ask
    // for a huge string and throw. A tab counts as one byte; the first eth0 row has 50, gets 77
    // blanks and ends up 128 bytes long with its newline.
    return columns + std::string(127 - columns.size(), ' ') + "\n";
}
inline std::string net_route() {
    // The header has two tabs after Mask where the rows have one. Cut at tabs, it gives 12 pieces
    // against 11 in a row, so header positions after Mask don't match those of the rows.
    return route_line("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\t"
                      "Window\tIRTT") +
           route_line("eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0") +
           route_line("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0") +
           route_line("docker0\t000011AC\t00000000\t0201\t0\t0\t0\t0000FFFF\t0\t0\t0");
}

// Each line has six fields between blanks, so a blank inside a field is written as the octal
// escape \040. The last mount point means "usb stick"; with a plain blank its line would have
// seven fields.
inline const char* const mounts =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/nvme0n1p2 / ext4 rw,relatime,errors=remount-ro 0 0\n"
    "tmpfs /run/user/1000 tmpfs rw,nosuid,nodev,relatime,size=3283116k,mode=700,uid=1000 0 0\n"
    "/dev/sdb1 /media/usb\\040stick vfat rw,relatime,fmask=0022,dmask=0022 0 0\n";

// A type that needs no device has "nodev" before the tab; the others, ext3, ext4 and vfat, start
// with the tab itself. Trimming a line before cutting it at the tab would lose that empty first
// column.
inline const char* const filesystems =
    "nodev\tsysfs\nnodev\ttmpfs\nnodev\tproc\n\text3\n\text4\nnodev\tcgroup2\n\tvfat\n";

// An installer's /etc/fstab: comments, tabs between fields, an entry without its last two.
inline const char* const fstab =
    "# /etc/fstab: static file system information.\n"
    "#\n"
    "# <file system> <mount point>   <type>  <options>       <dump>  <pass>\n"
    "UUID=3f1c0a2e-77b5-4a0e-9d6c-1f2e3d4c5b6a /               ext4    "
    "errors=remount-ro 0       1\n"
    "UUID=9A4B-1C2D  /boot/efi       vfat    umask=0077      0       1\n"
    "/swapfile\tnone\tswap\tsw\t0\t0\n"
    "\n"
    "tmpfs /tmp tmpfs defaults,size=2G  # scratch space\n";

}  // namespace procfs_kernel_files
