/*
 * Runs typed TCP servers against real loopback connections and compares what `listen` reports, as
 * S-expression text, with the sequence expected. A case creates a server on port 0, connects peers
 * to the port the system chose, and chains its steps with `Deferred::upon`, so the nesting of the
 * callbacks is the order of events. It is over when a callback reaches `end_child`. Further tests
 * check how a reported result is read back from text, and how long a listen queue the server asks
 * for.
 */
#include "concurrency/extra/typed/typed_tcp.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/sexp/core/reader.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/tcp/test/listen_queue.hpp"
#include "concurrency/extra/typed/test/versioned_typed_tcp_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Typed_tcp {
namespace {

using test::check;
using test::end_child;
using test::eventually;
using Versioned_typed_tcp::test::expect;
using Server = Simple<std::string, std::string>;
using Result = Server::Server_read_result::t;

// Framed strings, except that writing to a connection marked broken raises.
struct Breakable {
    // Copies of a connection share the flag, so a test can set it through the server's client
    // table and `write` sees it on whatever copy it is given.
    struct t {
        std::pair<Reader::t, Writer::t> rw;
        std::shared_ptr<bool> broken = std::make_shared<bool>(false);
    };
    using Simple_t = detail::Simple_transport<std::string, std::string>;
    // The flag is left to its initialiser, so each connection starts unbroken with a flag of its
    // own, and breaking one leaves the others alone.
    static Deferred::t<t> create(const Reader::t& r, const Writer::t& w) {
        return Deferred::return_(t{{r, w}});
    }
    static Deferred::t<unit> close(const t& c) { return Simple_t::close(c.rw); }
    static auto read(const t& c, int64_t max_len) { return Simple_t::read(c.rw, max_len); }
    static void write(const t& c, const std::string& m) {
        // The check comes before the framed write, so a broken connection sends no part of the
        // message.
        if (*c.broken) {
            throw parenlib::Failure("broken");
        }
        Simple_t::write(c.rw, m);
    }
    // The argument concept refuses a transport that lacks this operation, so it has to be passed
    // on along with the reads and writes.
    static Deferred::t<plinth::Time::t> flushed_time(const t& c) {
        return Simple_t::flushed_time(c.rw);
    }
};
struct Breakable_description {
    using Client_message = std::string;
    using Server_message = std::string;
    using Transport = Breakable;
};
using Breakable_server = Make<Breakable_description>;

// A function-local static is built on first use and stays alive for the callbacks, which run after
// the function that started a case has returned.
Server& instance() {
    static Server s;
    return s;
}

// The machine form leaves out the space before a quoted atom or a nested list, which is why the
// expected texts look like `(Disconnect 2(closed by peer))`.
std::string text(const Result& r) {
    return parenlib::Sexp::to_string_mach(Server::Server_read_result::sexp_of_t(r));
}

Deferred::t<Auth::t> allow(const Inet_addr&, int64_t) {
    return Deferred::return_<Auth::t>(Auth::Allow{});
}

// `f` gets the server once it is bound. Without the later arguments each client is allowed in and
// the options keep their defaults.
void with_server(std::function<void(const Server::t&)> f,
                 std::function<Deferred::t<Auth::t>(const Inet_addr&, int64_t)> auth = allow,
                 Server::create_options o = {}) {
    Deferred::upon(instance().create(0, std::move(auth), o),
                   [f](const plinth::Result::t<Server::t, std::exception_ptr>& s) {
                       // This has to come before `ok_value`, which is meaningful only for a server
                       // that was created.
                       check(s.is_ok(), "bound");
                       f(s.ok_value());
                   });
}
// The servers here are created with port 0, so the number to connect to is known only by asking
// the bound socket.
int64_t port(const Server::t& s) {
    return Socket::Address::Inet::port(Socket::getsockname(s->socket));
}

// A peer sending framed strings.
Deferred::t<std::pair<Reader::t, Writer::t>> peer(const Server::t& s) {
    return Tcp::connect(Tcp::to_host_and_port("127.0.0.1", port(s)));
}
// Writes the string in its wirepack framing, the form in which the server's string transport reads
// it.
void say(const Writer::t& w, const std::string& m) {
    Writer::write_wirepack(w, wirepack::Binable::S<std::string>::bin_writer_t, m);
}

// The next `n` results, as text.
Deferred::t<std::vector<std::string>> take(const Pipe::Reader::t<Result>& r, int n) {
    // The state is on the heap because the reads finish after `take` has returned.
    auto out = std::make_shared<std::vector<std::string>>();
    auto done = Ivar::create<std::vector<std::string>>();
    // The closure holds a pointer to the function it is stored in, so that a finished read can
    // start the next one. That is a cycle, and it would keep the pipe and the results alive if
    // `*step` were not cleared at the end.
    auto step = std::make_shared<std::function<void()>>();
    *step = [r, n, out, done, step] {
        // With `n` of 2 the step runs three times: twice to start a read, and once more to find
        // two results and finish. With `n` of 0 it finishes at once, without reading.
        if (static_cast<int>(out->size()) == n) {
            // This must precede the clearing of `*step`, which destroys the running closure
            // together with its captures `done` and `out`.
            Ivar::fill(done, *out);
            *step = nullptr;
            // Nothing captured may be used from here on, as the closure no longer exists.
            return;
        }
        // `std::get` throws if the pipe has ended instead of giving a value, so a case may ask
        // only for as many results as the server will report.
        Deferred::upon(Pipe::read(r), [out, step](const Pipe::read_result<Result>& x) {
            out->push_back(text(std::get<Pipe::Ok<Result>>(x).value));
            (*step)();
        });
    };
    (*step)();
    return Ivar::read(done);
}

// Standard error goes to a file, read back by `stderr_text` once the writer has flushed.
std::string stderr_file() {
    // The process id keeps apart the files of processes that run at the same time.
    return testing::TempDir() + "typed_tcp_stderr_" + std::to_string(getpid());
}
void capture_stderr() {
    // Truncating matters: the accept line is later expected at position 0, where text from an
    // earlier run would be in the way. Descriptor 2 itself is replaced, so whatever is written to
    // it lands in the file, and the first descriptor can then be closed.
    const int fd = ::open(stderr_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
}
// Gives what has reached the file so far. Text still held by the writer is missing, which suits a
// condition that is polled but not a final check.
std::string stderr_contents() {
    std::ifstream in(stderr_file());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
// The file is opened only after the flush is determined, so lines written before this call are in
// the text.
Deferred::t<std::string> stderr_text() {
    return Deferred::map(Writer::flushed(Writer::stderr_()),
                         [](unit) { return stderr_contents(); });
}

// A row's function only sets its case going: it returns with callbacks pending, and whatever they
// use must be captured by value, shared or static.
const std::vector<test::Child_case> cases = {
    {"ids from 0, a refusal takes none, and the texts on standard error",
     [] {
         // The redirection comes before the server exists, so that the server's first line is also
         // the first in the file.
         capture_stderr();
         auto n = std::make_shared<int>(0);
         with_server(
             [](const Server::t& s) {
                 const Pipe::Reader::t<Result> r = Server::listen(s);
                 // Each peer comes once the server reported the one before.
                 auto got = std::make_shared<std::vector<std::string>>();
                 // Awaits a single result and appends it to `got`. Its own result is only a signal
                 // that the next peer may connect.
                 auto one_more = [r, got] {
                     return Deferred::map(take(r, 1), [got](const std::vector<std::string>& m) {
                         got->push_back(m[0]);
                         return unit{};
                     });
                 };
                 // The first peer is carried down through the callbacks as `a` because its writer
                 // is closed at the end. The other two are not used once connected.
                 Deferred::upon(peer(s), [s, one_more](const auto& a) {
                     Deferred::upon(one_more(), [s, a, one_more](unit) {
                         Deferred::upon(peer(s), [s, a, one_more](const auto&) {
                             Deferred::upon(one_more(), [s, a, one_more](unit) {
                                 Deferred::upon(peer(s), [a, one_more](const auto&) {
                                     Deferred::upon(one_more(), [a, one_more](unit) {
                                         // Closing the first peer brings the fourth and last
                                         // result, the disconnect of client 0.
                                         Writer::close(a.second);
                                         Deferred::upon(one_more(), [](unit) {});
                                     });
                                 });
                             });
                         });
                     });
                 });
                 const std::string closed =
                     "(typed_tcp.Make.Connection_closed typed_tcp.Make.Eof_from_client)\n";
                 // The last result and the line on standard error are awaited together, since
                 // neither is taken to imply the other. Only then are the contents compared.
                 Deferred::upon(
                     eventually(
                         [got, closed] {
                             return got->size() == 4 &&
                                    stderr_contents().find(closed) != std::string::npos;
                         },
                         "the close reported"),
                     [got](unit) {
                         expect(*got,
                                {"(Connect 0)",
                                 "(Denied_access\"denied access to 127.0.0.1 reason busy\")",
                                 "(Connect 1)", "(Disconnect 0 typed_tcp.Make.Eof_from_client)"});
                         Deferred::upon(stderr_text(), [](const std::string& err) {
                             const std::string want = "accepted connection from 127.0.0.1:";
                             // The peer's own port differs from run to run, so the line is
                             // compared only as far as the colon before it.
                             check(err.find(want) == 0, "the accept line");
                             check(err.find("access allowed\n") != std::string::npos, "allowed");
                             end_child(err.find("denied access to 127.0.0.1 reason busy\n") !=
                                       std::string::npos);
                         });
                     });
             },
             [n](const Inet_addr&, int64_t) {
                 // The counter reads 0, 1 and 2 for the three peers, so only the second is
                 // refused. The third is then reported as client 1 and not 2, because the refused
                 // peer used up no id.
                 return Deferred::return_<Auth::t>((*n)++ == 1 ? Auth::t(Auth::Deny{"busy"})
                                                               : Auth::t(Auth::Allow{}));
             },
             {.verbose = true});
     }},
    {"a refusal without a reason",
     [] {
         with_server(
             [](const Server::t& s) {
                 // The read is pending before the peer connects, so it does not matter whether the
                 // refusal is reported before or after the peer's side sees its connection made.
                 auto seen = take(Server::listen(s), 1);
                 Deferred::upon(peer(s), [seen](const auto&) {
                     Deferred::upon(seen, [](const std::vector<std::string>& got) {
                         expect(got,
                                {"(Denied_access\"denied access to 127.0.0.1 no reason given\")"});
                         end_child(true);
                     });
                 });
             },
             [](const Inet_addr&, int64_t) {
                 return Deferred::return_<Auth::t>(Auth::Deny{std::nullopt});
             });
     }},
    {"connect, data, disconnect in order; pushback bounds the read-ahead",
     [] {
         with_server([](const Server::t& s) {
             const Pipe::Reader::t<Result> r = Server::listen(s);
             Deferred::upon(peer(s), [s, r](const auto& p) {
                 // Four messages are more than the server may read ahead, so some must stay behind
                 // while the pipe is unread.
                 for (const char* m : {"a", "b", "c", "d"}) {
                     say(p.second, m);
                 }
                 // Pushback holds the data back however long one waits; the waits give the
                 // server time to read more than it should.
                 auto reported = eventually([r] { return Pipe::length(r) > 0; }, "the connect");
                 // `both` waits for the later of the two: a slow connect does not make the check
                 // run early, and a quick one does not shorten the wait.
                 Deferred::upon(Deferred::both(reported, Clock::after(0.3)), [s, r,
                                                                              p](const auto&) {
                     check(Pipe::length(r) == 1, "only the connect, until it is read");
                     // Taking the connect and `a` makes room for one more message. The server then
                     // reads `b` ahead, while `c` and `d` wait for the next read.
                     Deferred::upon(take(r, 2), [s, r, p](const std::vector<std::string>& got) {
                         expect(got, {"(Connect 0)", "(Data 0 a)"});
                         auto ahead = eventually([r] { return Pipe::length(r) > 0; },
                                                 "a message read ahead");
                         Deferred::upon(Deferred::both(ahead, Clock::after(0.2)), [r,
                                                                                   p](const auto&) {
                             check(Pipe::length(r) == 1, "one message read ahead");
                             // The peer closes while `b`, `c` and `d` are still untaken. They must
                             // all come out before the disconnect, which makes four results.
                             Writer::close(p.second);
                             Deferred::upon(take(r, 4), [](const std::vector<std::string>& got) {
                                 expect(got, {"(Data 0 b)", "(Data 0 c)", "(Data 0 d)",
                                              "(Disconnect 0 typed_tcp.Make.Eof_from_client)"});
                                 end_child(true);
                             });
                         });
                     });
                 });
             });
         });
     }},
    {"sends: a missing id, a flush, a close, and a broken client during send_to_all",
     [] {
         // Static because the callbacks below run after this function has returned.
         static Breakable_server b;
         Deferred::upon(b.create(0, allow, {.log_disconnects = false}), [](const auto& created) {
             const Breakable_server::t s = created.ok_value();
             auto seen = Breakable_server::listen(s);
             auto peers = std::make_shared<std::vector<std::pair<Reader::t, Writer::t>>>();
             // The two connect concurrently, so their order in `peers` need not be that of their
             // ids, and the checks below must not rely on it.
             for (int i = 0; i < 2; ++i) {
                 Deferred::upon(
                     Tcp::connect(Tcp::to_host_and_port(
                         "127.0.0.1", Socket::Address::Inet::port(Socket::getsockname(s->socket)))),
                     [peers](const auto& p) { peers->push_back(p); });
             }
             using R = Breakable_server::Server_read_result::t;
             // This server's results are of another type than the one `text` accepts.
             auto text_of = [](const R& r) {
                 return parenlib::Sexp::to_string_mach(
                     Breakable_server::Server_read_result::sexp_of_t(r));
             };
             // Two waiting results mean that both connects were reported, so the ids 0 and 1 are
             // both in use from here on.
             auto both_in =
                 eventually([peers, seen] { return peers->size() == 2 && Pipe::length(seen) == 2; },
                            "two clients");
             Deferred::upon(both_in, [s, seen, peers, text_of](unit) {
                 // Drops the two connects, so that the next result read from the pipe is the
                 // disconnect caused below.
                 Pipe::clear(seen);
                 // Id 7 was never given out. The send does not raise for it but gives a `Drop`
                 // that holds the exception.
                 Deferred::upon(Breakable_server::send(s, {7}, "x"), [s, seen, peers,
                                                                      text_of](const auto& r) {
                     const auto& drop = std::get<Breakable_server::Drop>(r);
                     check(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(drop.exn)) ==
                               "(typed_tcp.Make.Missing_client_id 7)",
                           "missing id");
                     // Client 0 is still whole here, so this message goes out and must reach its
                     // peer even though the connection is broken afterwards.
                     Deferred::upon(Breakable_server::send(s, {0}, "one"), [s, seen, peers,
                                                                            text_of](
                                                                               const auto& r2) {
                         check(std::holds_alternative<Breakable_server::Sent>(r2), "sent");
                         *plinth::Plinth_hashtbl::find_exn(s->clients, {0}).connection.broken =
                             true;
                         // The write to client 0 raises inside the broadcast. It must neither
                         // escape to the caller nor keep the message from client 1.
                         Breakable_server::send_to_all(s, "all");
                         // Checked with no wait in between: the broken client has to be out of the
                         // table by the time `send_to_all` returns.
                         check(!Breakable_server::has_client_id(s, {0}), "the broken one closed");
                         check(Breakable_server::has_client_id(s, {1}), "the other kept");
                         Deferred::upon(Pipe::read(seen), [s, seen, peers, text_of](const auto& x) {
                             // The reported cause wraps the very exception that `Breakable::write`
                             // threw.
                             check(text_of(std::get<Pipe::Ok<R>>(x).value) ==
                                       "(Disconnect 0(typed_tcp.Make.Exception_while_writing("
                                       "Failure broken)))",
                                   "closed for its write");
                             // The broken peer has only the message sent before; the other gets the
                             // broadcast.
                             std::vector<Deferred::t<std::string>> reads;
                             for (const auto& p : *peers) {
                                 // One message is read from each peer. Both streams have one to
                                 // give, so the reads do not hang.
                                 reads.push_back(Deferred::map(
                                     Reader::read_wirepack(
                                         p.first, wirepack::Binable::S<std::string>::bin_reader_t),
                                     [](const Reader::Read_result::t<std::string>& r) {
                                         // A read that ends without a message becomes the text
                                         // `eof`, which fails the comparison below instead of
                                         // throwing here.
                                         const auto* ok =
                                             std::get_if<Reader::Read_result::Ok<std::string>>(&r);
                                         return ok ? ok->value : std::string("eof");
                                     }));
                             }
                             Deferred::upon(
                                 Deferred::List::all(reads),
                                 [s, seen, text_of](std::vector<std::string> got) {
                                     // Sorting makes the comparison independent of which peer was
                                     // stored first; `all` sorts before `one`.
                                     std::sort(got.begin(), got.end());
                                     check(got == std::vector<std::string>{"all", "one"},
                                           "the other got it");
                                     Breakable_server::close(s, {1});
                                     // The repeated close follows at once, before a callback can
                                     // run. It must neither raise nor alter the cause that is
                                     // reported.
                                     Breakable_server::close(s, {1});
                                     Deferred::upon(Pipe::read(seen), [text_of](const auto& y) {
                                         end_child(
                                             text_of(std::get<Pipe::Ok<R>>(y).value) ==
                                             "(Disconnect 1 typed_tcp.Make.Closed_by_server)");
                                     });
                                 });
                         });
                     });
                 });
             });
         });
     }},
    {"beyond its client limit the server holds clients until one goes",
     [] {
         with_server(
             [](const Server::t& s) {
                 const Pipe::Reader::t<Result> r = Server::listen(s);
                 std::vector<Deferred::t<std::pair<Reader::t, Writer::t>>> peers;
                 // Three peers compete for two places. The third connection still completes on the
                 // peer's side, because the system queues it for the listening socket, so waiting
                 // for all three peers does not hang.
                 for (int i = 0; i < 3; ++i) {
                     peers.push_back(peer(s));
                 }
                 Deferred::upon(
                     Deferred::both(take(r, 2), Deferred::List::all(std::move(peers))),
                     [s, r](const auto& first_and_peers) {
                         expect(first_and_peers.first, {"(Connect 0)", "(Connect 1)"});
                         // The case counts on the peer started first being client 0, since closing
                         // it must give the disconnect of that id.
                         const Writer::t w0 = first_and_peers.second.front().second;
                         // Were the third admitted, it would be by now.
                         Deferred::upon(Clock::after(0.2), [s, r, w0](unit) {
                             // The ids in use are 0 and 1, so a third client would have shown up
                             // as 2.
                             check(!Server::has_client_id(s, {2}), "the third is held");
                             Writer::close(w0);
                             // The order is fixed: the place has to be given up before the held
                             // client can take it, so the disconnect precedes the connect.
                             Deferred::upon(take(r, 2), [](const std::vector<std::string>& got) {
                                 expect(got, {"(Disconnect 0 typed_tcp.Make.Eof_from_client)",
                                              "(Connect 2)"});
                                 end_child(true);
                             });
                         });
                     });
             },
             allow, {.log_disconnects = false, .max_clients = 2});
     }},
    {"a message above the server's limit closes its client",
     [] {
         with_server(
             [](const Server::t& s) {
                 const Pipe::Reader::t<Result> r = Server::listen(s);
                 Deferred::upon(peer(s), [r](const auto& p) {
                     // The 100 characters are well over the limit of 16 set below, so the connect
                     // is followed by a disconnect and no data.
                     say(p.second, std::string(100, 'x'));
                     Deferred::upon(take(r, 2), [](const std::vector<std::string>& got) {
                         check(got[0] == "(Connect 0)", "connected");
                         // Only the head is compared, so the text of the wrapped reading error may
                         // vary.
                         end_child(got[1].starts_with(
                             "(Disconnect 0(typed_tcp.Make.Exception_while_reading"));
                     });
                 });
             },
             allow, {.log_disconnects = false, .max_message_len = 16});
     }},
    {"an authorisation that raises closes the connection, and the server goes on",
     [] {
         auto n = std::make_shared<int>(0);
         with_server(
             [](const Server::t& s) {
                 auto failures = std::make_shared<int>(0);
                 auto listening = std::make_shared<std::optional<Pipe::Reader::t<Result>>>();
                 // `listen` is called under this monitor so that the exception thrown by the
                 // authorisation arrives at its handler, where it is counted.
                 Monitor::handle_errors(
                     [s, listening] {
                         *listening = Server::listen(s);
                         return Deferred::unit_();
                     },
                     [failures](const std::exception_ptr&) { ++*failures; });
                 // The reader was handed out through the optional. This needs the monitored
                 // function to have run by the time `handle_errors` returns, or the optional would
                 // still be empty.
                 const Pipe::Reader::t<Result> r = **listening;
                 Deferred::upon(peer(s), [s, r, failures](const auto& p) {
                     // The server sends nothing here, so the read can finish only when the
                     // connection ends.
                     Deferred::upon(Reader::read_char(p.first), [s, r, failures](const auto& c) {
                         check(std::holds_alternative<Reader::Read_result::Eof>(c), "closed");
                         // Exactly one error: the failed authorisation is reported once and not
                         // again when its connection is closed.
                         check(*failures == 1, "to the monitor");
                         // The second peer is authorised normally and becomes client 0, which
                         // shows both that the server still accepts and that the failed peer took
                         // no id.
                         Deferred::upon(peer(s), [](const auto&) {});
                         Deferred::upon(take(r, 1), [](const std::vector<std::string>& got) {
                             expect(got, {"(Connect 0)"});
                             end_child(true);
                         });
                     });
                 });
             },
             [n](const Inet_addr&, int64_t) -> Deferred::t<Auth::t> {
                 // The first request throws from the call itself, before there is a deferred that
                 // could carry the failure.
                 if ((*n)++ == 0) {
                     throw parenlib::Failure("auth");
                 }
                 return Deferred::return_<Auth::t>(Auth::Allow{});
             });
     }},
};

// A text in, and the machine form of what it reads as (empty: the reader refuses it).
struct result_form_case {
    const char* input;
    const char* read_back;
};

// What `listen` reports reads back from its S-expression, constructor names also in lower case;
// a constructor with a wrong number of arguments is refused with the type's location.
TEST(TypedTcp, ReadResultForms) {
    // The last two rows are refused for different reasons: one lacks its argument, and the other
    // names no constructor.
    const std::vector<result_form_case> table = {
        {"(Connect 3)", "(Connect 3)"},
        {"(connect 3)", "(Connect 3)"},
        {"(Disconnect 2 (closed by peer))", "(Disconnect 2(closed by peer))"},
        {"(denied_access \"no room\")", "(Denied_access\"no room\")"},
        {"(Data 1 hello)", "(Data 1 hello)"},
        {"(Connect)", ""},
        {"(Connected 3)", ""},
    };
    for (const result_form_case& c : table) {
        SCOPED_TRACE(c.input);
        const parenlib::Sexp::t input = parenlib::Sexp::of_string(c.input);
        if (*c.read_back != '\0') {
            EXPECT_EQ(text(Server::Server_read_result::t_of_sexp(input)), c.read_back);
            continue;
        }
        // The reader has to throw. Coming back from it is recorded as a failure, with the text
        // that was accepted.
        try {
            Server::Server_read_result::t_of_sexp(input);
            ADD_FAILURE() << "read " << c.input;
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            // The error must hold the node that was read, not merely an equal one.
            EXPECT_TRUE(e.sexp().same_node(input));
            // `rfind` with position 0 can match only at the start, so the inner failure has to
            // begin with the type's location.
            EXPECT_EQ(Versioned_typed_tcp::test::raised([&] {
                          std::rethrow_exception(e.inner());
                      }).rfind("(Failure\"typed_tcp.Make.Server_read_result.t_of_sexp: ", 0),
                      0U);
        }
    }
}

TEST(TypedTcp, OverLoopback) {
    test::expect_child_cases(cases);
}

// A server's options, and the listen queue it should get where the system grants as much.
struct queue_case {
    const char* name;
    Server::create_options options;
    int64_t queue;
};

// A burst of as many clients as the server holds fits its listen queue, unless the owner
// asks for another.
TEST(TypedTcp, ListenQueueFitsTheClientLimit) {
    // Without a backlog the queue follows the client limit, 500 by default and 40 in the second
    // row. The third row keeps the default limit, and its backlog of 7 takes precedence.
    const std::vector<queue_case> table = {
        {"the default limit", {}, 500},
        {"a limit of 40", {.max_clients = 40}, 40},
        {"a backlog asked for", {.backlog = 7}, 7},
    };
    std::vector<test::Child_case> queue_cases;
    for (const queue_case& c : table) {
        // `c` is copied into the closures, because the cases run after the loop has ended.
        queue_cases.push_back({c.name, [c] {
                                   with_server(
                                       [c](const Server::t& s) {
                                           // The system caps the queue. Where it grants 128, the
                                           // rows expect 128, 40 and 7.
                                           end_child(
                                               test::listen_queue(s->socket.fd) ==
                                               std::min(c.queue, test::system_listen_queue()));
                                       },
                                       allow, c.options);
                               }});
    }
    test::expect_child_cases(queue_cases);
}

}  // namespace
}  // namespace nimbic::Typed_tcp
