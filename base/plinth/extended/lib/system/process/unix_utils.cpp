#include "base/plinth/extended/lib/system/process/unix_utils.hpp"

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/os/files/unix_resources.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Unix_utils {

namespace Signal = plinth::Signal;
namespace Pid = plinth::Pid;
using plinth::Plinth_unix::sysconf;
using plinth::Plinth_unix::sysconf_name;

int64_t physical_ram() {
    return sysconf(sysconf_name::PHYS_PAGES_) * sysconf(sysconf_name::PAGESIZE_);
}

void set_ram_limit(int64_t bytes) {
    namespace RLimit = plinth::Plinth_unix::RLimit;
    RLimit::set(RLimit::resource::Virtual_memory, {RLimit::Limit{bytes}, RLimit::Infinity{}});
}

ram_usage_limit string_to_ram_usage_limit(const std::string& text) {
    std::optional<int64_t> n;
    try {
        n = plinth::Int64::of_string(text);
    } catch (const parenlib::Failure&) {
        // Not an integer: read as a fraction below.
    }
    if (n) {
        return *n > 0 ? ram_usage_limit(Absolute{*n}) : Unlimited{};
    }
    const double f = plinth::Float::of_string(text);
    if (f < 0.0 || f > 1.0) {
        throw plinth::Plinth_arg::Bad(
            "RAM limit should be either an integer or a float between 0 and 1, not " + text);
    }
    return f > 0.0 ? ram_usage_limit(Relative{f}) : Unlimited{};
}

void apply_ram_usage_limit(const ram_usage_limit& limit) {
    if (const auto* a = std::get_if<Absolute>(&limit)) {
        set_ram_limit(a->bytes);
    } else if (const auto* r = std::get_if<Relative>(&limit)) {
        set_ram_limit(static_cast<int64_t>(static_cast<double>(physical_ram()) * r->fraction));
    }
}

const plinth::Plinth_arg::entry& ram_limit_spec() {
    static const plinth::Plinth_arg::entry spec{
        "-ram_limit", plinth::Plinth_arg::Spec::String{[](const std::string& text) {
            apply_ram_usage_limit(string_to_ram_usage_limit(text));
        }},
        "num Limit RAM consumption either as an absolute number of bytes or as a fraction of the "
        "total RAM, 0 - no limit"};
    return spec;
}

const std::vector<Signal::t>& blocked_signals() {
    static const std::vector<Signal::t> signals{
        Signal::sigabrt, Signal::sigalrm, Signal::sigfpe,  Signal::sighup,  Signal::sigill,
        Signal::sigint,  Signal::sigkill, Signal::sigpipe, Signal::sigquit, Signal::sigsegv,
        Signal::sigterm, Signal::sigusr1, Signal::sigusr2, Signal::sigchld, Signal::sigcont,
        Signal::sigstop, Signal::sigtstp, Signal::sigttin, Signal::sigttou, Signal::sigvtalrm,
        Signal::sigprof};
    return signals;
}

void ensure_at_exit() {
    for (Signal::t s : {Signal::sighup, Signal::sigquit, Signal::sigterm}) {
        // The delivery thread blocks every signal, so it unblocks this one before sending it:
        // with the default action back, the process then dies of it even when every other
        // thread blocks it. The signal goes to the process that received it, read now: a
        // child of `fork` inherits this function, and must not kill its parent.
        Signal::handle(s, [](Signal::t received) {
            // This ends the process too: not beside an exit already under way.
            plinth::Process_exit::begin();
            At_exit::run();
            Signal::set(received, Signal::Default{});
            Signal::sigprocmask(Signal::sigprocmask_command::Unblock, {received});
            Signal::send_i(received, Signal::Pid_target{plinth::Plinth_unix::getpid()});
        });
    }
}

Pid::t detail::getppid_exn(const std::string& proc_root, Pid::t pid) {
    const std::string pid_text = Pid::to_string(pid);
    const std::vector<std::string> lines =
        plinth::In_channel::read_lines(proc_root + "/" + pid_text + "/status");
    for (const std::string& line : lines) {
        if (!plinth::String::is_prefix(line, "PPid:")) {
            continue;
        }
        const std::vector<std::string> pieces = plinth::String::split(line, '\t');
        if (pieces.size() == 2 && pieces[0] == "PPid:") {
            return Pid::of_string(pieces[1]);
        }
        throw parenlib::Failure(
            parenlib::format("couldn't parse ppid from %s/%s/status", proc_root, pid_text));
    }
    throw parenlib::Not_found();
}

std::optional<std::vector<Pid::t>> detail::get_ppids(const std::string& proc_root, Pid::t pid) {
    try {
        std::vector<Pid::t> chain;
        for (Pid::t current = pid; current != Pid::init;) {
            current = getppid_exn(proc_root, current);
            chain.push_back(current);
        }
        return chain;
    } catch (...) {
        // A vanished process, an unreadable file or a bad line all end the walk alike.
        return std::nullopt;
    }
}

Pid::t getppid_exn(Pid::t pid) {
    return detail::getppid_exn("/proc", pid);
}

std::optional<std::vector<Pid::t>> get_ppids(Pid::t pid) {
    return detail::get_ppids("/proc", pid);
}

}  // namespace plinth_extended::Unix_utils
