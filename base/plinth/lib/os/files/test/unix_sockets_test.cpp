/*
 * Checks internet and local addresses, their text and record forms, name lookups, and sockets that
 * carry real data. The lookups ask the running system, so localhost and the common protocols and
 * services have to be known there. The connection tests play both ends in one thread: listen,
 * connect, then accept, which works because the kernel queues the connection until it is accepted.
 * TCP listeners bind to port 0, and the port the system picked is read back before a client
 * connects.
 */
#include "base/plinth/lib/os/net/unix_sockets.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::to_string_mach;

std::string text(const parenlib::Sexp::t& s) {
    return to_string_mach(s);
}
parenlib::Sexp::t sexp(const std::string& s) {
    return parenlib::Sexp::of_string(s);
}

TEST(InetAddrTest, TextAndForms) {
    struct row {
        const char* text;
        size_t bytes;
    };
    // The spellings are already in their shortest form, so printing must give back the same text.
    // An address holds 4 bytes for IPv4 and 16 for IPv6.
    for (const row& r : std::initializer_list<row>{
             {"127.0.0.1", 4}, {"::1", 16}, {"0.0.0.0", 4}, {"::", 16}, {"fe80::1:2", 16}}) {
        Inet_addr::t a = Inet_addr::of_string(r.text);
        EXPECT_EQ(a.bytes().size(), r.bytes);
        EXPECT_EQ(Inet_addr::to_string(a), r.text);
        EXPECT_EQ(text(Inet_addr::sexp_of_t(a)), r.text);
        EXPECT_EQ(Inet_addr::t_of_sexp(parenlib::Sexp::atom(r.text)), a);
        // A numeric address gives the same result through the lookup function as through plain
        // parsing.
        EXPECT_EQ(Inet_addr::of_string_or_getbyname(r.text), a);
    }
    EXPECT_EQ(Inet_addr::localhost(), Inet_addr::of_string("127.0.0.1"));
    EXPECT_EQ(Inet_addr::localhost_inet6(), Inet_addr::of_string("::1"));
    // of_string takes numeric addresses only, so even a name the system can resolve is refused.
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { Inet_addr::of_string("localhost"); }),
              "inet_addr_of_string");
    // Read from outside, a name is refused rather than looked up.
    EXPECT_EQ(
        test::of_sexp_message([] { Inet_addr::t_of_sexp(parenlib::Sexp::atom("localhost")); }),
        "inet_addr_of_string");
    EXPECT_EQ(test::of_sexp_message([] { Inet_addr::t_of_sexp(sexp("(1 2)")); }),
              "Inet_addr.t_of_sexp: atom expected");
    EXPECT_EQ(test::of_sexp_message([] { Inet_addr::description::t_of_sexp(sexp("(1 2)")); }),
              "Inet_addr0.t_of_sexp: atom expected");
}

TEST(InetAddrTest, OrderIsByBytesShorterFirst) {
    auto a = [](const char* s) { return Inet_addr::of_string(s); };
    // The first bytes, 9 and 10, decide. Comparing the texts would give the opposite order, since
    // "1" sorts before "9".
    EXPECT_LT(Inet_addr::compare(a("9.0.0.1"), a("10.0.0.1")), 0);
    // Both addresses consist of zero bytes, so only the lengths, 4 and 16, tell them apart.
    EXPECT_LT(Inet_addr::compare(a("0.0.0.0"), a("::")), 0);
    // An IPv4 address mapped into IPv6 keeps its 16 bytes and is not folded into the 4-byte one.
    EXPECT_NE(a("::ffff:1.2.3.4"), a("1.2.3.4"));
    EXPECT_EQ(Inet_addr::compare(a("::1"), a("::1")), 0);
}

TEST(InetAddrTest, LookupsOfLocalhost) {
    Inet_addr::t local = Inet_addr::of_string_or_getbyname("localhost");
    // Which family comes first for localhost depends on the machine, so either loopback address
    // will do.
    EXPECT_TRUE(local == Inet_addr::localhost() || local == Inet_addr::localhost_inet6());
    Host::t h = Host::getbyname_exn("localhost");
    EXPECT_NE(std::find(h.addresses.begin(), h.addresses.end(), local), h.addresses.end());
    EXPECT_TRUE(Host::have_address_in_common(h, h));
    // A host without addresses has nothing in common with another, so the empty list must not
    // count as a match.
    EXPECT_FALSE(Host::have_address_in_common(h, Host::t{}));
    std::optional<Host::t> back = Host::getbyaddr(Inet_addr::localhost());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->family, Protocol_family::t::Inet);
    EXPECT_EQ(test::raised<parenlib::Exception>(
                  [] { throw Inet_addr::Get_inet_addr("nowhere", "host not found"); }),
              "(plinth_unix.Inet_addr.Get_inet_addr nowhere \"host not found\")");
    EXPECT_EQ(text(Protocol_family::sexp_of_t(Protocol_family::t::Inet6)), "Inet6");
}

TEST(SockaddrTest, Forms) {
    // Each form must print back exactly as written. The empty path prints as a quoted empty string
    // with no space before it, as the compact printer needs none there.
    for (const char* form : {"(ADDR_INET 127.0.0.1 8080)", "(ADDR_INET ::1 80)",
                             "(ADDR_UNIX /tmp/s)", "(ADDR_UNIX\"\")"}) {
        EXPECT_EQ(text(sexp_of_sockaddr(sockaddr_of_sexp(sexp(form)))), form);
    }
    // The first letter of a tag may be in either case.
    EXPECT_EQ(sockaddr_of_sexp(sexp("(aDDR_UNIX /tmp/s)")), sockaddr(ADDR_UNIX{"/tmp/s"}));
    struct row {
        const char* form;
        const char* message;
    };
    // The rows separate a tag with too few arguments, a tag standing alone as an atom, a bad
    // address inside a valid tag, and an unknown tag. The address error keeps its own text,
    // without the sockaddr prefix.
    for (const row& r : std::initializer_list<row>{
             {"(ADDR_UNIX)",
              "plinth_unix.sockaddr_of_sexp: sum tag \"ADDR_UNIX\" has incorrect number of "
              "arguments"},
             {"ADDR_UNIX", "plinth_unix.sockaddr_of_sexp: sum tag must be a structured value"},
             {"(ADDR_INET localhost 80)", "inet_addr_of_string"},
             {"(ADDR_PIPE x)", "plinth_unix.sockaddr_of_sexp: unexpected sum tag"},
         }) {
        EXPECT_EQ(test::of_sexp_message([&] { sockaddr_of_sexp(sexp(r.form)); }), r.message)
            << r.form;
    }
    // For an internet address the domain follows the address family, so an IPv6 address gives
    // PF_INET6_.
    EXPECT_EQ(domain_of_sockaddr(ADDR_INET{Inet_addr::localhost_inet6(), 1}),
              socket_domain::PF_INET6_);
    EXPECT_EQ(domain_of_sockaddr(ADDR_UNIX{"x"}), socket_domain::PF_UNIX_);
    EXPECT_EQ(get_sockaddr("10.1.2.3", 99),
              sockaddr(ADDR_INET{Inet_addr::of_string("10.1.2.3"), 99}));
    EXPECT_EQ(text(parenlib::sexp_of(socket_domain::PF_INET6_)), "PF_INET6");
    EXPECT_EQ(parenlib::of_sexp<socket_domain>(parenlib::Sexp::atom("pF_INET6")),
              socket_domain::PF_INET6_);
}

TEST(ResolverTest, NumericAndLocalNames) {
    // Fixing the socket type keeps the answer to one entry; without it the resolver may list the
    // same address once for each type. Protocol 6 in the expected text is TCP.
    auto first = getaddrinfo("127.0.0.1", "80", {AI_SOCKTYPE{socket_type::SOCK_STREAM_}});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(text(parenlib::sexp_of(first[0])),
              "((ai_family PF_INET)(ai_socktype SOCK_STREAM)(ai_protocol 6)(ai_addr(ADDR_INET "
              "127.0.0.1 80))(ai_canonname\"\"))");
    // An empty host together with the passive option yields the wildcard address, the one a server
    // binds to.
    auto passive = getaddrinfo("", "80",
                               {AI_PASSIVE_{}, AI_FAMILY{socket_domain::PF_INET_},
                                AI_SOCKTYPE{socket_type::SOCK_STREAM_}});
    ASSERT_EQ(passive.size(), 1u);
    EXPECT_EQ(passive[0].ai_addr, sockaddr(ADDR_INET{Inet_addr::bind_any(), 80}));
    auto six =
        getaddrinfo("::1", "22", {AI_NUMERICHOST_{}, AI_SOCKTYPE{socket_type::SOCK_STREAM_}});
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0].ai_family, socket_domain::PF_INET6_);
    auto local = getaddrinfo("localhost", "", {AI_FAMILY{socket_domain::PF_INET_}});
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(std::get<ADDR_INET>(local[0].ai_addr).addr, Inet_addr::localhost());
    // A failure is reported, not turned into an empty answer.
    EXPECT_EQ(test::raised<parenlib::Exception>(
                  [] { getaddrinfo("localhost", "80", {AI_NUMERICHOST_{}}); }),
              "(plinth_unix.Getaddrinfo localhost 80 \"Name or service not known\")");
    // Both numeric options are needed: without them the host and the port could come back as
    // names, which depend on the machine.
    EXPECT_EQ(
        getnameinfo(ADDR_INET{Inet_addr::localhost(), 80},
                    {getnameinfo_option::NI_NUMERICHOST_, getnameinfo_option::NI_NUMERICSERV_}),
        (name_info{"127.0.0.1", "80"}));
    EXPECT_EQ(text(parenlib::sexp_of(getaddrinfo_option(AI_FAMILY{socket_domain::PF_INET_}))),
              "(AI_FAMILY PF_INET)");
    // AI_FAMILY is the first alternative of the variant, so index 0 shows that the tag picked the
    // right one.
    EXPECT_EQ(parenlib::of_sexp<getaddrinfo_option>(sexp("(aI_FAMILY PF_INET6)")).index(), 0u);
    EXPECT_EQ(test::of_sexp_message(
                  [] { parenlib::of_sexp<getaddrinfo_option>(sexp("(AI_NUMERICHOST)")); }),
              "plinth_unix.getaddrinfo_option_of_sexp: sum tag does not take arguments");
}

// A listening loopback TCP socket and its address.
struct listener {
    // The test that receives the listener closes this descriptor.
    File_descr::t fd;
    // Holds the address after binding, with the real port in place of 0.
    sockaddr addr;
};
// Port 0 lets the system choose a free port, so tests do not collide on a fixed one. The address
// must be read after bind, because the port is not known before.
listener listen_on(const Inet_addr::t& host) {
    File_descr::t fd = socket(domain_of_sockaddr(ADDR_INET{host, 0}), socket_type::SOCK_STREAM_, 0);
    bind(fd, ADDR_INET{host, 0});
    listen(fd, 10);
    return {fd, getsockname(fd)};
}

TEST(SocketTest, LoopbackConversation) {
    for (const Inet_addr::t& host : {Inet_addr::localhost(), Inet_addr::localhost_inet6()}) {
        SCOPED_TRACE(Inet_addr::to_string(host));
        listener l;
        try {
            // Only the IPv6 round may fail here and be skipped; a failure on the IPv4 loopback
            // ends the test.
            l = listen_on(host);
        } catch (const Unix_error& e) {
            // A machine without IPv6 on its loopback.
            ASSERT_TRUE(host.is_inet6()) << e.what();
            continue;
        }
        File_descr::t client = socket(domain_of_sockaddr(l.addr), socket_type::SOCK_STREAM_, 0);
        connect(client, l.addr);
        auto [conn, peer] = accept(l.fd);
        // The peer address that accept reports must be the client's own local address, including
        // the port it was given on connecting.
        EXPECT_EQ(peer, getsockname(client));
        EXPECT_EQ(getpeername(client), l.addr);
        // Offset 6 and length 5 select "world" out of "hello world".
        EXPECT_EQ(send(client, "hello world", 6, 5, {}), 5);
        // Waits until the bytes have arrived, for at most five seconds, so that the reads below
        // find data.
        EXPECT_EQ(select({conn}, {}, {}, After{5.0}).read, std::vector{conn});
        std::string buf(8, '.');
        // Peeking leaves the bytes queued, so the next recv returns the same five. Both calls
        // write from index 1, filling 1 to 5 and leaving the dots at 0, 6 and 7.
        EXPECT_EQ(recv(conn, buf, 1, 7, {msg_flag::MSG_PEEK_}), 5);
        EXPECT_EQ(recv(conn, buf, 1, 7, {}), 5);
        EXPECT_EQ(buf, ".world..");
        shutdown(client, shutdown_command::SHUTDOWN_SEND);
        // Zero bytes means end of stream: the client has closed its sending side, although its
        // descriptor is still open.
        EXPECT_EQ(recv(conn, buf, 0, 8, {}), 0);
        for (File_descr::t fd : {conn, client, l.fd}) {
            close(fd);
        }
    }
}

TEST(SocketTest, LocalSocketsAndSocketPairs) {
    auto [a, b] = socketpair(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, 0);
    // Nothing has been sent yet, so the socket is ready for writing but not for reading.
    EXPECT_EQ(select({a}, {a}, {}, Immediately{}), (Select_result::t{{}, {a}, {}}));
    std::string big(50'000, 'x');
    EXPECT_EQ(write(b, big), 50'000);
    std::string into(100'000, '\0');
    // One call returns at most 16384 bytes, although 50,000 are waiting and there is room for
    // 100,000.
    EXPECT_LE(recv(a, into, 0, 100'000, {}), 16384);
    // Offset 5 plus length 10 is 15, beyond the 12 characters given, so the range is refused.
    EXPECT_EQ(
        test::message_of<parenlib::Invalid_argument>([&] { send(a, "123456789012", 5, 10, {}); }),
        "Unix.send");
    close(a);
    close(b);
}

// The scratch directory gives the local listener a path of its own.
class SocketErrorTest : public test::Scratch_dir {};

TEST_F(SocketErrorTest, ConnectingAndLocalListeners) {
    listener l = listen_on(Inet_addr::localhost());
    // The port changes from run to run, so it is spliced into the expected text, as is the
    // descriptor number below.
    std::string p = std::to_string(std::get<ADDR_INET>(l.addr).port);
    File_descr::t other = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    std::string o = File_descr::to_string(other);
    File_descr::t closed = File_descr::of_int(1000);
    // Nobody listens once the listener is closed.
    close(l.fd);
    EXPECT_EQ(test::unix_error_of([&] { connect(other, l.addr); }),
              "(Unix.Unix_error\"Connection refused\"connect\"((fd " + o +
                  ") (addr (ADDR_INET 127.0.0.1 " + p + ")))\")");
    // A socket that never connected shuts down quietly.
    shutdown(other, shutdown_command::SHUTDOWN_ALL);
    // On Linux the path field of a local address has 108 bytes including the final zero byte, so
    // 108 characters are one too many.
    std::string long_path(108, 'p');
    EXPECT_EQ(test::unix_error_of([&] { connect(other, ADDR_UNIX{long_path}); }),
              "(Unix.Unix_error\"File name too long\"connect\"((fd " + o + ") (addr (ADDR_UNIX " +
                  long_path + ")))\")");
    close(other);
    EXPECT_EQ(test::unix_error_of([&] { send(closed, "abc", 0, 3, {msg_flag::MSG_OOB_}); }),
              "(Unix.Unix_error\"Bad file descriptor\"send\"((fd 1000) (pos 0) (len 3) (mode "
              "(MSG_OOB)))\")");
    try {
        // Protocol 17 is UDP, which cannot serve a stream socket. The error argument must show all
        // three values passed.
        socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 17);
        ADD_FAILURE() << "a stream socket over UDP";
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.function(), "socket");
        EXPECT_EQ(e.argument(), "((domain PF_INET) (kind SOCK_STREAM) (protocol 17))");
    }
    // A local listener reports its peers with an empty path.
    sockaddr local = ADDR_UNIX{path("sock")};
    File_descr::t server = socket(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, 0);
    bind(server, local);
    listen(server, 1);
    File_descr::t client = socket(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, 0);
    connect(client, local);
    auto [conn, peer] = accept(server);
    // The client never bound its socket to a path, so it has no name to report.
    EXPECT_EQ(peer, sockaddr(ADDR_UNIX{""}));
    for (File_descr::t f : {conn, client, server}) {
        close(f);
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix

namespace plinth::Plinth_unix {
namespace {

TEST(DatabaseTest, ProtocolsAndServices) {
    Protocol::t tcp = Protocol::getbyname_exn("tcp");
    EXPECT_EQ(tcp.proto, 6);
    EXPECT_EQ(Protocol::getbynumber_exn(6).name, "tcp");
    // The record form must keep each field that equality looks at.
    EXPECT_EQ(Protocol::t_of_sexp(Protocol::sexp_of_t(tcp)), tcp);
    // An unknown number gives an empty optional here, while the _exn variant raises an exception
    // that names the number.
    EXPECT_EQ(Protocol::getbynumber(99999), std::nullopt);
    EXPECT_EQ(test::raised<parenlib::Exception>([] { Protocol::getbynumber_exn(99999); }),
              "(plinth_unix.Protocol.Getbynumber 99999)");
    // Services are looked up by name and protocol together, and the reverse lookup by port needs
    // the protocol as well.
    Service::t ssh = Service::getbyname_exn("ssh", "tcp");
    EXPECT_EQ(ssh.port, 22);
    EXPECT_EQ(ssh.proto, "tcp");
    EXPECT_EQ(Service::getbyport_exn(22, "tcp").name, "ssh");
    // A protocol name the system does not know gives no entry, whatever the port. The raising
    // variant reports both arguments.
    EXPECT_EQ(Service::getbyport(1, "no_such_protocol"), std::nullopt);
    EXPECT_EQ(
        test::raised<parenlib::Exception>([] { Service::getbyport_exn(1, "no_such_protocol"); }),
        "(plinth_unix.Service.Getbyport 1 no_such_protocol)");
    EXPECT_EQ(
        test::raised<parenlib::Exception>([] { Service::getbyname_exn("no_such_service", "tcp"); }),
        "(plinth_unix.Service.Getbyname no_such_service tcp)");
}

}  // namespace
}  // namespace plinth::Plinth_unix
