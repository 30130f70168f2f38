/*
 * Runs a server and a client that offer different version lists over loopback and checks which
 * version each direction settles on. Both ends share one protocol type and differ only in the
 * version lists their instances carry. Decoding puts the version number in front of the text, so a
 * received "v5:hi" shows how the message travelled. The case is a chain of callbacks: listen,
 * connect, send to the server, answer the client, then compare what each side collected.
 */
#include "concurrency/extra/versioned_typed_tcp.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/clock.hpp"
#include "concurrency/kernel/scheduler.hpp"
#include "concurrency/unix/test/child_cases.hpp"

namespace nimbic::Versioned_typed_tcp {
namespace {

using test::check;
using test::end_child;

// Names are their text; "bad" cannot be a name.
struct Text_name {
    using t = std::string;
    // A name is rejected by throwing; otherwise the text passes through unchanged, so "alice"
    // prints as itself in the expected messages.
    static t of_string(const std::string& s) {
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
// Describes the record once for every K, which lets received messages be turned into the text that
// the checks compare.
template <int K>
constexpr auto describe(parenlib::tag<V<K>>) {
    return parenlib::record<V<K>>("test.V.t", parenlib::field("text", &V<K>::text));
}
// Converts between the plain text an application sees and version K. Only decoding adds the
// prefix: "hi" is sent as V<5>{"hi"} and read back as "v5:hi". An empty result means that the text
// has no form in that version, while a throw means that the received value could not be decoded.
template <int K>
struct C {
    static std::optional<std::string> datum_of_version(const V<K>& v) {
        if (v.text == "junk") {
            throw parenlib::Failure("undecodable");
        }
        return "v" + std::to_string(K) + ":" + v.text;
    }
    static std::optional<V<K>> version_of_datum(const std::string& d) {
        if (d == "inexpressible") {
            return std::nullopt;
        }
        return V<K>{d};
    }
};

// Versions 1 to `newest`.
Datumable::t<std::string> up_to(int newest) {
    using namespace Version_list;
    // The versions are template arguments, so each length needs its own spelled-out list; the
    // common return type hides which one was chosen. A number outside 3 to 5 throws.
    switch (newest) {
    case 3:
        return Three_versions<std::string, V<1>, V<2>, V<3>, C<1>, C<2>, C<3>>({1, 1});
    case 4:
        return Four_versions<std::string, V<1>, V<2>, V<3>, V<4>, C<1>, C<2>, C<3>, C<4>>({1, 1});
    case 5:
        return Five_versions<std::string, V<1>, V<2>, V<3>, V<4>, V<5>, C<1>, C<2>, C<3>, C<4>,
                             C<5>>({1, 1});
    default:
        throw parenlib::Invalid_argument("up_to");
    }
}

// The version lists are values while the names and the mode are types, so two instances of one M
// can offer different versions.
struct Protocol {
    Datumable::t<std::string> Send;
    Datumable::t<std::string> Recv;
    using Remote_name = Text_name;
    using Local_name = Text_name;
    using Mode = Dont_care_about_mode;
};
using M = Make<Protocol>;
using Server = M::Server;
using Client = M::Client;

// The two ends of one test: the server offers send 4 and receive 6 (as 5, the most a list
// holds), the client send 5 and receive 3.
M& server_side() {
    // Built on first use and kept until the process exits, so the callbacks can go on using the
    // reference after the function that started them has returned.
    static M m(Protocol{up_to(4), up_to(5)});
    return m;
}
M& client_side() {
    static M m(Protocol{up_to(5), up_to(3)});
    return m;
}

std::string text(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}
template <typename Control>
std::string text_of_control(const Control& c) {
    return text(parenlib::sexp_of(c));
}

// Runs `f` with a listening server on a port the system chooses.
void with_server(std::function<void(const Server::t&)> f, Server::create_options o = {}) {
    // Port 0 leaves the choice to the system, so a client must ask Server::port for the real
    // number. `f` runs only after the bind is checked.
    Deferred::upon(Server::create(server_side(), 0, "server", std::move(o)),
                   [f](const plinth::Result::t<Server::t, std::exception_ptr>& s) {
                       check(s.is_ok(), "bound");
                       f(s.ok_value());
                   });
}

// The server's messages as text, one per line, until `n` have come.
Deferred::t<std::vector<std::string>>
take(const Nimbic_stream::t<Server_msg::t<std::string, std::string>>& s, size_t n) {
    // The list and the result are shared with the callback, which goes on running after this
    // function has returned.
    auto out = std::make_shared<std::vector<std::string>>();
    auto done = Ivar::create<std::vector<std::string>>();
    Nimbic_stream::iter(s, [out, done, n](const Server_msg::t<std::string, std::string>& m) {
        if (const auto* c = std::get_if<Server_msg::Control_<std::string>>(&m)) {
            out->push_back(text_of_control(c->control));
        } else {
            // Whatever is not a control message must be data here; std::get throws on any other
            // alternative.
            out->push_back("data " +
                           std::get<Server_msg::Data<std::string, std::string>>(m).data.data);
        }
        // The size passes `n` once, and the result is a copy, so messages that come later do not
        // change it. With fewer than `n` messages the result stays undetermined.
        if (out->size() == n) {
            Ivar::fill_if_empty(done, *out);
        }
    });
    return Ivar::read(done);
}

const std::vector<test::Child_case> cases = {
    {"versions are agreed crosswise and messages go both ways",
     [] {
         with_server([](const Server::t& s) {
             // Listening starts before the client connects, so the connection itself is the first
             // of the two messages.
             auto seen = take(Server::listen(s), 2);
             Deferred::upon(
                 Client::create(client_side(), "127.0.0.1", Server::port(s), "server", "alice"),
                 [s, seen](const Client::t& c) {
                     auto client_seen = std::make_shared<std::vector<std::string>>();
                     Nimbic_stream::iter(Client::listen(c), [client_seen](const auto& m) {
                         client_seen->push_back(text(parenlib::sexp_of(m)));
                     });
                     Deferred::upon(Client::send(c, "hi"), [s, c, seen,
                                                            client_seen](const Send_result::t& r) {
                         check(std::holds_alternative<Send_result::Sent>(r), "sent");
                         Deferred::upon(seen, [s, c,
                                               client_seen](const std::vector<std::string>& got) {
                             // The client sends up to 5 and the server receives up to 5, so this
                             // direction uses 5.
                             check(got == std::vector<std::string>{"(Connect alice)", "data v5:hi"},
                                   "the server saw the client and its message in version 5");
                             Deferred::upon(
                                 Server::send(s, "alice", "yo"), [c, client_seen](const auto&) {
                                     // The client's messages are gathered without a count to wait
                                     // for, so a pause gives the answer time to arrive. Comparing
                                     // the size with exactly 3 also catches a surplus message.
                                     Deferred::upon(Clock::after(0.2), [client_seen](unit) {
                                         check(client_seen->size() == 3, "three client messages");
                                         check((*client_seen)[0] == "(Control Connecting)",
                                               "connecting");
                                         check((*client_seen)[1] == "(Control(Connect server))",
                                               "connect");
                                         // The server sends up to 4 but the client receives up to
                                         // 3, so "yo" comes as version 3. Only the data part is
                                         // searched for, as the rest of the message is not
                                         // compared.
                                         end_child((*client_seen)[2].find("(data v3:yo)") !=
                                                   std::string::npos);
                                     });
                                 });
                         });
                     });
                 });
         });
     }},
};

TEST(VersionedTypedTcp, OverLoopback) {
    test::expect_child_cases(cases);
}

}  // namespace
}  // namespace nimbic::Versioned_typed_tcp
