/*
 * Drives servers and clients of the versioned TCP layer over loopback and checks the messages each
 * side reports. The rows of `cases` share a few helpers: with_server binds a server, client_of
 * makes a client for it or the raw_ functions write hand-made bytes, and take or take_client
 * gathers the first n messages as strings. Work runs in callbacks on deferred values, so a row is
 * a chain: subscribe, act, wait for the gathered list, compare it, then call end_child. Rows
 * subscribe before they act, so that no wanted message precedes the subscription. Rows that test
 * waiting times call fake_clock before anything else and then jump ahead with skip.
 */
#include "concurrency/extra/typed/versioned_typed_tcp.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/typed/test/allocated_bytes.hpp"
#include "concurrency/extra/typed/test/versioned_typed_tcp_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Versioned_typed_tcp {
namespace {

namespace Hello = detail::Hello;
namespace Message_header = detail::Message_header;
using nimbic::test::check;
using nimbic::test::end_child;
using nimbic::test::eventually;
using test::expect;

// Names are their text; "bad" cannot be a name.
struct Text_name {
    using t = std::string;
    static t of_string(const std::string& s) {
        // The throw stands in for a name type that rejects its input. A peer that says hello as
        // "bad" gets this far, and the server must turn the exception into a Protocol_error
        // message and carry on.
        if (s == "bad") {
            throw parenlib::Failure("no such name");
        }
        return s;
    }
    static std::string to_string(const t& s) { return s; }
};

// Version K of a text message; a received text tells the version it came in.
template <int K>
struct V {
    std::string text;
};
template <int K>
constexpr auto describe(parenlib::tag<V<K>>) {
    return parenlib::record<V<K>>("test.V.t", parenlib::field("text", &V<K>::text));
}
// Marshals per version, to count them.
int64_t marshals[6] = {};
template <int K>
struct Conv_of {
    // Runs on the receiving side. The version goes into the text, so "hi" read as version 5
    // arrives as "v5:hi" and a test can see which version was agreed. "junk" throws to imitate a
    // body that parses as V<K> but has no meaning as a datum.
    static std::optional<std::string> datum_of_version(const V<K>& v) {
        if (v.text == "junk") {
            throw parenlib::Failure("undecodable");
        }
        return "v" + std::to_string(K) + ":" + v.text;
    }
    static std::optional<V<K>> version_of_datum(const std::string& d) {
        // Counted before the refusals below, so a conversion that ends in nullopt counts too.
        // Tests must therefore compare against a snapshot taken just before the send, not against
        // absolute numbers. K runs from 1 to 5, which is why the array has six slots.
        ++marshals[K];
        // nullopt means that this version cannot express the datum. "inexpressible" fails for
        // every K, while "old only" passes up to K = 3 and fails for 4 and 5. A broadcast to
        // members at versions 3 and 4 can so be made to succeed for one group alone.
        if (d == "inexpressible" || (d == "old only" && K > 3)) {
            return std::nullopt;
        }
        return V<K>{d};
    }
};

// Versions 1 to `newest`.
Datumable::t<std::string> up_to(int newest) {
    using namespace Version_list;
    // Each list length has its own function template, so the run-time number has to be mapped to
    // one by hand. Only 3, 4 and 5 are used here; another number throws instead of giving a list
    // of the wrong length.
    switch (newest) {
    case 3:
        return Three_versions<std::string, V<1>, V<2>, V<3>, Conv_of<1>, Conv_of<2>, Conv_of<3>>(
            {1, 1});
    case 4:
        return Four_versions<std::string, V<1>, V<2>, V<3>, V<4>, Conv_of<1>, Conv_of<2>,
                             Conv_of<3>, Conv_of<4>>({1, 1});
    case 5:
        return Five_versions<std::string, V<1>, V<2>, V<3>, V<4>, V<5>, Conv_of<1>, Conv_of<2>,
                             Conv_of<3>, Conv_of<4>, Conv_of<5>>({1, 1});
    default:
        throw parenlib::Invalid_argument("up_to");
    }
}

// A mode of two values; this process runs in `A`.
struct Two_modes {
    enum class t { A, B };
    friend constexpr auto describe(parenlib::tag<t>) {
        return parenlib::enumeration<t>("test.Two_modes.t", "A", "B");
    }
    // A hello that carries B differs from this value, which is how the refusal case gets its
    // Wrong_mode message.
    static t current() { return t::A; }
    static bool equal(t a, t b) { return a == b; }
};

// Send lists the versions this end can write and Recv those it can read, so the two directions are
// agreed independently. With the ends below, the client writes up to 5 and the server reads up to
// 5, giving 5; the server writes up to 4 and the client reads up to 3, giving 3.
struct Protocol {
    Datumable::t<std::string> Send;
    Datumable::t<std::string> Recv;
    using Remote_name = Text_name;
    using Local_name = Text_name;
    using Mode = Two_modes;
};
using M = Make<Protocol>;
using Server = M::Server;
using Client = M::Client;

// The two ends of one test: the server offers send 4 and receive 6 (as 5, the most a list
// holds), the client send 5 and receive 3.
M& server_side() {
    // Built on the first call and kept until the process ends, so the reference stays valid for
    // callbacks that run long after the caller has returned. The other sides are made the same
    // way.
    static M m(Protocol{up_to(4), up_to(5)});
    return m;
}
M& client_side() {
    static M m(Protocol{up_to(5), up_to(3)});
    return m;
}

std::string text(const parenlib::Sexp::t& s) {
    // The machine form puts a value on one line with as few spaces as possible. Expected strings
    // must follow it exactly: "(Control(Connect server))" has no space before the inner
    // parenthesis.
    return parenlib::Sexp::to_string_mach(s);
}
template <typename Control>
std::string text_of_control(const Control& c) {
    return text(parenlib::sexp_of(c));
}

// The server's table of connections.
const auto& connections(const Server::t& s) {
    // Reaches into the server's internals, because the table is the direct way to see whether a
    // member has been dropped, which no message may have told yet.
    return detail::access::connections(s);
}

// Runs `f` with a listening server on a port the system chooses.
void with_server(std::function<void(const Server::t&)> f, Server::create_options o = {}) {
    // Binding finishes later, so `f` is copied into the callback and must hold by value or shared
    // pointer whatever it needs. The result is checked before ok_value takes the server out of it.
    Deferred::upon(Server::create(server_side(), 0, "server", std::move(o)),
                   [f](const plinth::Result::t<Server::t, std::exception_ptr>& s) {
                       check(s.is_ok(), "bound");
                       f(s.ok_value());
                   });
}

// The server's messages as text, one per line, until `n` have come.
Deferred::t<std::vector<std::string>>
take(const Nimbic_stream::t<Server_msg::t<std::string, std::string>>& s, size_t n) {
    // The callback goes on running after this function has returned, so the list is shared rather
    // than local. Messages past the n-th are still appended to it, but the caller was handed a
    // copy made at the n-th and does not see them.
    auto out = std::make_shared<std::vector<std::string>>();
    auto done = Ivar::create<std::vector<std::string>>();
    Nimbic_stream::iter(s, [out, done, n](const Server_msg::t<std::string, std::string>& m) {
        // Control messages print as their s-expression, such as "(Connect alice)". Data is cut
        // down to its text with "data " in front, such as "data v5:hi", so that the other parts of
        // the message do not enter the comparison.
        if (const auto* c = std::get_if<Server_msg::Control_<std::string>>(&m)) {
            out->push_back(text_of_control(c->control));
        } else {
            out->push_back("data " +
                           std::get<Server_msg::Data<std::string, std::string>>(m).data.data);
        }
        // Equality, not "at least": the deferred is filled at the n-th message and later ones
        // leave it alone. If fewer than n messages come, it is never filled and the waiting case
        // does not go on, so n must match what the case really causes.
        if (out->size() == n) {
            Ivar::fill_if_empty(done, *out);
        }
    });
    return Ivar::read(done);
}

// A third end whose receiving versions start at 6: it shares no version with the server.
M& late_side() {
    static M m(
        Protocol{up_to(5), Version_list::One_version<std::string, V<5>, Conv_of<5>>({6, 6})});
    return m;
}
// A client end that receives up to version 5, so the server sends it version 4.
M& newer_side() {
    static M m(Protocol{up_to(5), up_to(5)});
    return m;
}

// The scheduler's clock runs ahead of the real one by `skipped` seconds.
double& skipped() {
    static double s = 0;
    return s;
}
void fake_clock() {
    // The lambda reads skipped() each time it is asked for the time, so a later skip takes effect
    // without setting the clock again. Rows call this before with_server, so that deadlines of the
    // server and clients are reckoned on the same clock.
    Wall_clock::set([] { return plinth::Time::now() + skipped(); });
}
// Moves the clock ahead, then runs `f` once the scheduler has seen the new time.
void skip(double seconds, std::function<void()> f) {
    // The offset only grows, so time never runs backwards through a skip. The short timer hands
    // control back to the scheduler, and `f` runs in a later cycle instead of directly under the
    // caller.
    skipped() += seconds;
    Deferred::upon(Clock::after(0.01), [f](unit) { f(); });
}

Tcp::Where_to_connect::t<Socket::Address::Inet::t> to_port(int64_t port) {
    return Tcp::to_host_and_port("127.0.0.1", port);
}

// A peer that writes bytes of its own making.
void raw_hello(const Writer::t& w, const std::string& name, Two_modes::t mode = Two_modes::t::A) {
    // The two fives offer version 5 in both directions, so the server reads this peer's bodies as
    // V<5>. Nothing here waits for the server's own hello, which lets a case send headers and
    // bodies straight after it.
    Writer::write_wirepack(w, Hello::Bin_io<Two_modes>::bin_writer_t,
                           Hello::t<Two_modes>{name, mode, 5, 5, ""});
}
// The length is written as given and is not compared with any body. Cases rely on this to announce
// 0, a negative number, or more bytes than they will send.
void raw_header(const Writer::t& w, int64_t body_length) {
    Writer::write_wirepack(w, Message_header::Bin_io::bin_writer_t,
                           Message_header::t{1.0, body_length});
}
// A valid body of version 5, which the server reads from a peer offering 5.
void raw_body(const Writer::t& w, const std::string& t) {
    // Gives the bare body without a length in front, since the message header already carries it.
    // The caller must announce the right size: a short text takes one length byte plus its
    // characters, so "junk" needs raw_header(w, 5) and "ok" needs raw_header(w, 3).
    const wirepack::Common::buf b =
        wirepack::Utils::bin_dump(wirepack::Binable::S<V<5>>::bin_writer_t, V<5>{t});
    Writer::write(w, parenlib::Bigstring::sub_string(b, 0, b.length()));
}

// The next `n` messages of a client, as text.
Deferred::t<std::vector<std::string>>
take_client(const Nimbic_stream::t<Client_msg::t<std::string, std::string>>& s, size_t n) {
    // Works like take, but prints each message whole, data included. Data therefore comes with its
    // surrounding fields, and cases look for a part such as "(data v3:yo)" instead of comparing
    // the full string.
    auto out = std::make_shared<std::vector<std::string>>();
    auto done = Ivar::create<std::vector<std::string>>();
    Nimbic_stream::iter(s, [out, done, n](const Client_msg::t<std::string, std::string>& m) {
        out->push_back(text(parenlib::sexp_of(m)));
        if (out->size() == n) {
            Ivar::fill_if_empty(done, *out);
        }
    });
    return Ivar::read(done);
}

// `expected` is the name the server has to give in its hello; the default is the one with_server
// uses. Creating the client does not connect it: the attempt begins with the first Client::connect
// or Client::send, so a caller can still subscribe with Client::listen and miss nothing.
Deferred::t<Client::t> client_of(M& side, const Server::t& s, const std::string& my_name,
                                 const std::string& expected = "server",
                                 Client::create_options o = {}) {
    return Client::create(side, "127.0.0.1", Server::port(s), expected, my_name, std::move(o));
}

// Whether `f` refused the client limit.
template <typename F>
bool raised_invalid(F f) {
    // True only for this exception with this exact text. No exception, or another message, gives
    // false, and an exception of another type passes through to the caller.
    try {
        f();
    } catch (const parenlib::Invalid_argument& e) {
        return e.message() == "max_clients must be between 1 and 10,000";
    }
    return false;
}

// Three members a1, a2, a3 get one broadcast through a logger that, told about a member,
// closes it or (`close_all`) all three; `logged` members are logged, `left` stay.
std::function<void()> broadcast_with_a_closing_logger(bool close_all, size_t logged, size_t left) {
    return [close_all, logged, left] {
        // The logger is part of the options that create the server, yet it has to close members of
        // that same server. The empty shared slot breaks the circle: the logger captures it now
        // and the with_server callback fills it before a client exists that could be sent
        // anything.
        auto server = std::make_shared<Server::t>();
        auto told = std::make_shared<std::vector<std::string>>();
        Server::create_options o;
        o.log = [server, told, close_all](const auto& event, const std::string& name,
                                          plinth::Time::t) {
            // The logger hears of other events as well; only sends are of interest, because they
            // come from within the broadcast loop.
            if (!std::holds_alternative<Log::Send<std::string>>(event)) {
                return;
            }
            told->push_back(name);
            for (const char* n : {"a1", "a2", "a3"}) {
                // `name` is a std::string, so this compares text and not pointers. Closing here
                // changes the table of members while send_to_all is still going through it, which
                // is the point of the test. With close_all, the first member's event closes all
                // three, so the other two are skipped and `told` ends with one name; without it,
                // each closes itself and all three are told.
                if (close_all || n == name) {
                    Server::close(*server, n);
                }
            }
        };
        with_server(
            [server, told, logged, left](const Server::t& s) {
                *server = s;
                // Three Connect messages mean that all three members are in the table, so the
                // broadcast below meets every one.
                auto seen = take(Server::listen(s), 3);
                auto clients = std::make_shared<std::vector<Client::t>>();
                for (const char* name : {"a1", "a2", "a3"}) {
                    Deferred::upon(client_of(client_side(), s, name),
                                   [clients](const Client::t& c) {
                                       clients->push_back(c);
                                       Client::connect(c);
                                   });
                }
                Deferred::upon(seen, [s, told, logged, left,
                                      clients](const std::vector<std::string>&) {
                    Deferred::upon(Server::send_to_all(s, "all"), [s, told, logged,
                                                                   left](Send_to_all_result::t r) {
                        // The result stays Sent even when closed members were skipped: a member
                        // that has gone does not count as a failed send.
                        check(r == Send_to_all_result::t::Sent, "sent");
                        check(told->size() == logged, "logged once per member written");
                        check(connections(s).by_name.size() == left,
                              "the closed members left the table");
                        end_child(true);
                    });
                });
            },
            std::move(o));
    };
}

const std::vector<nimbic::test::Child_case> cases = {
    {"versions are agreed crosswise and messages go both ways",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 2);
             Deferred::upon(client_of(client_side(), s, "alice"), [s, seen](const Client::t& c) {
                 // Three messages are wanted: Connecting, Connect, and the server's reply. The
                 // send that follows also starts the connection, so the subscription has to be in
                 // place first.
                 auto client_seen = take_client(Client::listen(c), 3);
                 Deferred::upon(Client::send(c, "hi"), [s, seen,
                                                        client_seen](const Send_result::t& r) {
                     check(std::holds_alternative<Send_result::Sent>(r), "sent");
                     Deferred::upon(seen, [s, client_seen](const std::vector<std::string>& got) {
                         // The client sends in 5, the server in 3.
                         expect(got, {"(Connect alice)", "data v5:hi"});
                         // Sent only after the server has reported both the connection and the
                         // data, so "alice" is certainly a known name by then.
                         Server::send_ignore_errors(s, "alice", "yo");
                         Deferred::upon(client_seen, [](const std::vector<std::string>& got2) {
                             check(got2[0] == "(Control Connecting)", "connecting");
                             check(got2[1] == "(Control(Connect server))", "connect");
                             end_child(got2[2].find("(data v3:yo)") != std::string::npos);
                         });
                     });
                 });
             });
         });
     }},
    {"a missing version function: the client cannot agree, the server can and sees it go",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 3);
             // The server can write up to version 4, while this client's reading list holds
             // nothing below 6. The server settles on 4, which it has, and files the connection;
             // the client finds no function for 4 and gives up. That is why one side reports an
             // error and the other an ordinary Connect and Disconnect.
             Deferred::upon(client_of(late_side(), s, "late"), [s, seen](const Client::t& c) {
                 auto client_seen = take_client(Client::listen(c), 2);
                 Deferred::upon(Client::send(c, "x"), [s, c, seen,
                                                       client_seen](const Send_result::t& r) {
                     check(std::holds_alternative<Send_result::Dropped>(r), "dropped");
                     Deferred::upon(client_seen, [s, c, seen](const std::vector<std::string>& got) {
                         expect(got, {"(Control Connecting)",
                                      "(Control(Disconnect server(Failure\"cannot negotiate a "
                                      "common version\")))"});
                         check(Client::state(c) == M::State::Disconnected, "disconnected");
                         check(Client::last_connect_error(c).has_value(), "an error");
                         // Versions are agreed per side: the server's send version is its own
                         // newest, which it has, so it filed the connection until the client left.
                         Deferred::upon(
                             eventually([s] { return s->free_connections == s->max_clients; },
                                        "the server closed its end"),
                             [s, seen](unit) {
                                 // A normal client now gets in, which shows that the failed one
                                 // left the server working. Its Connect as the third message also
                                 // shows that nothing else was reported in between.
                                 Deferred::upon(client_of(client_side(), s, "bob"),
                                                [](const Client::t& b) { Client::connect(b); });
                                 Deferred::upon(seen, [](const std::vector<std::string>& got2) {
                                     expect(got2, {"(Connect late)",
                                                   "(Disconnect late versioned_typed_tcp.Make.Eof)",
                                                   "(Connect bob)"});
                                     end_child(true);
                                 });
                             });
                     });
                 });
             });
         });
     }},
    {"a peer that ends during the hello, or never sends one in 10 s, is closed unreported",
     [] {
         fake_clock();
         with_server([](const Server::t& s) {
             // One message is enough to prove silence: had either of the two bad peers been
             // reported, that report would come first and "(Connect bob)" would not be the one in
             // the list.
             auto seen = take(Server::listen(s), 1);
             Deferred::upon(Tcp::connect(to_port(Server::port(s))), [s, seen](const auto& rw) {
                 // Ends the stream before a single byte of hello, which is the first of the two
                 // ways to fail. The second peer below stays open and merely says nothing.
                 Writer::close(rw.second);
                 Deferred::upon(Tcp::connect(to_port(Server::port(s))), [s, seen](const auto& rw2) {
                     const Reader::t r = rw2.first;
                     // The server's hello, then nothing until its 10 s are up.
                     Deferred::upon(
                         Reader::read_wirepack(r, Hello::Bin_io<Two_modes>::bin_reader_t),
                         [s, r, seen](const auto&) {
                             // 10.5 is just past the 10 s a peer has for its hello. Reading the
                             // server's hello first ensures that the connection has been accepted
                             // and is being waited on before the clock jumps.
                             skip(10.5, [s, r, seen] {
                                 // End of input on the peer's side is the evidence that the server
                                 // closed the connection, since no message tells of it.
                                 Deferred::upon(Reader::read_char(r), [s, seen](const auto& c) {
                                     check(std::holds_alternative<Reader::Read_result::Eof>(c),
                                           "closed after 10 s");
                                     Deferred::upon(client_of(client_side(), s, "bob"),
                                                    [](const Client::t& b) { Client::connect(b); });
                                     Deferred::upon(seen, [](const std::vector<std::string>& got) {
                                         expect(got, {"(Connect bob)"});
                                         end_child(true);
                                     });
                                 });
                             });
                         });
                 });
             });
         });
     }},
    {"refusals: another mode, a taken name, a name that cannot be made, an address",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 4);
             const int64_t port = Server::port(s);
             Deferred::upon(client_of(client_side(), s, "alice"), [s, port,
                                                                   seen](const Client::t& a) {
                 // alice has to be fully connected before the raw peers start. Otherwise the
                 // second "alice" could come first and the duplicate would be the real client.
                 Deferred::upon(Client::connect(a), [a, port, seen](unit) {
                     for (auto [name, mode] :
                          {std::pair{"carol", Two_modes::t::B}, std::pair{"alice", Two_modes::t::A},
                           std::pair{"bad", Two_modes::t::A}}) {
                         std::string n = name;
                         Two_modes::t m = mode;
                         Deferred::upon(Tcp::connect(to_port(port)),
                                        [n, m](const auto& rw) { raw_hello(rw.second, n, m); });
                     }
                     Deferred::upon(seen, [](const std::vector<std::string>& got) {
                         // The three refusals travel on separate connections and may be reported
                         // in any order, so they are sorted. The Connect of alice is sure to be
                         // first and is checked apart from them.
                         std::vector<std::string> sorted(got.begin() + 1, got.end());
                         std::sort(sorted.begin(), sorted.end());
                         expect(sorted, {"(Duplicate alice)",
                                         "(Protocol_error\"error constructing name: bad, error: "
                                         "(Failure \\\"no such name\\\")\")",
                                         "(Wrong_mode carol)"});
                         end_child(got[0] == "(Connect alice)");
                     });
                 });
             });
         });
     }},
    {"an unauthorized address is refused before any hello",
     [] {
         with_server(
             [](const Server::t& s) {
                 // The peer sends nothing at all, so the report can only come from its address.
                 // The end of input read afterwards shows that the server closed the connection
                 // without sending a hello of its own.
                 auto seen = take(Server::listen(s), 1);
                 Deferred::upon(Tcp::connect(to_port(Server::port(s))), [seen](const auto& rw) {
                     const Reader::t r = rw.first;
                     Deferred::upon(seen, [r](const std::vector<std::string>& got) {
                         expect(got, {"(Unauthorized 127.0.0.1)"});
                         Deferred::upon(Reader::read_char(r), [](const auto& c) {
                             end_child(std::holds_alternative<Reader::Read_result::Eof>(c));
                         });
                     });
                 });
             },
             {.authorize_client = [](const std::string& ip) { return ip != "127.0.0.1"; }});
     }},
    {"a small limit: almost full, then full, and a slot comes back when a connection closes",
     [] {
         // 0 and 10001 lie just outside both ends of the permitted range. The exception leaves
         // Server::create at once and not through its deferred result, so a plain try block
         // catches it.
         check(raised_invalid(
                   [] { (void)Server::create(server_side(), 0, "s", {.max_clients = 0}); }),
               "0 refused");
         check(raised_invalid(
                   [] { (void)Server::create(server_side(), 0, "s", {.max_clients = 10001}); }),
               "10001 refused");
         with_server(
             [](const Server::t& s) {
                 // Kept in a variable because the same stream is walked twice, and each walk
                 // starts from its beginning.
                 const Nimbic_stream::t<Server_msg::t<std::string, std::string>> messages =
                     Server::listen(s);
                 auto full = take(messages, 2);
                 const int64_t port = Server::port(s);
                 std::vector<Deferred::t<std::pair<Reader::t, Writer::t>>> connects;
                 // These peers send no hello: a slot is taken on accept, not when a peer gives its
                 // name. Half of three is 1.5, so the first accept reports nothing, the second
                 // leaves one slot and gives "(Almost_full 1)", and the third leaves none and
                 // gives Too_many_clients.
                 for (int i = 0; i < 3; ++i) {
                     connects.push_back(Tcp::connect(to_port(port)));
                 }
                 Deferred::upon(
                     Deferred::both(full, Deferred::List::all(std::move(connects))),
                     [s, messages, port](const auto& full_and_held) {
                         Server::invariant(s);
                         expect(full_and_held.first,
                                {"(Almost_full 1)", "(Too_many_clients\"zero free connections\")"});
                         check(s->num_accepts == 3 && s->free_connections == 0, "three accepted");
                         // Holds the readers and writers of all peers in one place, so that the
                         // first can be closed on purpose while the others remain in hand.
                         auto held = std::make_shared<std::vector<std::pair<Reader::t, Writer::t>>>(
                             full_and_held.second);
                         Deferred::upon(Tcp::connect(to_port(port)), [s, messages,
                                                                      held](const auto& fourth) {
                             held->push_back(fourth);
                             Server::invariant(s);
                             // The fourth waits in the listen queue until one of the others
                             // goes.
                             check(s->num_accepts == 3, "the fourth waits");
                             // Asks for three messages because this walk repeats the two already
                             // seen. Only the third is new: it comes when the fourth peer is
                             // accepted into the freed slot and the count falls from one back to
                             // zero.
                             auto again = take(messages, 3);
                             // The server sees the end of this peer's input and gives the slot
                             // back. That lets it accept the waiting fourth, so num_accepts goes
                             // from 3 to 4 while free_connections ends at 0 again.
                             Writer::close(held->front().second);
                             // The other peers stay open to the end.
                             Deferred::upon(again, [s, held](const std::vector<std::string>& got2) {
                                 Server::invariant(s);
                                 expect(got2, {"(Almost_full 1)",
                                               "(Too_many_clients\"zero free connections\")",
                                               "(Too_many_clients\"zero free connections\")"});
                                 end_child(s->num_accepts == 4 && s->free_connections == 0);
                             });
                         });
                     });
             },
             {.almost_full_fraction = 0.5, .max_clients = 3});
     }},
    {"send results and one marshal per version group",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 3);
             auto clients = std::make_shared<std::vector<Client::t>>();
             // Two clients that read up to version 3 and one that reads up to 5. The server writes
             // up to 4, so a1 and a2 form a group at version 3 and b1 is alone at version 4.
             for (auto [side, name] :
                  {std::pair{&client_side(), "a1"}, std::pair{&client_side(), "a2"},
                   std::pair{&newer_side(), "b1"}}) {
                 Deferred::upon(client_of(*side, s, name), [clients](const Client::t& c) {
                     clients->push_back(c);
                     Client::connect(c);
                 });
             }
             Deferred::upon(seen, [s, clients](const std::vector<std::string>&) {
                 Deferred::upon(
                     Server::send(s, "nobody", "x"), [s, clients](const Send_result::t& r) {
                         check(std::holds_alternative<Send_result::Dropped>(r), "no such client");
                         Deferred::upon(
                             Server::send(s, "a1", "inexpressible"),
                             [s, clients](const Send_result::t& r2) {
                                 check(std::holds_alternative<Send_result::Dropped>(r2),
                                       "inexpressible");
                                 // Read after the refused send to a1, because that attempt has
                                 // already raised marshals[3]. An earlier snapshot would make the
                                 // next check off by one.
                                 const int64_t v3 = marshals[3], v4 = marshals[4];
                                 Deferred::upon(
                                     Server::send_to_all(s, "all"),
                                     [s, v3, v4, clients](Send_to_all_result::t r3) {
                                         check(r3 == Send_to_all_result::t::Sent, "sent to all");
                                         // Group 3 has two members but its count rises by one, so
                                         // the body was made once and written to both. Marshalling
                                         // per member would give v3 + 2.
                                         check(marshals[3] == v3 + 1 && marshals[4] == v4 + 1,
                                               "one marshal per group");
                                         Deferred::upon(
                                             Server::send_to_all(s, "old only"),
                                             [s](Send_to_all_result::t r4) {
                                                 // Version 3 can express "old only" and version 4
                                                 // cannot, so a1 and a2 get it and b1 does not. The
                                                 // last broadcast fails for both groups and yields
                                                 // Dropped.
                                                 check(r4 == Send_to_all_result::t::Partial_success,
                                                       "partial");
                                                 Deferred::upon(
                                                     Server::send_to_all(s, "inexpressible"),
                                                     [](Send_to_all_result::t r5) {
                                                         end_child(r5 ==
                                                                   Send_to_all_result::t::Dropped);
                                                     });
                                             });
                                     });
                             });
                     });
             });
         });
     }},
    {"hostile peers end only their own connection, once",
     [] {
         with_server([](const Server::t& s) {
             // Twelve is the full tally: five Connects, five Disconnects, one Parse_error and one
             // data message. A second Disconnect for a peer would push an expected message out of
             // the list.
             auto seen = take(Server::listen(s), 12);
             const int64_t port = Server::port(s);
             struct peer {
                 const char* name;
                 std::function<void(const Writer::t&)> act;
             };
             const std::vector<peer> peers = {
                 {"zero", [](const Writer::t& w) { raw_header(w, 0); }},
                 {"negative", [](const Writer::t& w) { raw_header(w, -1); }},
                 {"huge", [](const Writer::t& w) { raw_header(w, int64_t{1} << 40); }},
                 {"cut",
                  [](const Writer::t& w) {
                      // Announces five bytes and delivers two, so the server meets the end of
                      // input in the middle of a body. It has to report the same Eof as for a peer
                      // that leaves between messages.
                      raw_header(w, 5);
                      Writer::write(w, "ab");
                      Writer::close(w);
                  }},
                 {"junk",
                  [](const Writer::t& w) {
                      // A body that cannot be decoded costs only that message. The announced five
                      // bytes have been consumed, so the next header is read from the right place
                      // and "ok" still arrives as "v5:ok" before the Eof.
                      raw_header(w, 5);
                      raw_body(w, "junk");
                      raw_header(w, 3);
                      raw_body(w, "ok");
                      Writer::close(w);
                  }},
             };
             for (const peer& p : peers) {
                 Deferred::upon(Tcp::connect(to_port(port)), [p](const auto& rw) {
                     raw_hello(rw.second, p.name);
                     p.act(rw.second);
                 });
             }
             // A garbage hello, alone: closed without a word.
             Deferred::upon(Tcp::connect(to_port(port)), [](const auto& rw) {
                 Writer::write(rw.second, std::string(8, '\x02') + "xx");
             });
             Deferred::upon(seen, [s](const std::vector<std::string>& got) {
                 // The peers run side by side and their messages mix, so only the sorted list is
                 // stable. The parenthesized messages sort ahead of the one that starts with
                 // "data".
                 std::vector<std::string> sorted = got;
                 std::sort(sorted.begin(), sorted.end());
                 // Starts with a parenthesis and ends with a space, so a peer's name goes directly
                 // in front and the offending length directly behind. The figure for "huge" is 1
                 // << 40, that is 1099511627776.
                 const std::string invalid =
                     "(versioned_typed_tcp.Bigsubstring_allocator_got_invalid_requested_size ";
                 expect(sorted,
                        {"(Connect cut)", "(Connect huge)", "(Connect junk)", "(Connect negative)",
                         "(Connect zero)", "(Disconnect cut versioned_typed_tcp.Make.Eof)",
                         "(Disconnect huge" + invalid + "1099511627776))",
                         "(Disconnect junk versioned_typed_tcp.Make.Eof)",
                         "(Disconnect negative" + invalid + "-1))",
                         "(Disconnect zero" + invalid + "0))",
                         "(Parse_error junk\"(Failure undecodable)\")", "data v5:ok"});
                 // The messages may come before the table is cleared, so this polls instead of
                 // checking once.
                 Deferred::upon(eventually([s] { return connections(s).by_name.empty(); },
                                           "every connection gone"),
                                [](unit) { end_child(true); });
             });
         });
     }},
    {"a body is held only as far as it has arrived",
     [] {
         with_server(
             [](const Server::t& s) {
                 auto seen = take(Server::listen(s), 1);
                 // Taken before the peer connects, so everything the server allocates for this
                 // connection falls within the measured difference.
                 const int64_t before = nimbic::test::allocated_bytes();
                 Deferred::upon(
                     Tcp::connect(to_port(Server::port(s))), [seen, before](const auto& rw) {
                         raw_hello(rw.second, "slow");
                         // 60 MiB is below the 64 MiB limit this server is given, so the length is
                         // accepted and the server goes on to wait for the body. Only three bytes
                         // of it follow.
                         raw_header(rw.second, 60 << 20);
                         Writer::write(rw.second, "abc");
                         Deferred::upon(seen, [rw, before](const std::vector<std::string>& got) {
                             expect(got, {"(Connect slow)"});
                             // The header is read once the hello is: give it a moment.
                             Deferred::upon(Clock::after(0.2), [rw, before](unit) {
                                 // Reserving the announced size at once would add 60 MiB. The
                                 // bound of 8 MiB leaves room for ordinary buffers and still tells
                                 // the two apart. `rw` is captured so that the peer's ends are
                                 // still held at this point.
                                 end_child(nimbic::test::allocated_bytes() - before < (8 << 20));
                             });
                         });
                     });
             },
             {.max_message_len = 64 << 20});
     }},
    {"the frame limit is the server's: a larger body ends the connection",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 2);
             Deferred::upon(Tcp::connect(to_port(Server::port(s))), [seen](const auto& rw) {
                 raw_hello(rw.second, "big");
                 // 2 << 20 is 2097152, the number in the expected message. No body follows: the
                 // announced length alone ends the connection. The options here are the defaults,
                 // so this size must stay above the default limit for the case to hold.
                 raw_header(rw.second, 2 << 20);
                 Deferred::upon(seen, [rw](const std::vector<std::string>& got) {
                     expect(got, {"(Connect big)",
                                  "(Disconnect big(versioned_typed_tcp.Bigsubstring_allocator_got_"
                                  "invalid_requested_size 2097152))"});
                     end_child(true);
                 });
             });
         });
     }},
    {"sends made while connecting leave in order, before a later one",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 5);
             Deferred::upon(client_of(client_side(), s, "alice"), [seen](const Client::t& c) {
                 // The first send starts the attempt and all three wait for it. Their order must
                 // survive the wait, and "4", sent once connect has finished, must not overtake
                 // them.
                 for (const char* m : {"1", "2", "3"}) {
                     Client::send_ignore_errors(c, m);
                 }
                 check(Client::state(c) == M::State::Disconnected, "until the gate opens");
                 Deferred::upon(Client::connect(c), [c, seen](unit) {
                     Client::send_ignore_errors(c, "4");
                     Deferred::upon(seen, [c](const std::vector<std::string>& got) {
                         expect(got, {"(Connect alice)", "data v5:1", "data v5:2", "data v5:3",
                                      "data v5:4"});
                         end_child(!Client::last_connect_error(c).has_value());
                     });
                 });
             });
         });
     }},
    {"a server of another name: queued sends are dropped and the next attempt waits 4 s",
     [] {
         fake_clock();
         with_server([](const Server::t& s) {
             Server::listen(s);
             // "Server" differs from the real "server" only in its first letter, so the case also
             // shows that names are compared with regard to case.
             Deferred::upon(client_of(client_side(), s, "alice", "Server"), [](const Client::t& c) {
                 // The third message is the Connecting of a second attempt. Only one send is made,
                 // so that attempt comes from the client itself once its wait is over.
                 auto seen = take_client(Client::listen(c), 3);
                 // The wait starts with the attempt, no earlier than now.
                 const plinth::Time::t sent = Scheduler::cycle_start(Scheduler::t_());
                 Deferred::upon(Client::send(c, "x"), [c, seen, sent](const Send_result::t& r) {
                     check(std::holds_alternative<Send_result::Dropped>(r), "dropped");
                     check(Client::last_connect_error(c).has_value(), "an error");
                     // Nothing before the 4 s are up, then the next attempt. The scheduler's
                     // clock tells whether they could be up yet on a starved machine.
                     Deferred::upon(Clock::after(0.5), [seen, sent](unit) {
                         check(Scheduler::cycle_start(Scheduler::t_()) >= sent + 4.0 ||
                                   !Deferred::is_determined(seen),
                               "waiting");
                         // The 0.5 s already waited plus these 4 s reach beyond the 4 s between
                         // attempts, however quickly the first one failed.
                         skip(4, [seen] {
                             Deferred::upon(seen, [](const std::vector<std::string>& got) {
                                 expect(got,
                                        {"(Control Connecting)",
                                         "(Control(Disconnect Server(versioned_typed_tcp.Make."
                                         "Client.Hello_name_is_not_expected_remote_name server "
                                         "Server)))",
                                         "(Control Connecting)"});
                                 end_child(true);
                             });
                         });
                     });
                 });
             });
         });
     }},
    {"without the name check any server name is accepted",
     [] {
         with_server([](const Server::t& s) {
             Server::listen(s);
             Deferred::upon(
                 client_of(client_side(), s, "alice", "Server", {.check_remote_name = false}),
                 [](const Client::t& c) {
                     auto seen = take_client(Client::listen(c), 2);
                     Client::connect(c);
                     Deferred::upon(seen, [](const std::vector<std::string>& got) {
                         // Connect carries the name the server gave, not the "Server" that was
                         // asked for. A caller that turns the check off learns from this message
                         // whom it has reached.
                         expect(got, {"(Control Connecting)", "(Control(Connect server))"});
                         end_child(true);
                     });
                 });
         });
     }},
    {"close_connection while disconnected, connecting and connected",
     [] {
         fake_clock();
         with_server([](const Server::t& s) {
             Server::listen(s);
             Deferred::upon(client_of(client_side(), s, "alice"), [](const Client::t& c) {
                 // With no connection this changes nothing: the state stays Disconnected, and the
                 // send further down can still start an attempt.
                 Client::close_connection(c);
                 check(Client::state(c) == M::State::Disconnected, "nothing to close");
                 // Both subscriptions are made before the send, so each sees Connecting as its
                 // first message. One is the signal to act while the attempt is under way; the
                 // other also collects what the closing causes.
                 auto connecting = take_client(Client::listen(c), 1);
                 auto seen = take_client(Client::listen(c), 2);
                 Client::send_ignore_errors(c, "x");
                 Deferred::upon(connecting, [c, seen](const std::vector<std::string>&) {
                     check(Client::state(c) == M::State::Connecting, "connecting");
                     Client::close_connection(c);
                     Deferred::upon(seen, [c](const std::vector<std::string>& got) {
                         expect(got, {"(Control Connecting)",
                                      "(Control(Disconnect server "
                                      "versioned_typed_tcp.Make.Client.Disconnected))"});
                         // The series goes on once the gate opens again.
                         skip(4.5, [c] {
                             Deferred::upon(Client::connect(c), [c](unit) {
                                 // Listening starts anew here, so the Connecting and Connect
                                 // messages of this second attempt are already past and the first
                                 // one seen is the Disconnect. Its reason differs from the one
                                 // above because an established connection was killed.
                                 auto closed = take_client(Client::listen(c), 1);
                                 Client::close_connection(c);
                                 Deferred::upon(closed, [c](const std::vector<std::string>& got) {
                                     expect(got, {"(Control(Disconnect server(Failure\"connection "
                                                  "was killed\")))"});
                                     Deferred::upon(eventually(
                                                        [c] {
                                                            // Polled because the Disconnect message may be
                                                            // delivered before the state has changed.
                                                            return Client::state(c) ==
                                                                   M::State::Disconnected;
                                                        },
                                                        "disconnected"),
                                                    [](unit) { end_child(true); });
                                 });
                             });
                         });
                     });
                 });
             });
         });
     }},
    {"a broadcast logger that closes the member it is told about: all written and logged",
     broadcast_with_a_closing_logger(false, 3, 0)},
    {"a broadcast logger that closes every member: the later ones are skipped",
     broadcast_with_a_closing_logger(true, 1, 0)},
    {"a server that ends the stream: two disconnects, and a broadcast skips the broken member",
     [] {
         with_server([](const Server::t& s) {
             auto seen = take(Server::listen(s), 2);
             auto clients = std::make_shared<std::vector<Client::t>>();
             for (const char* name : {"a1", "a2"}) {
                 Deferred::upon(client_of(client_side(), s, name), [clients](const Client::t& c) {
                     clients->push_back(c);
                     Client::connect(c);
                 });
             }
             Deferred::upon(seen, [s, clients](const std::vector<std::string>&) {
                 const Client::t& a1 = (*clients)[0];
                 const Client::t& a2 = (*clients)[1];
                 const std::string broken = a1 == (*clients)[0] ? "a1" : "a2";
                 // Both clients are connected by now, so these lists hold only what the broadcast
                 // and the broken writer cause: two Disconnects on one side, one data message on
                 // the other.
                 auto a1_seen = take_client(Client::listen(a1), 2);
                 auto a2_seen = take_client(Client::listen(a2), 1);
                 // The first member's writer is closed under the server: its write raises.
                 Deferred::upon(Writer::close(connections(s).find(broken)->writer), [s, a1_seen,
                                                                                     a2_seen](
                                                                                        unit) {
                     Deferred::upon(Server::send_to_all(s, "all"), [s, a1_seen, a2_seen](
                                                                       Send_to_all_result::t r) {
                         // The failed write neither escapes from send_to_all nor lowers its
                         // result. The server drops that member and goes on, which leaves one
                         // entry in the table.
                         check(r == Send_to_all_result::t::Sent, "sent");
                         check(connections(s).by_name.size() == 1, "the broken member killed");
                         Deferred::upon(a2_seen, [](const auto& got) {
                             check(got[0].find("v3:all") != std::string::npos,
                                   "the other member got it");
                         });
                         Deferred::upon(a1_seen, [](const auto& got) {
                             expect(got, {"(Control(Disconnect server(Failure\"connection "
                                          "was killed\")))",
                                          "(Control(Disconnect server "
                                          "versioned_typed_tcp.Make.Eof))"});
                             end_child(true);
                         });
                     });
                 });
             });
         });
     }},
};

// The single gtest entry for the whole table, so a new case needs only a row in `cases` whose
// function ends by calling end_child.
TEST(VersionedTypedTcp, OverLoopback) {
    nimbic::test::expect_child_cases(cases);
}

}  // namespace
}  // namespace nimbic::Versioned_typed_tcp
