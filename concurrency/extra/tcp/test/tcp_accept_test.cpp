/*
 * Starves a TCP server of file descriptors and checks that it holds the clients it cannot take,
 * then serves again once descriptors come back. A scenario runs as one chain of callbacks: create
 * the server, connect eight peers, use up the descriptors, wait for the shortage, close the peers,
 * wait for the connections to end, then echo one line to a fresh client. Descriptor limits and
 * open descriptors belong to the whole process, so the scenarios run in death-test children that
 * end through end_child. A last test checks that time stamps work with no descriptor left.
 */
#include "concurrency/extra/tcp/tcp_accept.hpp"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::check;
using test::end_child;
using test::eventually;
namespace Inet = Socket::Address::Inet;
namespace U = plinth::Plinth_unix;
using Port_server = Tcp::Server::t<Inet::t, int64_t>;

// Changes the soft limit alone. setrlimit replaces both limits, so the hard one is read first and
// handed back as it was.
void set_soft_limit(rlim_t n) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = n;
    ::setrlimit(RLIMIT_NOFILE, &r);
}

// dup returns the lowest free number, and closing it at once leaves that number free again. It
// needs descriptor 0 open and one slot free, as dup gives -1 otherwise.
int lowest_free_descriptor() {
    const int d = ::dup(0);
    ::close(d);
    return d;
}

// Peers connected as far as the system goes, before the server takes them.
std::vector<int> connect_peers(int64_t port, int n) {
    std::vector<int> peers;
    // A blocking connect returns once the kernel has queued the connection, without any accept.
    // The loop therefore finishes inside one callback, provided the listen queue has room for n.
    for (int i = 0; i < n; ++i) {
        U::File_descr::t c = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
        U::connect(c, U::ADDR_INET{U::Inet_addr::localhost(), port});
        peers.push_back(U::File_descr::to_int(c));
    }
    return peers;
}

// Echoes a line; a peer that sends none is held until it leaves.
Deferred::t<unit> echo_line(const Inet::t&, const Reader::t& r, const Writer::t& w) {
    // A silent peer keeps this deferred pending and so keeps its connection counted. When the peer
    // closes, the read ends without Ok, nothing is written and the handler finishes.
    return Deferred::map(Reader::read_line(r), [w](const Reader::Read_result::t<std::string>& l) {
        if (const auto* ok = std::get_if<Reader::Read_result::Ok<std::string>>(&l)) {
            Writer::write(w, ok->value + "\n");
        }
        return unit{};
    });
}

// How a scenario runs out of descriptors, leaving `room` for the server.
struct Exhaustion {
    const char* name;
    // The process's soft descriptor limit when the scheduler is made.
    rlim_t soft_limit_at_start;
    // Called after the peers have connected, so their descriptors are already taken when the
    // remaining room is measured.
    std::function<void(int room)> exhaust;
};

constexpr int table_size = 1024;
constexpr int room = 3;
// Must exceed room: with 8 peers and 3 descriptors left, 5 peers stay waiting and the shortage
// shows.
constexpr int num_peers = 8;

void serves_again_after_the_peers_leave(const Exhaustion& e) {
    Deferred::upon(
        Tcp::Server::create(Tcp::on_any_port(), Tcp::Server::handler<Inet::t>(echo_line),
                            {.backlog = 64, .accept_retry_delay = plinth::Span::of_sec(0.01)}),
        [e](const Port_server& s) {
            const int64_t port = Tcp::Server::listening_on(s);
            const std::vector<int> peers = connect_peers(port, num_peers);
            // Has to follow connect_peers, which needs eight descriptors of its own.
            e.exhaust(room);
            Deferred::upon(
                eventually([s] { return s->num_connections == room && s->out_of_descriptors; },
                           "held at the room left, short of descriptors"),
                [s, port, peers](unit) {
                    // Closing the client ends frees their descriptors and gives the held handlers
                    // an end of file, so their connections can finish too.
                    for (int p : peers) {
                        ::close(p);
                    }
                    Deferred::upon(
                        eventually([s] { return s->num_connections == 0; },
                                   "every peer's connection ended"),
                        [port](unit) {
                            Deferred::upon(
                                Tcp::with_connection(Tcp::to_host_and_port("127.0.0.1", port),
                                                     [](const Reader::t& r, const Writer::t& w) {
                                                         Writer::write(w, "ping\n");
                                                         return Reader::read_line(r);
                                                     }),
                                [](const Reader::Read_result::t<std::string>& l) {
                                    // Looks at 1024 to 1039, where fcntl fails for a number that
                                    // is not open. With a process limit of 4096 the kernel can
                                    // hand out numbers past the table, and none may stay open.
                                    for (int d = table_size; d < table_size + 2 * num_peers; ++d) {
                                        check(::fcntl(d, F_GETFD) == -1, "nothing left open");
                                    }
                                    end_child(l ==
                                              Reader::Read_result::t<std::string>(
                                                  Reader::Read_result::Ok<std::string>{"ping"}));
                                });
                        });
                });
        });
}

const std::vector<Exhaustion> exhaustions = {
#if !defined(PLINTH_TEST_ASAN)
    // Left out under the sanitizers: the first check of each dynamic type probes memory through a
    // pipe, and with no descriptor left that check reports a sound object as a bad one.
    {"the process's descriptor limit", RLIM_INFINITY,
     [](int room) { set_soft_limit(static_cast<rlim_t>(lowest_free_descriptor() + room)); }},
#endif
    {"the scheduler's table", 64,
     [](int room) {
         // Raises the process limit to 4096, well clear of the table, so that the table is what
         // runs out.
         set_soft_limit(4 * table_size);
         const int null = ::open("/dev/null", O_RDONLY);
         // Stops once the lowest free number is 1021, which leaves 1021, 1022 and 1023 for a room
         // of 3.
         while (lowest_free_descriptor() < table_size - room) {
             (void)::dup(null);
         }
     }},
};

TEST(Tcp_accept, OutOfDescriptorsHoldsClientsAndServesAgain) {
    // The threadsafe style runs the test binary afresh for the child instead of going on from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Exhaustion& e : exhaustions) {
        EXPECT_EXIT(
            {
                if (e.soft_limit_at_start != RLIM_INFINITY) {
                    // Must come before go_main, because the scheduler is to be made under this
                    // limit.
                    set_soft_limit(e.soft_limit_at_start);
                }
                Unix_scheduler::go_main([e] { serves_again_after_the_peers_leave(e); });
            },
            testing::ExitedWithCode(0), "")
            << e.name;
    }
}

// A shortage is logged, and log messages are stamped in the machine's zone: stamping one must
// not need a descriptor.
TEST(Tcp_accept, LogStampNeedsNoDescriptor) {
    // The limit equals the lowest free number, so all numbers below it are taken and opening
    // anything fails.
    EXPECT_EXIT(
        {
            set_soft_limit(static_cast<rlim_t>(lowest_free_descriptor()));
            end_child(!plinth::Time::to_string_abs(plinth::Time::now()).empty());
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nimbic
