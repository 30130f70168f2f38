#include "base/plinth/extended/lib/procfs/procfs_process.hpp"

#include <array>
#include <cerrno>
#include <exception>
#include <string_view>
#include <utility>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Process {

parenlib::Sexp::t detail::task_stats_conv::sexp_of(const Pid_map::t<Stat::t>& m) {
    return Pid_map::sexp_of_t([](const Stat::t& s) { return Stat::sexp_of_t(s); }, m);
}
Pid_map::t<Stat::t> detail::task_stats_conv::of_sexp(const parenlib::Sexp::t& s) {
    return Pid_map::t_of_sexp([](const parenlib::Sexp::t& x) { return Stat::t_of_sexp(x); }, s);
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

namespace {

// The files of one process directory, read as the loader reads them.
class process_dir {
public:
    process_dir(const std::string& root, plinth::Pid::t pid)
        : dir_(root + "/" + plinth::Pid::to_string(pid)) {}

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The reader's value, or nothing when the file cannot be read or the link is refused.
    template <typename Read>
    auto slurp(Read read, const std::string& name) const
        -> std::optional<decltype(read(std::string()))> {
        try {
            return read(path(name));
        } catch (const parenlib::Sys_error&) {
            return std::nullopt;
        } catch (const plinth::Plinth_unix::Unix_error& e) {
            if (e.error() == EACCES || e.error() == EINVAL || e.error() == ENOENT) {
                return std::nullopt;
            }
            throw;
        }
    }
    std::optional<std::string> slurp_file(const std::string& name) const {
        return slurp(Procfs::detail::string_of_file, name);
    }
    std::optional<std::string> slurp_link(const std::string& name) const {
        return slurp(plinth::Plinth_unix::readlink, name);
    }
    std::optional<std::vector<std::string>> slurp_dir(const std::string& name) const {
        return slurp(plinth::Plinth_sys::readdir, name);
    }
    std::string require_str(const std::string& name) const { return required(slurp_file(name)); }
    int64_t require_int(const std::string& name) const {
        return plinth::Int::of_string(plinth::String::strip(require_str(name)));
    }

    template <typename A>
    static A required(const std::optional<A>& o) {
        return plinth::Option::value_exn(o);
    }

private:
    std::string dir_;
};

// Whether reading `path` failed because the file is gone: its thread ended after the listing.
bool gone(const parenlib::Sys_error& e, const std::string& path) {
    for (const int code : {ENOENT, ESRCH}) {
        const std::string text =
            plinth::Plinth_unix::error_message(plinth::Plinth_unix::Error::of_system_int(code));
        if (e.message() == text || e.message() == path + ": " + text) {
            return true;
        }
    }
    return false;
}

// Whether a stat text is that of a thread that has ended: the kernel still shows it for a
// moment, with ppid 0 and pgrp and session -1 (its state may still read R, Z or X). A live
// task's group is never negative, and no record takes one.
bool dead(std::string_view stat) {
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return false;
    }
    // State, ppid, pgrp.
    std::array<std::string_view, 3> columns;
    return Procfs::detail::cut_at_blanks(Procfs::detail::stripped(stat.substr(close + 1)),
                                         columns) == columns.size() &&
           columns[2].starts_with('-');
}

// The stat record of each listed thread, from the last listed to the first.
Pid_map::t<Stat::t> task_stats(const process_dir& d) {
    const std::vector<std::string> names = process_dir::required(d.slurp_dir("task"));
    Pid_map::t<Stat::t> m = Pid_map::empty<Stat::t>();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const std::string file = "task/" + *name + "/stat";
        std::optional<std::string> text;
        try {
            text = Procfs::detail::string_of_file(d.path(file));
        } catch (const parenlib::Sys_error& e) {
            if (gone(e, d.path(file))) {
                continue;
            }
        }
        if (text && dead(*text)) {
            continue;
        }
        const Stat::t stat = Stat::of_string(process_dir::required(text));
        m = plinth::Plinth_map::add(m, plinth::Pid::of_string(*name), stat);
    }
    return m;
}

// Every descriptor whose link can be read, in listing order; nothing when the directory
// cannot be listed.
std::optional<std::vector<Fd::t>> descriptors(const process_dir& d) {
    try {
        std::vector<int64_t> numbers;
        for (const std::string& name : plinth::Plinth_sys::readdir(d.path("fd"))) {
            numbers.push_back(plinth::Int::of_string(name));
        }
        std::vector<Fd::t> fds;
        for (const int64_t n : numbers) {
            if (const auto link = d.slurp_link("fd/" + plinth::Int::to_string(n))) {
                fds.push_back({n, Fd::fd_stat_of_link(*link)});
            }
        }
        return fds;
    } catch (const parenlib::Sys_error&) {
        return std::nullopt;
    }
}

}  // namespace

t detail::load_exn(const std::string& root, plinth::Pid::t pid) {
    const process_dir d(root, pid);
    t p;
    p.pid = pid;
    p.cmdline = d.require_str("cmdline");
    p.stat = Stat::of_string(d.require_str("stat"));
    p.limits = plinth::Option::try_with([&] { return Limits::of_string(d.require_str("limits")); });
    p.top_command = plinth::String::strip(
        p.cmdline.empty() ? p.stat.comm : plinth::String::tr('\0', ' ', p.cmdline));
    p.task_stats = task_stats(d);
    p.fds = descriptors(d);
    p.oom_score = d.require_int("oom_score");
    p.oom_adj = d.require_int("oom_adj");
    p.status = Status::of_string(d.require_str("status"));
    p.statm = Statm::of_string(d.require_str("statm"));
    p.root = d.slurp_link("root");
    p.exe = d.slurp_link("exe");
    p.environ = d.slurp_file("environ");
    p.cwd = d.slurp_link("cwd");
    return p;
}

t load_exn(plinth::Pid::t pid) {
    return detail::load_exn("/proc", pid);
}

}  // namespace plinth_extended::Procfs::Process

namespace plinth_extended::Procfs {
Process::t with_pid_exn(plinth::Pid::t pid) {
    return Process::load_exn(pid);
}
}  // namespace plinth_extended::Procfs
