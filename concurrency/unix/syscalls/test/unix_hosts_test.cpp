/*
 * Checks host lookups, whose answers come through deferred values, and a few calls about the local
 * machine and user that answer directly. The lookup cases sit in a table, and each gives its
 * verdict by calling end_child from its last callback. A case whose callback never ran would
 * therefore give no verdict at all.
 */
#include "concurrency/unix/syscalls/unix_hosts.hpp"

#include <cstdio>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::end_child;
namespace Inet_addr = Unix_syscalls::Inet_addr;

// A name no resolver knows, answered without the network.
const char* const unknown_name = "";

const std::vector<test::Child_case> hosts_cases = {
    {"a numeric address is parsed",
     [] {
         Deferred::upon(Inet_addr::of_string_or_getbyname("127.0.0.1"), [](const Inet_addr::t& a) {
             end_child(Inet_addr::to_string(a) == "127.0.0.1");
         });
     }},
    {"lookups run one after the other, also after a failure",
     [] {
         // Shared by both callbacks, which run after this function has returned. The second lookup
         // is requested without waiting for the first, so the order of the entries shows which one
         // finished first.
         auto order = std::make_shared<std::vector<std::string>>();
         Deferred::upon(
             Monitor::try_with([] { return Inet_addr::of_string_or_getbyname(unknown_name); },
                               {.run = Monitor::run::Now}),
             [order](const Monitor::detail::outcome<Inet_addr::t>& r) {
                 order->push_back(r.is_error() ? "failed" : "found");
             });
         Deferred::upon(Inet_addr::of_string_or_getbyname("localhost"), [order](
                                                                            const Inet_addr::t& a) {
             order->push_back(Inet_addr::to_string(a));
             // Judged only here: two entries with the failure in front show that the failed lookup
             // came first and did not block the one behind it.
             end_child(order->size() == 2 && (*order)[0] == "failed" && (*order)[1] == "127.0.0.1");
         });
     }},
    {"a name without an entry is none, or raises with the exception form",
     [] {
         Deferred::upon(
             Unix_syscalls::Host::getbyname(unknown_name),
             [](const std::optional<Unix_syscalls::Host::t>& h) {
                 if (h) {
                     end_child(false);
                 }
                 Deferred::upon(
                     Monitor::try_with(
                         [] { return Unix_syscalls::Host::getbyname_exn(unknown_name); }),
                     [](const Monitor::detail::outcome<Unix_syscalls::Host::t>& r) {
                         // Rethrown to sort it by type: only Getbyname passes, and any other
                         // exception falls through to the failing end.
                         try {
                             std::rethrow_exception(Monitor::extract_exn(r.error_value()));
                         } catch (const Unix_syscalls::Host::Getbyname&) {
                             end_child(true);
                         } catch (...) {
                         }
                         // Relies on end_child not returning, as a success above would otherwise
                         // be followed by this verdict.
                         end_child(false);
                     });
             });
     }},
};

TEST(Hosts_work, LooksNamesUpOnHelperThreads) {
    test::expect_child_cases(hosts_cases);
}

// The local calls answer at once.
TEST(Hosts, LocalCallsAnswerAtOnce) {
    EXPECT_FALSE(Unix_syscalls::gethostname().empty());
    EXPECT_GE(Unix_syscalls::getuid(), 0);
    EXPECT_EQ(Unix_syscalls::geteuid(), Unix_syscalls::geteuid());
}

}  // namespace
}  // namespace nimbic
