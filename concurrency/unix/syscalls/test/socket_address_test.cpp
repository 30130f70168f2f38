/*
 * Checks the address types through each of their outside forms: display text, S-expressions,
 * binary and the system's `sockaddr`, and then ordering and the family and type values. Most
 * conversions are tested in both directions, and the union is compared with the single forms to
 * show that wrapping an address changes neither its text nor its bytes. The small helpers at the
 * top build addresses, run the binary writers and readers on exactly sized buffers, and turn
 * exceptions into strings. No socket is opened.
 */
#include "concurrency/unix/syscalls/socket_address.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/unix/syscalls/socket_address_bin.hpp"

namespace nimbic::Socket {
namespace {

using parenlib::test::A;
using parenlib::test::catch_conv;
using parenlib::test::L;
namespace Inet = Address::Inet;
namespace Unix = Address::Unix;

Inet::t inet(const char* host, int64_t port) {
    return Inet::create(Inet_addr::of_string(host), port);
}

// `Io` is named by the caller and `T` is deduced, so one value can be written by either the single
// form's writer or the union's. The buffer is exactly the size `bin_size_t` reports, which ties
// that size to what the writer needs.
template <typename Io, typename T>
std::string bytes_of(const T& v) {
    parenlib::Bigstring::t b = parenlib::Bigstring::create(Io::bin_size_t(v));
    Io::bin_write_t(b, 0, v);
    return parenlib::Bigstring::sub_string(b, 0, Io::bin_size_t(v));
}

template <typename Io>
auto of_bytes(const std::string& s) {
    parenlib::Bigstring::t b = parenlib::Bigstring::of_string(s);
    // The reader takes `pos` by reference as its cursor. Its final value is not looked at, so
    // leftover bytes would go unnoticed here.
    int64_t pos = 0;
    return Io::bin_read_t(b, pos);
}

// The message of a failure raised by `f`, "" when it raises none.
template <typename F>
std::string failure_of(F&& f) {
    // An empty result means nothing was thrown, so a later search for an expected name finds
    // nothing and the test fails.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Socket_address, Texts) {
    EXPECT_EQ(Inet::to_string(inet("10.0.0.1", 80)), "10.0.0.1:80");
    EXPECT_EQ(Inet::to_string(inet("127.0.0.1", 0)), "127.0.0.1:0");
    EXPECT_EQ(Address::to_string(Address::of_unix(Unix::create("/var/run/s"))), "/var/run/s");
    EXPECT_EQ(Inet::to_string(Inet::create_bind_any(9)), "0.0.0.0:9");
}

TEST(Socket_address, SexpFormsReadBack) {
    Inet::t a = inet("127.0.0.1", 22);
    EXPECT_EQ(parenlib::Sexp::to_string(Inet::sexp_of_t(a)), "(Inet(127.0.0.1 22))");
    EXPECT_EQ(Inet::t_of_sexp(Inet::sexp_of_t(a)), a);
    Unix::t u = Unix::create("/tmp/x");
    EXPECT_EQ(parenlib::Sexp::to_string(Unix::sexp_of_t(u)), "(Unix /tmp/x)");
    // The union tries the internet form first, so reading a `Unix` tag also covers the
    // fall-through to the local form.
    EXPECT_EQ(Address::t_of_sexp(L({A("Unix"), A("/tmp/x")})), Address::of_unix(u));
    EXPECT_EQ(Address::t_of_sexp(Inet::sexp_of_t(a)), Address::of_inet(a));
    EXPECT_EQ(parenlib::Sexp::to_string(Address::sexp_of_t(Address::of_inet(a))),
              "(Inet(127.0.0.1 22))");
}

TEST(Socket_address, SexpReadingFailures) {
    const std::string inet_loc = "unix_syscalls.Socket.Address.Inet.t_of_sexp: ";
    const std::string unix_loc = "unix_syscalls.Socket.Address.Unix.t_of_sexp: ";
    struct Case {
        parenlib::Sexp::t input;
        std::string message;
    };
    // Each input breaks one rule: host and port not wrapped in their own list, a tuple with one
    // element, a tag without its argument, a tag in the wrong case, and an empty list.
    const Case inet_cases[] = {
        {L({A("Inet"), A("127.0.0.1"), A("22")}),
         inet_loc + "polymorphic variant tag \"Inet\" has incorrect number of arguments"},
        {L({A("Inet"), L({A("127.0.0.1")})}), inet_loc + "tuple of size 2 expected"},
        {A("Inet"), inet_loc + "polymorphic variant tag takes an argument"},
        {L({A("inet"), L({A("127.0.0.1"), A("22")})}), inet_loc + "no matching variant found"},
        {L({}), inet_loc + "the empty list is an invalid polymorphic variant"},
    };
    for (const Case& c : inet_cases) {
        EXPECT_EQ(catch_conv([&] { (void)Inet::t_of_sexp(c.input); }).message, c.message)
            << parenlib::Sexp::to_string(c.input);
    }
    // The union reports where the local form gave up; a bad port stops at the internet form.
    EXPECT_EQ(catch_conv([] {
                  (void)Address::t_of_sexp(L({A("Tcp"), A("x")}));
              }).message,
              unix_loc + "no matching variant found");
    // Only the fact of a failure is checked here, not its wording.
    EXPECT_EQ(catch_conv([] {
                  (void)Address::t_of_sexp(L({A("Inet"), L({A("127.0.0.1"), A("x")})}));
              }).raised,
              true);
}

TEST(Socket_address, BinaryForms) {
    Unix::t u = Unix::create("ab");
    // The literal is split before `ab` because both letters are hex digits and would otherwise be
    // swallowed by the `\x02` escape. The 7 bytes are the 4-byte tag and 3 for the path.
    EXPECT_EQ(bytes_of<Unix::Bin_io>(u), std::string("\x51\xED\x05\x71\x02"
                                                     "ab",
                                                     7));
    // The same bytes whether written as the single form or as the union.
    EXPECT_EQ(bytes_of<Address::Bin_io>(Address::of_unix(u)), bytes_of<Unix::Bin_io>(u));
    Inet::t a = inet("127.0.0.1", 8080);
    std::string bytes = bytes_of<Inet::Bin_io>(a);
    // Only the tag is compared byte for byte; the host and port are covered by the round trips
    // that follow.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x69\xC7\x28\x61", 4));
    EXPECT_EQ(of_bytes<Inet::Bin_io>(bytes), a);
    EXPECT_EQ(of_bytes<Address::Bin_io>(bytes), Address::of_inet(a));
    // The local reader must reject the internet form's tag instead of reading the bytes after it
    // as a path.
    EXPECT_THROW((void)of_bytes<Unix::Bin_io>(bytes), wirepack::Common::Read_error);
}

TEST(Socket_address, CompareByHostThenPort) {
    // The first host has the larger port, so the result is negative only if the host is compared
    // before the port.
    EXPECT_LT(Inet::compare(inet("10.0.0.1", 443), inet("10.0.0.2", 80)), 0);
    EXPECT_LT(Inet::compare(inet("10.0.0.1", 80), inet("10.0.0.1", 443)), 0);
    EXPECT_EQ(Inet::compare(inet("10.0.0.1", 80), inet("10.0.0.1", 80)), 0);
    EXPECT_GT(Unix::compare(Unix::create("b"), Unix::create("a")), 0);
}

TEST(Socket_address, OfSockaddrRefusesTheOtherForm) {
    using plinth::Plinth_unix::ADDR_INET;
    using plinth::Plinth_unix::ADDR_UNIX;
    EXPECT_EQ(Inet::of_sockaddr_exn(ADDR_INET{Inet_addr::of_string("1.2.3.4"), 5}),
              inet("1.2.3.4", 5));
    EXPECT_EQ(Unix::of_sockaddr_exn(ADDR_UNIX{"/s"}), Unix::create("/s"));
    EXPECT_NE(failure_of([] {
                  (void)Inet::of_sockaddr_exn(ADDR_UNIX{"/s"});
              }).find("Socket.Address.inet"),
              std::string::npos);
    // A default `ADDR_INET` is enough, since the refusal depends on the kind of address and not on
    // its contents.
    EXPECT_NE(
        failure_of([] { (void)Unix::of_sockaddr_exn(ADDR_INET{}); }).find("Socket.Address.unix"),
        std::string::npos);
}

TEST(Socket_address, FamiliesAndTypes) {
    EXPECT_EQ(Family::to_string(Family::inet()), "inet");
    EXPECT_EQ(Family::to_string(Family::unix()), "unix");
    EXPECT_EQ(Family::domain_to_string(plinth::Plinth_unix::socket_domain::PF_INET6_), "inet6");
    EXPECT_EQ(Type::udp().socket_type, plinth::Plinth_unix::socket_type::SOCK_DGRAM_);
    EXPECT_EQ(Type::udp().family.family, plinth::Plinth_unix::socket_domain::PF_INET_);
    // The names come from the `describe` function of the family, in the order it lists them, so
    // reordering or renaming fields there shows up here.
    EXPECT_EQ(Family::Fields<Address::Unix::t>::field_names(),
              (std::vector<std::string>{"family", "address_of_sockaddr_exn", "sexp_of_address"}));
    // The two function pointers have no readable value and are written as `<fun>`.
    EXPECT_EQ(parenlib::Sexp::to_string(Type::sexp_of_t(Type::tcp())),
              "((family((family PF_INET)(address_of_sockaddr_exn <fun>)(sexp_of_address "
              "<fun>)))(socket_type SOCK_STREAM))");
}

}  // namespace
}  // namespace nimbic::Socket
