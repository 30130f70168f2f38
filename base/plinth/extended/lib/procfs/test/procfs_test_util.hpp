#pragma once

// What the process-filesystem tests share: a stat line with every column distinct enough to
// see, and the outcome of a call as one comparable text.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace procfs_test {

// Columns 3 to 41 of the stat line whose record prints as the worked machine form.
inline std::vector<std::string> stat_columns() {
    return {"S",   "271", "273", "273", "348", "290", "0",   "452", "180", "0",
            "3",   "12",  "5",   "40",  "22",  "20",  "0",   "1",   "0",   "104",
            "239", "140", "999", "419", "512", "140", "144", "145", "0",   "655",
            "367", "126", "0",   "0",   "0",   "17",  "1",   "0",   "0"};
}

// "<pid> (<comm>) " and the columns joined by single blanks, with a final newline.
inline std::string stat_line(const std::vector<std::string>& columns,
                             const std::string& head = "1234 (bash)") {
    std::string line = head;
    for (const std::string& c : columns) {
        line += " " + c;
    }
    return line + "\n";
}

inline const char* const worked_stat_form =
    "((comm bash)(state S)(ppid(271))(pgrp 273)(session 273)(tty_nr 348)(tpgid 290)(flags "
    "0)(minflt 452)(cminflt 180)(majflt 0)(cmajflt 3)(utime 12)(stime 5)(cutime 40)(cstime "
    "22)(priority 20)(nice 0)(unused 1)(itrealvalue 0)(starttime 104)(vsize 239)(rss "
    "140)(rlim 999)(startcode 419)(endcode 512)(startstack 140)(kstkesp 144)(kstkeip "
    "145)(signal 0)(blocked 655)(sigignore 367)(sigcatch 126)(wchan 0)(nswap 0)(cnswap "
    "0)(exit_signal 17)(processor 1)(rt_priority 0)(policy 0))";

inline std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// The rendering of what `f` raised: a conversion error as "Of_sexp_error <inner> on <node>",
// "<input>" standing for the node `input` itself; anything else as its S-expression, all in
// machine form.
template <typename F>
std::string raised_text(F&& f, const parenlib::Sexp::t& input = parenlib::Sexp::atom("")) {
    try {
        f();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        const std::string on = e.sexp().same_node(input) ? "<input>" : mach(e.sexp());
        return "Of_sexp_error " + mach(parenlib::Conv::sexp_of_exn(e.inner())) + " on " + on;
    } catch (...) {
        return mach(parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "no exception";
}

// A limits file as the kernel writes it (its dump-file row included).
inline const char* const kernel_limits =
    "Limit                     Soft Limit           Hard Limit           Units     \n"
    "Max cpu time              unlimited            unlimited            seconds   \n"
    "Max file size             unlimited            unlimited            bytes     \n"
    "Max data size             unlimited            unlimited            bytes     \n"
    "Max stack size            8388608              unlimited            bytes     \n"
    "Max core file size        0                    unlimited            bytes     \n"
    "Max resident set          unlimited            unlimited            bytes     \n"
    "Max processes             63581                63581                processes \n"
    "Max open files            1024                 4096                 files     \n"
    "Max locked memory         8388608              8388608              bytes     \n"
    "Max address space         unlimited            unlimited            bytes     \n"
    "Max file locks            unlimited            unlimited            locks     \n"
    "Max pending signals       63581                63581                signals   \n"
    "Max msgqueue size         819200               819200               bytes     \n"
    "Max nice priority         0                    0                    \n"
    "Max realtime priority     0                    0                    \n"
    "Max realtime timeout      unlimited            unlimited            us        \n";

inline void write_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A process directory at `dir` with every file the loader reads: a command line "ls -l 'a b'",
// the worked stat line, two threads (`pid` and `pid` + 1), descriptors 0 (/dev/null), 1 (a
// socket) and 2 (no link), and the links root, exe and cwd.
inline void write_process(const std::string& dir, int64_t pid) {
    auto link = [&](const std::string& name, const std::string& target) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
        std::filesystem::create_symlink(target, dir + "/" + name);
    };
    const std::string id = std::to_string(pid);
    write_file(dir + "/cmdline", std::string("ls\0-l\0a b\0", 10));
    write_file(dir + "/stat", stat_line(stat_columns(), id + " (ls)"));
    write_file(dir + "/limits", kernel_limits);
    write_file(dir + "/task/" + id + "/stat", stat_line(stat_columns(), id + " (ls)"));
    write_file(dir + "/task/" + std::to_string(pid + 1) + "/stat",
               stat_line(stat_columns(), std::to_string(pid + 1) + " (worker)"));
    link("fd/0", "/dev/null");
    link("fd/1", "socket:[123]");
    write_file(dir + "/fd/2", "not a link");
    write_file(dir + "/oom_score", "0\n");
    write_file(dir + "/oom_adj", "-17\n");
    write_file(dir + "/status",
               "Name:\tls\nUid:\t1000\t1000\t1000\t1000\nGid:\t100\t100\t100\t100\n");
    write_file(dir + "/statm", "2048 512 128 64 0 1024 0\n");
    link("root", "/");
    link("exe", "/bin/ls");
    write_file(dir + "/environ", std::string("A=1\0B=2\0", 8));
    link("cwd", "/tmp");
}

}  // namespace procfs_test
