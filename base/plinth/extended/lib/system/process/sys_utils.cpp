/*
 * Answers questions about the system in two ways: process and interface queries call the C library
 * directly, while groups, diffs and release data come from running a standard program and reading
 * its output. The public `get_groups` and `query` only fix the program; the parsing sits in
 * `detail`, where another program can be substituted. Failed system calls raise with errno, and
 * output of an unexpected shape raises Failure rather than giving a partial answer.
 */
#include "base/plinth/extended/lib/system/process/sys_utils.hpp"

#include <cerrno>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>

#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth_extended::Sys_utils {

namespace Unix = plinth::Plinth_unix;

bool pid_alive(plinth::Pid::t pid) {
    // An id the system cannot hold is no process's; cast, it could be another's or a group's.
    const std::optional<pid_t> system_pid = Unix::System_value::pid(plinth::Pid::to_int(pid));
    if (!system_pid) {
        return false;
    }
    // Signal 0 makes the kernel do its existence and permission checks without delivering
    // anything. A zombie that has not been waited for still counts as alive.
    if (::kill(*system_pid, 0) == 0) {
        return true;
    }
    if (errno == ESRCH) {
        return false;
    }
    if (errno == EPERM) {
        return true;
    }
    Unix::raise_errno("kill", std::to_string(plinth::Pid::to_int(pid)));
}

std::vector<std::string> get_groups(const std::string& user) {
    return detail::get_groups_with("/usr/bin/groups", user);
}

std::string diff(const std::string& a, const std::string& b, const diff_options& o) {
    // The nesting keeps both files in place until diff has finished, then removes them in reverse
    // order, also when writing or running raises.
    return with_tmp("sysutils", "diff1", [&](const std::string& file1) {
        return with_tmp("sysutils", "diff2", [&](const std::string& file2) {
            plinth::Out_channel::write_all(file1, a);
            plinth::Out_channel::write_all(file2, b);
            std::vector<std::string> args = o.options;
            // Caller options must come before "--", since everything after it is taken as a file
            // name.
            args.insert(args.end(), {"--", file1, file2});
            // diff exits with 0 for equal texts and 1 for different ones, so both are normal
            // answers; 2 means trouble and is not accepted.
            return Shell::run_full("/usr/bin/diff", args, {.expect = {0, 1}});
        });
    });
}

std::string ip_of_name(const std::string& host) {
    return Unix::Inet_addr::to_string(Unix::Inet_addr::of_string_or_getbyname(host));
}

std::string getbyname_ip() {
    // Depends on how the host name resolves, which may be to a loopback address, so the result
    // need not match an entry of `ifconfig_ips`.
    return ip_of_name(Unix::gethostname());
}

std::set<std::string> ifconfig_ips() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == -1) {
        Unix::raise_errno("getifaddrs");
    }
    // Takes ownership only after the call succeeded, and frees the list on every way out,
    // including an exception from the insertion below.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
    std::set<std::string> ips;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null `ifa_addr`, so that test must come before the
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            ips.insert(text);
        }
    }
    return ips;
}

namespace Lsb_release {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

t query() {
    return detail::lsb_release_with("lsb_release");
}

}  // namespace Lsb_release

namespace detail {

std::vector<std::string> get_groups_with(const std::string& program, const std::string& user) {
    // "--": a user name starting with '-' is a name, not an option.
    const std::vector<std::string> lines = Shell::run_lines(program, {"--", user});
    // No output at all fails here too, which makes `lines[0]` below valid.
    if (lines.size() != 1) {
        std::string got;
        for (size_t i = 0; i < lines.size(); ++i) {
            got += (i > 0 ? "\n" : "") + lines[i];
        }
        throw parenlib::Failure("get_groups expected exactly 1 line from \"groups\". Got:\n" + got);
    }
    // For user "ann", the line "ann : staff docker" leaves "staff docker", which splits into two
    // groups. The prefix must match exactly, including both spaces.
    const std::optional<std::string> rest = plinth::String::chop_prefix(lines[0], user + " : ");
    if (!rest) {
        throw parenlib::Failure("get_groups couldn't parse \"groups\" output:\n" + lines[0]);
    }
    return plinth::String::split(*rest, ' ');
}

Lsb_release::t lsb_release_with(const std::string& program) {
    // Each call runs the program once for a single flag, so a full query starts it three times.
    const auto answer = [&](const std::string& flag) {
        std::optional<std::string> line = Shell::run_one(program, {"-s", flag});
        if (!line) {
            throw parenlib::Failure("Lsb_release.query(" + flag + "): failed Shell.run_one");
        }
        return *line;
    };
    std::string codename = answer("-c");
    // As a number the release loses trailing zeros: "22.10" is held as 22.1.
    const double release = plinth::Float::of_string(answer("-r"));
    std::string distributor_id = answer("-i");
    return {.distributor_id = std::move(distributor_id),
            .release = release,
            .codename = std::move(codename)};
}

}  // namespace detail

}  // namespace plinth_extended::Sys_utils
