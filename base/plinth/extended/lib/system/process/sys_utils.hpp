#pragma once

// Small answers about the running system: whether a process is alive, a user's groups, a
// text diff of two strings, this host's addresses, and the distribution's release data.
// The standard programs asked are run by argument vector; every call blocks its thread.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Sys_utils {

// kill(2) with signal 0: alive unless it fails with ESRCH, so a live process of another user
// (EPERM) is alive too.
bool pid_alive(plinth::Pid::t pid);

// The groups /usr/bin/groups gives for the user. Failure "get_groups expected exactly 1 line
// from \"groups\". Got:\n..." or "get_groups couldn't parse \"groups\" output:\n...".
std::vector<std::string> get_groups(const std::string& user);

// f(name of a new temporary file); the file is removed afterwards, also when f raises.
template <typename F>
decltype(auto) with_tmp(std::string_view prefix, std::string_view suffix, F&& f) {
    const std::string name = plinth::Plinth_filename::temp_file(prefix, suffix);
    return plinth::Exn::protect([&]() -> decltype(auto) { return std::forward<F>(f)(name); },
                                [&] { plinth::Plinth_sys::remove(name); });
}

struct diff_options {
    std::vector<std::string> options = {"-d", "-u"};
};
// What /usr/bin/diff prints between the two texts: "" for equal texts.
std::string diff(const std::string& a, const std::string& b, const diff_options& o = {});

// Dotted IPv4 text of the address given or of the named host.
std::string ip_of_name(const std::string& host);
// `ip_of_name` of this host's name.
std::string getbyname_ip();
// The IPv4 addresses of this machine's interfaces.
std::set<std::string> ifconfig_ips();

namespace Lsb_release {
PLINTH_EXTENDED_RECORD(t, "sys_utils.Lsb_release.t", (std::string, distributor_id),
                       (double, release), (std::string, codename))
using Fields = parenlib::Fields<t>;
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// lsb_release -s -c, -r and -i. Failure "Lsb_release.query(FLAG): failed Shell.run_one" for an
// answer without a line; a release that is not a number fails as the float reader does.
t query();
}  // namespace Lsb_release

namespace detail {
// `get_groups` and `Lsb_release.query` through the given programs.
std::vector<std::string> get_groups_with(const std::string& program, const std::string& user);
Lsb_release::t lsb_release_with(const std::string& program);
}  // namespace detail

}  // namespace plinth_extended::Sys_utils
