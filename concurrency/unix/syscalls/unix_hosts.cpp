#include "concurrency/unix/syscalls/unix_hosts.hpp"

#include "concurrency/kernel/pipes/throttle.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace Host {
namespace Os = plinth::Plinth_unix::Host;
Deferred::t<std::optional<t>> getbyname(std::string name) {
    return Jobs::named("gethostbyname", Os::getbyname, std::move(name));
}
Deferred::t<t> getbyname_exn(std::string name) {
    return Jobs::named("gethostbyname", Os::getbyname_exn, std::move(name));
}
Deferred::t<std::optional<t>> getbyaddr(plinth::Plinth_unix::Inet_addr::t addr) {
    return Jobs::named("gethostbyaddr", Os::getbyaddr, std::move(addr));
}
Deferred::t<t> getbyaddr_exn(plinth::Plinth_unix::Inet_addr::t addr) {
    return Jobs::named("gethostbyaddr", Os::getbyaddr_exn, std::move(addr));
}
}  // namespace Host

namespace Inet_addr {
namespace {
// One lookup at a time for the whole process. Made on first use, on the scheduler thread, and
// kept for the life of the process.
const Throttle::t& sequencer() {
    static const Throttle::t* const s =
        new Throttle::t(Throttle::create({.continue_on_error = true, .max_concurrent_jobs = 1}));
    return *s;
}
}  // namespace

Deferred::t<t> of_string_or_getbyname(std::string s) {
    return Throttle::enqueue(sequencer(), [s = std::move(s)] {
        return Jobs::unnamed(plinth::Plinth_unix::Inet_addr::of_string_or_getbyname, s);
    });
}
}  // namespace Inet_addr

}  // namespace nimbic::Unix_syscalls
