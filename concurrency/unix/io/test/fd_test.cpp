/*
 * Exercises descriptor records (waiting, closing, calls on helper threads, replacing) under a real
 * scheduler. Each table entry is the first job of a scheduler started in a child process; the job,
 * or a callback it sets up, ends the child with a status and perhaps a message, and the parent
 * compares both with the entry. The I/O counters need no scheduler and are tested in the parent
 * directly.
 */
#include "concurrency/unix/scheduler/fd.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/io/io_stats.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using Read_write::Key::t::Read;
namespace Unix = plinth::Plinth_unix;

// _Exit runs no destructors or exit handlers, so the child stops at once even with the scheduler
// and helper threads still running. It need not flush streams either, hence the fflush.
[[noreturn]] void end_child(bool ok) {
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// F_GETFD changes nothing, and EBADF is its answer for a number that is not open; any other error
// still counts as open.
bool descr_is_open(int d) {
    return fcntl(d, F_GETFD) != -1 || errno != EBADF;
}

// Two connected descriptors: the first under a record, the second plain.
struct pair_fds {
    Fd::t fd;
    int peer;
};
// The record owns the read end. The write end stays open as `peer`, so a wait for reading is not
// answered by an end of file.
pair_fds fifo_pair() {
    int p[2];
    if (pipe(p) != 0) {
        end_child(false);
    }
    return {Fd::create(Fd::Kind::Fifo{}, Unix::File_descr::of_int(p[0]),
                       plinth::Info::of_string("pipe")),
            p[1]};
}
// `state` is only what the record is told: the kernel sees a connected pair in every case.
// Differences between the socket cases therefore come from the record's state alone.
pair_fds socket_pair(Fd::Kind::socket_state state) {
    int p[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, p) != 0) {
        end_child(false);
    }
    return {Fd::create(Fd::Kind::Socket{state}, Unix::File_descr::of_int(p[0]),
                       plinth::Info::of_string("socket")),
            p[1]};
}

// Prints the message for the parent to match and ends with status 1. Exceptions of other types
// pass through.
void say_failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const plinth::Info::Exn& e) {
        std::fputs(plinth::Info::to_string_hum(e.info()).c_str(), stderr);
        end_child(false);
    }
}

// Whether the peer of a closed socket sees end of file at once (a shutdown reached it).
bool peer_sees_eof(int peer) {
    char c;
    // recv gives 0 at end of file and, because of MSG_DONTWAIT, -1 on a connection that is merely
    // idle, so this does not block.
    return recv(peer, &c, 1, MSG_DONTWAIT) == 0;
}

struct Fd_case {
    const char* name;
    // Has to lead to end_child, either directly or from a callback, because the scheduler does not
    // stop by itself when the job returns.
    std::function<void()> first_job;
    // Empty when the child must end with status 0; else the failure it must print.
    const char* failure = "";
};

const Fd_case fd_cases[] = {
    {"closing twice waits for one close",
     [] {
         pair_fds p = fifo_pair();
         // The number is taken before closing, since a closed record refuses to give it.
         int d = Fd::to_int_exn(p.fd);
         Deferred::t<unit> first = Fd::close(p.fd);
         Deferred::t<unit> second = Fd::close(p.fd);
         Deferred::upon(Deferred::List::all_unit({first, second}), [d, fd = p.fd](unit) {
             end_child(!descr_is_open(d) && Fd::is_closed(fd) &&
                       Deferred::is_determined(Fd::close_finished(fd)));
         });
     }},
    {"a pending wait ends Closed when the record is closed",
     [] {
         pair_fds p = fifo_pair();
         Deferred::t<Fd::ready_to_result> wait = Fd::ready_to(p.fd, Read);
         // The delay leaves the wait pending for a while before the close. It is peeked at, not
         // waited for, so it must have been answered by the time the close finishes.
         Deferred::upon(Clock::after(0.01), [p, wait](unit) {
             Deferred::upon(Fd::close(p.fd), [wait](unit) {
                 end_child(Deferred::peek(wait) == Fd::ready_to_result::Closed);
             });
         });
     }},
    {"a wait ends Ready when data comes",
     [] {
         pair_fds p = fifo_pair();
         Deferred::upon(Fd::ready_to(p.fd, Read),
                        [](Fd::ready_to_result r) { end_child(r == Fd::ready_to_result::Ready); });
         // Written after the wait was set up, so the wait starts on an empty pipe.
         if (write(p.peer, "x", 1) != 1) {
             end_child(false);
         }
     }},
    {"a close waits for a call running on a helper thread",
     [] {
         pair_fds p = fifo_pair();
         auto returned = std::make_shared<std::atomic<bool>>(false);
         // The call returns only once the close has started, however slow the machine.
         auto go = std::make_shared<std::promise<void>>();
         // The lambda below captures it by copy, which a plain std::future does not allow.
         std::shared_future<void> released = go->get_future().share();
         Deferred::t<unit> call =
             Fd::syscall_in_thread_exn(p.fd, "wait", [returned, released](auto) {
                 released.wait();
                 *returned = true;
                 return unit{};
             });
         Deferred::upon(Clock::after(0.01), [p, returned, go](unit) {
             int d = Fd::to_int_exn(p.fd);
             Deferred::t<unit> closed = Fd::close(p.fd);
             // Sampled before the helper is released: at this point the close must be unfinished
             // and the number still open, while after set_value it may finish at any moment.
             bool early = Deferred::is_determined(closed) || !descr_is_open(d);
             go->set_value();
             Deferred::upon(closed, [returned, early, d](unit) {
                 end_child(!early && *returned && !descr_is_open(d));
             });
         });
     }},
    {"a regular file is ready at once and a closed record is Closed",
     [] {
         std::FILE* f = std::tmpfile();
         // dup gives the record a descriptor of its own, apart from the one the FILE keeps.
         Fd::t fd = Fd::create(Fd::Kind::File{}, Unix::File_descr::of_int(dup(fileno(f))),
                               plinth::Info::of_string("file"));
         Deferred::t<Fd::ready_to_result> ready = Fd::ready_to(fd, Read);
         // Peeking straight after the call shows that the answer needed no turn of the scheduler.
         bool at_once = Deferred::peek(ready) == Fd::ready_to_result::Ready;
         pair_fds p = fifo_pair();
         // The close is not waited for: the record counts as closed from this call on, and the
         // later cases that drop the result rely on the same.
         Fd::close(p.fd);
         end_child(at_once &&
                   Deferred::peek(Fd::ready_to(p.fd, Read)) == Fd::ready_to_result::Closed);
     }},
    {"a second wait for one direction fails",
     [] {
         pair_fds p = fifo_pair();
         // Nothing has been written, so this wait is still pending when the second one is asked
         // for.
         Fd::ready_to(p.fd, Read);
         say_failure([&] { Fd::ready_to(p.fd, Read); });
     },
     "cannot watch an fd already being watched"},
    {"a direction can be waited on again once answered",
     [] {
         pair_fds p = fifo_pair();
         if (write(p.peer, "x", 1) != 1) {
             end_child(false);
         }
         Deferred::upon(Fd::ready_to(p.fd, Read), [fd = p.fd](Fd::ready_to_result) {
             // The byte was never read, so the descriptor is still readable and this wait ends
             // Ready as well. It is accepted because the first one has already been answered.
             Deferred::upon(Fd::ready_to(fd, Read), [](Fd::ready_to_result r) {
                 end_child(r == Fd::ready_to_result::Ready);
             });
         });
     }},
    {"an interrupt that comes first ends the wait Interrupted",
     [] {
         pair_fds p = fifo_pair();
         // The interrupt is determined from the start and the pipe is empty, so the interrupt is
         // what ends the wait.
         Deferred::upon(Fd::ready_to_interruptible(p.fd, Read, Deferred::unit_()),
                        [fd = p.fd](Fd::ready_to_result r) {
                            // The watch was stopped, so a new one is accepted.
                            Fd::ready_to(fd, Read);
                            end_child(r == Fd::ready_to_result::Interrupted);
                        });
     }},
    {"a connected socket is shut down before it is closed",
     [] {
         pair_fds p = socket_pair(Fd::Kind::socket_state::Active);
         // The copy keeps the socket open after the record's close. Closing alone would then show
         // the peer nothing, so an end of file proves that there was a shutdown.
         int copy = dup(Fd::to_int_exn(p.fd));
         Deferred::upon(Fd::close(p.fd), [peer = p.peer, copy](unit) {
             end_child(descr_is_open(copy) && peer_sees_eof(peer));
         });
     }},
    {"a listening socket is closed without a shutdown",
     [] {
         pair_fds p = socket_pair(Fd::Kind::socket_state::Passive);
         // Same arrangement as the case above with the opposite result: as the copy holds the
         // connection open, a peer without end of file shows that no shutdown was made.
         int copy = dup(Fd::to_int_exn(p.fd));
         Deferred::upon(Fd::close(p.fd), [peer = p.peer, copy](unit) {
             end_child(descr_is_open(copy) && !peer_sees_eof(peer));
         });
     }},
    {"the kind of a socket is inferred from its state",
     [] {
         int p[2];
         if (socketpair(AF_UNIX, SOCK_STREAM, 0, p) != 0) {
             end_child(false);
         }
         // The pair is connected from birth, so the state expected is Active. No record is
         // involved, just the bare descriptor.
         Deferred::upon(Fd::Kind::infer_using_stat(Unix::File_descr::of_int(p[0])),
                        [](const Fd::Kind::t& k) {
                            const auto* s = std::get_if<Fd::Kind::Socket>(&k);
                            end_child(s != nullptr && s->state == Fd::Kind::socket_state::Active);
                        });
     }},
    {"replace keeps the old info",
     [] {
         pair_fds p = socket_pair(Fd::Kind::socket_state::Unconnected);
         Fd::replace(p.fd, Fd::Kind::Socket{Fd::Kind::socket_state::Active},
                     plinth::Info::of_string("connected"));
         // The new info is wrapped around the old one, so both names can be read from the text.
         std::string info = plinth::Info::to_string_hum(Fd::info(p.fd));
         end_child(info == "replaced: (connected(previously_was socket))" &&
                   std::holds_alternative<Fd::Kind::Socket>(Fd::kind(p.fd)));
     }},
    {"replace on a closed record fails",
     [] {
         pair_fds p = fifo_pair();
         Fd::close(p.fd);
         say_failure([&] { Fd::replace(p.fd, Fd::Kind::Fifo{}, plinth::Info::of_string("x")); });
     },
     "Fd.replace got closed fd"},
    {"the descriptor of a closed record is refused",
     [] {
         pair_fds p = fifo_pair();
         Fd::close(p.fd);
         say_failure([&] { Fd::to_int_exn(p.fd); });
     },
     "Fd.file_descr_exn on already closed fd"},
    {"a call on a closed record is refused",
     [] {
         pair_fds p = fifo_pair();
         Fd::close(p.fd);
         // try_with gathers the failure whether it is raised in the call or arrives through the
         // monitor.
         Deferred::upon(Monitor::try_with([fd = p.fd] {
                            return Fd::syscall_in_thread_exn(fd, "never", [](auto) { return 1; });
                        }),
                        [](const auto& r) {
                            if (r.is_error()) {
                                std::fputs(parenlib::Sexp::to_string(
                                               Sexp_failure::sexp_of_exn(
                                                   Monitor::extract_exn(r.error_value())))
                                               .c_str(),
                                           stderr);
                            }
                            // The status is 1 either way; the printed text is what tells a refusal
                            // from a call that was let through.
                            end_child(false);
                        });
     },
     "Fd.syscall_in_thread_exn of a closed fd"},
    {"a second record for a descriptor in the table is refused",
     [] {
         pair_fds p = fifo_pair();
         say_failure([&] {
             // The descriptor is taken from a live record, so its slot in the table is occupied.
             Fd::create(Fd::Kind::Fifo{}, p.fd->file_descr, plinth::Info::of_string("again"));
         });
     },
     "attempt to overwrite existing fd"},
    {"the standard descriptors are made once",
     [] {
         // The comparison is between the results of two calls, so it holds only if the second
         // gives back the record of the first.
         end_child(Fd::stdin_() == Fd::stdin_() && Fd::to_int_exn(Fd::stderr_()) == 2 &&
                   plinth::Info::to_string_hum(Fd::info(Fd::stdout_())) == "<stdout>");
     }},
};

struct Fd_work : testing::Test {
    // In this style googletest runs the test binary afresh for each child instead of going on from
    // a bare fork, which matters when threads may exist.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Fd_work, RecordsWaitsCallsAndCloses) {
    for (const Fd_case& c : fd_cases) {
        bool fails = c.failure[0] != '\0';
        // The last argument is a regular expression searched for in the child's stderr. An empty
        // one matches any output, and a new failure text with parentheses or other special
        // characters needs escaping.
        EXPECT_EXIT(Unix_scheduler::go_main(c.first_job), testing::ExitedWithCode(fails ? 1 : 0),
                    c.failure)
            << c.name;
    }
}

TEST(IoStats, CountsPerKindAndInTotal) {
    Io_stats::t s = Io_stats::create();
    EXPECT_EQ(parenlib::Sexp::to_string(Io_stats::sexp_of_t(s)),
              "((total 0)(char 0)(fifo 0)(file 0)(socket 0))");
    // All four socket states share one counter: 4 updates of 2 make the 8 expected below, and with
    // the 3 for Char and 0 for File the total is 11.
    for (auto state : {Fd::Kind::socket_state::Unconnected, Fd::Kind::socket_state::Bound,
                       Fd::Kind::socket_state::Passive, Fd::Kind::socket_state::Active}) {
        Io_stats::update(s, Fd::Kind::Socket{state}, 2);
    }
    Io_stats::update(s, Fd::Kind::Char{}, 3);
    Io_stats::update(s, Fd::Kind::File{}, 0);
    EXPECT_EQ(Io_stats::get(s, Fd::Kind::Socket{Fd::Kind::socket_state::Bound}), 8);
    EXPECT_EQ(Io_stats::get(s, Fd::Kind::Char{}), 3);
    EXPECT_EQ(Io_stats::get(s, Fd::Kind::File{}), 0);
    EXPECT_EQ(Io_stats::total(s), 11);
    // The round trip runs on mixed counts, zero and non-zero, so a field lost or swapped in the
    // conversion would show.
    EXPECT_EQ(Io_stats::t_of_sexp(Io_stats::sexp_of_t(s)), s);
}

}  // namespace
}  // namespace nimbic
