#pragma once

// The user and group databases, the login name and shell-style word expansion, each looked up
// on a helper thread. The records are the layer's, read and written with their own locations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/os/process/unix_system_info.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Unix_syscalls {

namespace Passwd {
using t = plinth::Plinth_unix::Passwd::t;
using Fields = parenlib::Fields<t>;
using plinth::Plinth_unix::Passwd::Getbyname;
using plinth::Plinth_unix::Passwd::Getbyuid;
parenlib::Sexp::t sexp_of_t(const t& r);
// Failures located at "unix_syscalls.Passwd.t".
t t_of_sexp(const parenlib::Sexp::t& s);
Deferred::t<std::optional<t>> getbyname(const std::string& name);
// Fails with Getbyname.
Deferred::t<t> getbyname_exn(const std::string& name);
Deferred::t<std::optional<t>> getbyuid(int64_t uid);
// Fails with Getbyuid.
Deferred::t<t> getbyuid_exn(int64_t uid);
}  // namespace Passwd

namespace Group {
using t = plinth::Plinth_unix::Group::t;
using Fields = parenlib::Fields<t>;
using plinth::Plinth_unix::Group::Getbygid;
using plinth::Plinth_unix::Group::Getbyname;
parenlib::Sexp::t sexp_of_t(const t& r);
// Failures located at "unix_syscalls.Group.t".
t t_of_sexp(const parenlib::Sexp::t& s);
Deferred::t<std::optional<t>> getbyname(const std::string& name);
Deferred::t<t> getbyname_exn(const std::string& name);
Deferred::t<std::optional<t>> getbygid(int64_t gid);
Deferred::t<t> getbygid_exn(int64_t gid);
}  // namespace Group

// The name of the real user's database entry; Not_found when it has none.
Deferred::t<std::string> getlogin();

namespace Wordexp_flags = plinth::Plinth_unix::Wordexp_flags;
struct wordexp_options {
    // The layer's default: command substitution is refused unless left out here.
    std::vector<Wordexp_flags::flag> flags = {Wordexp_flags::flag::No_cmd};
};
Deferred::t<std::vector<std::string>> wordexp(const std::string& text, wordexp_options o = {});

}  // namespace nimbic::Unix_syscalls
