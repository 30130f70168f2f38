/*
 * Exercises TCP connecting and serving over the loopback interface: ports, echoing, connection
 * limits, refused and pending connections, time-outs, handler failures, closing and the listen
 * queue's length. The cases are handed to expect_child_cases, and a body reports its result
 * through end_child. Most work happens in callbacks that run after the body has returned, so
 * counters and flags live in shared pointers captured by value. Where two events can come in
 * either order, a case polls with eventually until both have happened before it checks anything.
 */
#include "concurrency/extra/tcp/tcp.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/tcp/test/listen_queue.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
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
using Handler = Tcp::Server::handler<Inet::t>;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// The text of the failure an error stands for.
std::string text_of(const std::exception_ptr& e) {
    // An exception_ptr can only be looked into by rethrowing it. extract_exn first gives the
    // failure inside what the monitor reported, so the text is that of the original error.
    try {
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const std::exception& x) {
        return x.what();
    }
}

Tcp::Where_to_connect::t<Inet::t> to_port(int64_t port) {
    return Tcp::to_host_and_port("127.0.0.1", port);
}

// A handler that does nothing with the connection.
Deferred::t<unit> done(const Inet::t&, const Reader::t&, const Writer::t&) {
    return Deferred::unit_();
}

// A listening port whose listen queue is full and never drained, so a connection to it stays
// pending.
int64_t stuck_port() {
    // Port 0 lets the system choose, and getsockname then tells which port it was. The queue stays
    // full only while the listener and its clients stay open, which here is until the child ends.
    U::File_descr::t l = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
    U::bind(l, U::ADDR_INET{U::Inet_addr::localhost(), 0});
    U::listen(l, 0);
    int64_t port = std::get<U::ADDR_INET>(U::getsockname(l)).port;
    // A queue of length 0 can still take a connection on Linux, so several clients are sent to be
    // sure that it is full.
    for (int i = 0; i < 4; ++i) {
        U::File_descr::t c = U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
        // Without this, a connect that finds the queue full would block the whole child.
        U::set_nonblock(c);
        try {
            U::connect(c, U::ADDR_INET{U::Inet_addr::localhost(), port});
        } catch (const U::Unix_error&) {  // in progress
        }
    }
    return port;
}

const std::vector<test::Child_case> tcp_cases = {
    {"a server on any port reports the port the system chose",
     [] {
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), Handler(done)), [](const Port_server& s) {
                 int64_t port = Tcp::Server::listening_on(s);
                 check(port != 0, "a chosen port");
                 // The reported port is compared with what the kernel says of the socket, so a
                 // wrong record kept by the server would show.
                 check(Inet::port(Socket::getsockname(s->socket)) == port, "that port");
                 Tcp::Server::invariant(s);
                 // Binding the same port again only after the close is determined shows that the
                 // close really gave the port up.
                 Deferred::upon(Tcp::Server::close(s), [port](unit) {
                     Deferred::upon(Tcp::Server::create(Tcp::on_port(port), Handler(done)),
                                    [port](const Port_server& again) {
                                        end_child(Tcp::Server::listening_on(again) == port);
                                    });
                 });
             });
     }},
    {"a client connects and the handler gets its address",
     [] {
         // Empty until the handler runs, which tells a handler that never ran from one that got a
         // wrong address.
         auto seen = std::make_shared<std::optional<Inet::t>>();
         Handler h = [seen](const Inet::t& client, const Reader::t&, const Writer::t&) {
             *seen = client;
             return Deferred::unit_();
         };
         Deferred::upon(Tcp::Server::create(Tcp::on_any_port(), h), [seen](const Port_server& s) {
             Deferred::upon(
                 Tcp::connect_sock(to_port(Tcp::Server::listening_on(s))),
                 [seen, s](const Socket::t<Inet::t>& c) {
                     // The client's own local port is what the server sees as the peer's port, so
                     // the two must be equal.
                     int64_t local = Inet::port(Socket::getsockname(c));
                     Deferred::upon(
                         eventually(
                             [seen, s] { return seen->has_value() && s->num_connections == 0; },
                             "the handler ran and its connection ended"),
                         [seen, local](unit) { end_child(Inet::port(**seen) == local); });
                 });
         });
     }},
    {"a line goes to the handler and back, and the value comes after the close",
     [] {
         Handler echo = [](const Inet::t&, const Reader::t& r, const Writer::t& w) {
             return Deferred::map(
                 Reader::read_line(r), [w](const Reader::Read_result::t<std::string>& l) {
                     // std::get throws if the read ended without a line, which would make this a
                     // handler failure rather than an empty echo.
                     Writer::write(w,
                                   std::get<Reader::Read_result::Ok<std::string>>(l).value + "!\n");
                     return unit{};
                 });
         };
         Deferred::upon(Tcp::Server::create(Tcp::on_any_port(), echo), [](const Port_server& s) {
             // Keeps the client's writer beyond the callback, so that its state can be checked
             // once with_connection has given its value.
             auto writer = std::make_shared<std::optional<Writer::t>>();
             Deferred::upon(Tcp::with_connection(to_port(Tcp::Server::listening_on(s)),
                                                 [writer](const Reader::t& r, const Writer::t& w) {
                                                     *writer = w;
                                                     Writer::write(w, "hello\n");
                                                     return Reader::read_line(r);
                                                 }),
                            [writer](const Reader::Read_result::t<std::string>& l) {
                                // The value must arrive after the connection is closed, so the
                                // writer is already closed here.
                                check(Writer::is_closed(**writer), "closed first");
                                // The client sends "hello\n", the handler reads "hello" and writes
                                // "hello!\n", and the client reads "hello!" with the line end
                                // removed.
                                end_child(l == Reader::Read_result::t<std::string>(
                                                   Reader::Read_result::Ok<std::string>{"hello!"}));
                            });
         });
     }},
    {"a limit of one connection makes the next client wait",
     [] {
         auto started = std::make_shared<int>(0);
         // Holds one ivar for each handler call, in order of starting. A handler stays unfinished
         // until its ivar is filled, which lets the case decide when a connection ends.
         auto release = std::make_shared<std::vector<Ivar::t<unit>>>();
         Handler h = [started, release](const Inet::t&, const Reader::t&, const Writer::t&) {
             ++*started;
             release->push_back(Ivar::create<unit>());
             return Ivar::read(release->back());
         };
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), h, {.max_connections = 1}),
             [started, release](const Port_server& s) {
                 int64_t port = Tcp::Server::listening_on(s);
                 // Both clients are connected as far as the system goes, the second
                 // one waiting in the listen queue.
                 auto connected = std::make_shared<int>(0);
                 for (int i = 0; i < 2; ++i) {
                     Deferred::upon(Tcp::connect(to_port(port)),
                                    [connected](const auto&) { ++*connected; });
                 }
                 // Waiting for both clients matters: without the second one connected, a count of
                 // one handler would prove nothing about the limit.
                 Deferred::upon(
                     eventually([started, connected] { return *started == 1 && *connected == 2; },
                                "the first handler started, both clients connected"),
                     [started, release, s](unit) {
                         check(*started == 1 && s->num_connections == 1, "one at a time");
                         // With 1 of 1 connections in use the server must not even ask for
                         // another, so the second client stays in the listen queue.
                         check(!s->accept_is_pending, "no accept at the limit");
                         // Finishing the first handler ends its connection and brings the count
                         // below the limit, which lets the server accept the waiting client. The
                         // second handler is never released; the child ends with it pending.
                         Ivar::fill(release->front(), unit{});
                         Deferred::upon(eventually([started] { return *started == 2; },
                                                   "the second handler started"),
                                        [](unit) { end_child(true); });
                     });
             });
     }},
    {"a limit of zero is refused before anything is made",
     [] {
         // The refusal is thrown by create itself, not delivered through its deferred, so a plain
         // try block catches it.
         try {
             (void)Tcp::Server::create(Tcp::on_any_port(), Handler(done), {.max_connections = 0});
         } catch (const std::exception& e) {
             end_child(contains(e.what(), "Tcp.Server.creater got negative [max_connections]"));
         }
         // Reached when create accepts the zero, and fails the case.
         end_child(false);
     }},
    {"a limit past the native int is refused with the limit as given",
     [] {
         bool all = true;
         // The second value is -(2^62) - 1, one below the range of a 63-bit integer. Wrapped to 63
         // bits it would turn into the positive 4611686018427387903, and INT64_MIN would turn into
         // 0, so the exact text shows that the limit was neither accepted nor reported in wrapped
         // form.
         for (const auto& [n, text] :
              {std::pair<int64_t, std::string>{INT64_MIN, "-9223372036854775808"},
               {-(int64_t{1} << 62) - 1, "-4611686018427387905"}}) {
             try {
                 (void)Tcp::Server::create(Tcp::on_any_port(), Handler(done),
                                           {.max_connections = n});
                 // Reached only when create does not throw. Once false, the flag stays false
                 // through the later round.
                 all = false;
             } catch (const std::exception& e) {
                 all = all &&
                       contains(e.what(), "Tcp.Server.creater got negative [max_connections]") &&
                       contains(e.what(), text);
             }
         }
         end_child(all);
     }},
    {"a refused connection is the system's error",
     [] {
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), Handler(done)), [](const Port_server& s) {
                 int64_t port = Tcp::Server::listening_on(s);
                 // Closing a server that was just listening gives a port with no listener, so the
                 // connect is refused instead of left waiting.
                 Deferred::upon(Tcp::Server::close(s), [port](unit) {
                     // try_with turns the failure into a value, so it can be examined here instead
                     // of going to the enclosing monitor.
                     Deferred::upon(
                         Monitor::try_with([port] { return Tcp::connect_sock(to_port(port)); }),
                         [](const Monitor::detail::outcome<Socket::t<Inet::t>>& r) {
                             check(r.is_error(), "refused");
                             // Either the error's symbolic name or its message is enough, since
                             // the text may carry just one of them.
                             end_child(contains(text_of(r.error_value()), "ECONNREFUSED") ||
                                       contains(text_of(r.error_value()), "refused"));
                         });
                 });
             });
     }},
    {"a pending connection times out",
     [] {
         // The port neither accepts nor refuses, so the time-out is the only thing that can end
         // this attempt.
         int64_t port = stuck_port();
         Deferred::upon(
             Monitor::try_with([port] { return Tcp::connect(to_port(port), {.timeout = 0.05}); }),
             [port](const auto& r) {
                 check(r.is_error(), "timed out");
                 std::string text = text_of(r.error_value());
                 // The message has to name the address as well as the reason, so that a log line
                 // tells which peer did not answer.
                 end_child(contains(text, "connection attempt timeout") &&
                           contains(text, "127.0.0.1:" + std::to_string(port)));
             });
     }},
    {"a NaN time-out is refused before a socket is made, and the clock goes on",
     [] {
         // Remembers the lowest free descriptor number. A socket left open by the failed call
         // would take it, and the dup further down would then return a higher one.
         const int before = ::dup(0);
         ::close(before);
         Deferred::upon(
             Monitor::try_with([] { return Tcp::connect(to_port(1), {.timeout = std::nan("")}); }),
             [before](const auto& r) {
                 check(r.is_error(), "refused");
                 // The failure comes from the clock rather than the network, so port 1 is never
                 // contacted and needs no listener.
                 check(contains(text_of(r.error_value()), "Clock_event.at got NaN time"),
                       text_of(r.error_value()).c_str());
                 const int next = ::dup(0);
                 check(next == before, "no socket left open");
                 ::close(next);
                 // A later timer must still fire, which shows that the NaN did not upset the
                 // clock's order of events.
                 Deferred::upon(Clock::after(0.001), [](unit) { end_child(true); });
             });
     }},
    {"far and endless time-outs connect",
     [] {
         U::File_descr::t l =
             U::socket(U::socket_domain::PF_INET_, U::socket_type::SOCK_STREAM_, 0);
         U::bind(l, U::ADDR_INET{U::Inet_addr::localhost(), 0});
         // Nothing accepts here: a queue of 8 is enough for the kernel to complete all three
         // connections.
         U::listen(l, 8);
         const int64_t port = std::get<U::ADDR_INET>(U::getsockname(l)).port;
         auto connected = std::make_shared<int>(0);
         // Infinity and 1e300 cannot be held as a 64-bit count of time, so a plain conversion of
         // them could give a moment already past and time the connection out at once.
         for (double x : {std::numeric_limits<double>::infinity(), 4.7e15, 1e300}) {
             Deferred::upon(Monitor::try_with(
                                [port, x] { return Tcp::connect(to_port(port), {.timeout = x}); }),
                            [connected](const auto& r) {
                                check(r.is_ok(), "connected");
                                // The three attempts may finish in any order; whichever brings the
                                // count to 3 ends the child.
                                if (++*connected == 3) {
                                    end_child(true);
                                }
                            });
         }
     }},
    {"an interrupted connection is aborted",
     [] {
         // As with the time-out the connection stays pending, but here a deferred passed as
         // interrupt ends it, and the message must say aborted instead of timeout.
         int64_t port = stuck_port();
         Deferred::upon(
             Monitor::try_with(
                 [port] { return Tcp::connect(to_port(port), {.interrupt = Clock::after(0.05)}); }),
             [](const auto& r) {
                 check(r.is_error(), "aborted");
                 end_child(contains(text_of(r.error_value()), "connection attempt aborted"));
             });
     }},
    {"a failing handler closes the server and reaches its creator",
     [] {
         Handler h = [](const Inet::t&, const Reader::t&, const Writer::t&) -> Deferred::t<unit> {
             throw parenlib::Failure("handler failed");
         };
         auto server = std::make_shared<std::optional<Port_server>>();
         // The server is created inside this monitor, and no on_handler_error is given, so the
         // default sends a handler's failure to the second function here.
         Monitor::handle_errors(
             [h, server] {
                 Deferred::upon(Tcp::Server::create(Tcp::on_any_port(), h),
                                [server](const Port_server& s) {
                                    *server = s;
                                    // Runs after the server has been stored, so the error function
                                    // finds it there: no handler can fail before a client
                                    // connects.
                                    Tcp::connect(to_port(Tcp::Server::listening_on(s)));
                                });
                 return Deferred::unit_();
             },
             [server](const std::exception_ptr& e) {
                 check(contains(text_of(e), "handler failed"), "the handler's failure");
                 // The server must already be closed when its creator hears of the failure, not at
                 // some later time.
                 check(server->has_value() && Tcp::Server::is_closed(**server), "closed");
                 // The connection counts until its descriptor is closed all the same.
                 Deferred::upon(eventually([server] { return (**server)->num_connections == 0; },
                                           "the connection ended"),
                                [](unit) { end_child(true); });
             });
     }},
    {"with Ignore a failing handler leaves the server accepting",
     [] {
         auto calls = std::make_shared<int>(0);
         Handler h = [calls](const Inet::t&, const Reader::t&,
                             const Writer::t&) -> Deferred::t<unit> {
             ++*calls;
             throw parenlib::Failure("handler failed");
         };
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), h,
                                 {.on_handler_error = Tcp::Server::Ignore{}}),
             [calls](const Port_server& s) {
                 int64_t port = Tcp::Server::listening_on(s);
                 // The count of handler calls once their connections have ended.
                 auto ended = [calls, s](int n) {
                     return eventually(
                         [calls, s, n] { return *calls == n && s->num_connections == 0; },
                         "the failed handler's connection ended");
                 };
                 Tcp::connect(to_port(port));
                 // The second client starts only after the first failure is fully dealt with, so
                 // reaching two calls proves that accepting went on.
                 Deferred::upon(ended(1), [ended, s, port](unit) {
                     Tcp::connect(to_port(port));
                     Deferred::upon(ended(2), [s](unit) { end_child(!Tcp::Server::is_closed(s)); });
                 });
             });
     }},
    {"Call gets the client's address and the failure after the close",
     [] {
         Handler h = [](const Inet::t&, const Reader::t&, const Writer::t&) -> Deferred::t<unit> {
             throw parenlib::Failure("handler failed");
         };
         // The two start values differ and are both negative, so they can neither match each other
         // nor pass for a port before they are set.
         auto local = std::make_shared<int64_t>(-1);
         auto called_with = std::make_shared<int64_t>(-2);
         Tcp::Server::Call<Inet::t> call{
             [called_with](const Inet::t& client, const std::exception_ptr& e) {
                 check(contains(text_of(e), "handler failed"), "the failure");
                 *called_with = Inet::port(client);
             }};
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), h, {.on_handler_error = call}),
             [local, called_with](const Port_server& s) {
                 Deferred::upon(Tcp::connect_sock(to_port(Tcp::Server::listening_on(s))),
                                [local](const Socket::t<Inet::t>& c) {
                                    *local = Inet::port(Socket::getsockname(c));
                                });
                 // The connect's callback and the error call can come in either order, so both
                 // values are awaited before they are compared.
                 Deferred::upon(
                     eventually([local, called_with] { return *local >= 0 && *called_with >= 0; },
                                "connected and called"),
                     [local, called_with, s](unit) {
                         end_child(*called_with == *local && !Tcp::Server::is_closed(s));
                     });
             });
     }},
    {"a writer that fails because the client left counts as a handler failure",
     [] {
         Handler writes_forever = [](const Inet::t&, const Reader::t&, const Writer::t& w) {
             using Step = Deferred::repeat_or_finished<unit, unit>;
             // The step returns Repeat without exception, so the loop has no normal end and only a
             // failed write can finish the handler.
             return Deferred::repeat_until_finished<unit, unit>(unit{}, [w](unit) {
                 Writer::write(w, std::string(1 << 16, 'x'));
                 // Waiting for the flush after each 65536 bytes keeps the buffer from growing
                 // without end and gives the writer time to notice that the client has gone.
                 return Deferred::map(Writer::flushed(w),
                                      [](unit) { return Step(Deferred::Repeat<unit>{unit{}}); });
             });
         };
         auto failed = std::make_shared<bool>(false);
         Tcp::Server::Call<Inet::t> call{
             [failed](const Inet::t&, const std::exception_ptr&) { *failed = true; }};
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), writes_forever, {.on_handler_error = call}),
             [failed](const Port_server& s) {
                 // The client closes as soon as it is connected and reads nothing, so the server's
                 // writes soon run into a closed peer.
                 Deferred::upon(Tcp::connect_sock(to_port(Tcp::Server::listening_on(s))),
                                [](const Socket::t<Inet::t>& c) { Fd::close(c.fd); });
                 Deferred::upon(
                     eventually([failed, s] { return *failed && s->num_connections == 0; },
                                "the handler failed and its connection ended"),
                     [s](unit) { end_child(!Tcp::Server::is_closed(s)); });
             });
     }},
    {"closing a server twice waits for one close",
     [] {
         Deferred::upon(
             Tcp::Server::create(Tcp::on_any_port(), Handler(done)), [](const Port_server& s) {
                 Deferred::t<unit> first = Tcp::Server::close(s);
                 // Both flags are set before close returns, while the deferred it gives may still
                 // be pending.
                 check(Tcp::Server::is_closed(s) && Fd::is_closed(s->socket.fd), "closed at once");
                 Deferred::t<unit> second = Tcp::Server::close(s);
                 // Compares the addresses of the shared state, so two separate deferreds that
                 // merely finish together would not pass.
                 check(first.raw.get() == second.raw.get(), "the same close");
                 Deferred::upon(first, [s](unit) {
                     // close_finished must be determined by the time the close itself is, without
                     // another turn of the scheduler.
                     end_child(Deferred::is_determined(Tcp::Server::close_finished(s)));
                 });
             });
     }},
};

TEST(Tcp_work, ConnectsAcceptsLimitsAndHandlesFailures) {
    test::expect_child_cases(tcp_cases);
}

// A server's options, and the listen queue it should get where the system grants as much.
struct queue_case {
    const char* name;
    Tcp::Server::create_options<Inet::t> options;
    int64_t queue;
};

// Without a backlog the queue follows max_connections but does not go below 10: a limit of 300
// gives 300 and a limit of 2 gives 10. A backlog that is given wins over the limit, so 300 with a
// backlog of 10 gives 10.
const std::vector<queue_case> queue_cases = {
    {"the default limit", {}, 10'000},
    {"a limit of 300", {.max_connections = 300}, 300},
    {"a limit below the listen call's default", {.max_connections = 2}, 10},
    {"a backlog asked for", {.max_connections = 300, .backlog = 10}, 10},
};

// A burst of as many clients as the server handles fits its listen queue.
TEST(Tcp_work, ListenQueueFitsTheConnectionLimit) {
    std::vector<test::Child_case> cases;
    for (const queue_case& c : queue_cases) {
        // The case outlives this round of the loop, so it takes its own copy of the row.
        cases.push_back({c.name, [c] {
                             Deferred::upon(
                                 Tcp::Server::create(Tcp::on_any_port(), Handler(done), c.options),
                                 [c](const Port_server& s) {
                                     // The kernel silently cuts a longer queue to the system's
                                     // maximum. With a maximum of 4096, for example, the first row
                                     // expects 4096 instead of 10000, while the others keep their
                                     // own numbers.
                                     end_child(test::listen_queue(s->socket.fd) ==
                                               std::min(c.queue, test::system_listen_queue()));
                                 });
                         }});
    }
    test::expect_child_cases(cases);
}

}  // namespace
}  // namespace nimbic
