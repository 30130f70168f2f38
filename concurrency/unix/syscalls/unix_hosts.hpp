#pragma once

// Name-service lookups on helper threads, returning deferred results, and the quick local
// calls for the host name and the process's user and group ids, passed through as they are.

#include <cstdint>
#include <optional>
#include <string>

#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Unix_syscalls {

namespace Host {
using plinth::Plinth_unix::Host::Getbyaddr;
using plinth::Plinth_unix::Host::Getbyname;
using plinth::Plinth_unix::Host::have_address_in_common;
using plinth::Plinth_unix::Host::t;
// None when the resolver finds no entry.
Deferred::t<std::optional<t>> getbyname(std::string name);
// Raises `Getbyname` into the caller's monitor when there is no entry.
Deferred::t<t> getbyname_exn(std::string name);
Deferred::t<std::optional<t>> getbyaddr(plinth::Plinth_unix::Inet_addr::t addr);
Deferred::t<t> getbyaddr_exn(plinth::Plinth_unix::Inet_addr::t addr);
}  // namespace Host

// The operating-system layer's internet addresses, with the name lookup made deferred.
namespace Inet_addr {
using plinth::Plinth_unix::Inet_addr::bind_any;
using plinth::Plinth_unix::Inet_addr::bind_any_inet6;
using plinth::Plinth_unix::Inet_addr::compare;
using plinth::Plinth_unix::Inet_addr::Get_inet_addr;
using plinth::Plinth_unix::Inet_addr::localhost;
using plinth::Plinth_unix::Inet_addr::localhost_inet6;
using plinth::Plinth_unix::Inet_addr::of_string;
using plinth::Plinth_unix::Inet_addr::sexp_of_t;
using plinth::Plinth_unix::Inet_addr::t;
using plinth::Plinth_unix::Inet_addr::t_of_sexp;
using plinth::Plinth_unix::Inet_addr::to_string;
// Numeric text, else the first address of the named host. Lookups run one at a time, in the
// order asked, each on a helper thread; one that fails does not stop those behind it.
Deferred::t<t> of_string_or_getbyname(std::string s);
}  // namespace Inet_addr

using plinth::Plinth_unix::getegid;
using plinth::Plinth_unix::geteuid;
using plinth::Plinth_unix::getgid;
using plinth::Plinth_unix::gethostname;
using plinth::Plinth_unix::getuid;
using plinth::Plinth_unix::setuid;

}  // namespace nimbic::Unix_syscalls
