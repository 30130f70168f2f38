// Owners, device numbers, socket arguments and look-up numbers at the limits of the library's
// integers: each call refuses what the system's type cannot hold, and nothing changes.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Plinth_unix::system_limits_test {
namespace {

using test::raised;

using namespace plinth::test::limits;

std::string n(int64_t v) {
    return std::to_string(v);
}

class OwnerLimitsTest : public test::Scratch_dir {};

// Gives the file to 65534, then tries ids that do not fit in 32 bits, first as user, then as
// group, then both through the descriptor. The owner is read after each round, so an id that was
// cut and used would show.
TEST_F(OwnerLimitsTest, IdsTheSystemCannotHoldLeaveTheOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped id give the file away";
    }
    const std::string f = path("f");
    close(openfile(f, {open_flag::O_WRONLY_, open_flag::O_CREAT_}));
    chown(f, 65534, 65534);
    // A read-only descriptor is enough, since fchown goes by the caller's rights over the file and
    // not by the mode it was opened with.
    const File_descr::t fd = openfile(f, {open_flag::O_RDONLY_});
    // Asks the system directly and anew at each call, so the result does not rest on the library
    // under test.
    auto owner = [&f] {
        struct stat st {};
        ::stat(f.c_str(), &st);
        return std::pair{st.st_uid, st.st_gid};
    };
    // Cut to 32 bits, 2^32 would become 0, the superuser's id, 2^32 + 1 would become 1, and -2
    // would become 4294967294, an id like any other.
    for (int64_t v : {two_32, two_32 + 1, int64_t{-2}, -two_31 - 1, two_62 - 1, -two_62}) {
        EXPECT_EQ(raised([&] { chown(f, v, 65534); }),
                  invalid("chown", "((filename " + f + ") (uid " + n(v) + ") (gid 65534))"));
        EXPECT_EQ(raised([&] { chown(f, 65534, v); }),
                  invalid("chown", "((filename " + f + ") (uid 65534) (gid " + n(v) + "))"));
        EXPECT_EQ(raised([&] { fchown(fd, v, v); }),
                  invalid("fchown", "((fd " + n(File_descr::to_int(fd)) + ") (uid " + n(v) +
                                        ") (gid " + n(v) + "))"));
        EXPECT_EQ(owner(), (std::pair<uid_t, gid_t>{65534, 65534})) << v;
    }
    // -1, and the all-ones id it stands for, keep the owner as the system's call does.
    for (int64_t keep : {int64_t{-1}, two_32 - 1}) {
        chown(f, keep, keep);
        fchown(fd, keep, keep);
        EXPECT_EQ(owner(), (std::pair<uid_t, gid_t>{65534, 65534})) << keep;
    }
    close(fd);
}

// Each pair has a number the system's type cannot hold. Cut to 32 bits, both 2^32 + 1 with 3 and 1
// with 2^32 + 3 would name the device 1, 3.
TEST_F(OwnerLimitsTest, DeviceNumbersTheSystemCannotHoldMakeNoNode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped device number make a device";
    }
    const std::string dev = path("dev");
    for (auto [major, minor] : std::vector<std::pair<int64_t, int64_t>>{
             {two_32 + 1, 3}, {1, two_32 + 3}, {-1, 3}, {1, -two_31 - 1}, {two_62 - 1, -two_62}}) {
        EXPECT_EQ(raised([&] {
                      mknod(
                          dev,
                          {.kind = file_kind::S_CHR, .perm = 0666, .major = major, .minor = minor});
                  }),
                  invalid("mknod", dev));
        // Every pair uses the same name, so a node left by one would also be seen in the rounds
        // after it.
        EXPECT_NE(::access(dev.c_str(), F_OK), 0) << major << " " << minor;
    }
}

TEST(SocketLimitsTest, ServiceNumbersBeyondAPortNameNoService) {
    // Answered as a service the resolver does not know, never as the port modulo 2^16.
    for (const std::string host : {"127.0.0.1", "", "no-such-host.invalid"}) {
        // The error for a name that is plainly no service serves as the pattern, so the test does
        // not depend on the resolver's wording, which may differ between the hosts.
        std::string unknown =
            raised([&] { getaddrinfo(host, "no-such-service", {AI_PASSIVE_{}}); });
        const std::size_t at = unknown.find("no-such-service");
        ASSERT_NE(at, std::string::npos) << unknown;
        // 65616 is 2^16 + 80 and 4294967376 is 2^32 + 80, so both would turn into port 80 if cut.
        // 18446744073709551696 is 2^64 + 80, which no 64-bit integer holds, so the reading of the
        // digits itself must not wrap.
        for (const std::string service : {"65536", "65616", "4294967376", "4611686018427387984",
                                          "9223372036854775807", "18446744073709551696", "-80"}) {
            // Puts the number in place of the 15 characters of "no-such-service", in a copy, so
            // the pattern stays whole for the next number.
            EXPECT_EQ(raised([&] { getaddrinfo(host, service, {AI_PASSIVE_{}}); }),
                      std::string(unknown).replace(at, 15, service))
                << host << " " << service;
        }
    }
    // The greatest port must still be accepted. Asking for one socket type keeps the answer to a
    // single entry, where otherwise each type could add its own.
    const std::vector<addr_info> last =
        getaddrinfo("127.0.0.1", "65535", {AI_SOCKTYPE{socket_type::SOCK_STREAM_}});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].ai_addr, sockaddr(ADDR_INET{Inet_addr::localhost(), 65535}));
}

TEST(SocketLimitsTest, ProtocolsAndBacklogsTheSystemCannotHoldAreRefused) {
    // 2^31 is one above the greatest int and -2^31 - 1 one below the least, so both edges are
    // tried; 2^32 + 6 would become the ordinary protocol number 6 if cut.
    const std::vector<int64_t> beyond{two_31, two_32, two_32 + 6, -two_31 - 1, two_62 - 1, -two_62};
    for (int64_t v : beyond) {
        EXPECT_EQ(
            raised([v] { socket(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, v); }),
            invalid("socket", "((domain PF_UNIX) (kind SOCK_STREAM) (protocol " + n(v) + "))"));
        EXPECT_EQ(
            raised([v] { socketpair(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, v); }),
            invalid("socketpair", "((domain PF_UNIX) (kind SOCK_STREAM) (protocol " + n(v) + "))"));
        EXPECT_EQ(raised([v] {
                      getaddrinfo("127.0.0.1", "80",
                                  {AI_SOCKTYPE{socket_type::SOCK_STREAM_}, AI_PROTOCOL{v}});
                  }),
                  "(plinth_unix.Getaddrinfo 127.0.0.1 80\"Invalid argument\")");
    }
    // The socket is bound and ready to listen, so only the backlog can be the reason for a
    // refusal. Port 0 lets the system pick a free one.
    const File_descr::t s = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    bind(s, ADDR_INET{Inet_addr::localhost(), 0});
    for (int64_t v : beyond) {
        EXPECT_EQ(raised([s, v] { listen(s, v); }),
                  invalid("listen", "((fd " + n(File_descr::to_int(s)) + ") (max " + n(v) + "))"));
    }
    // Starts at 1 so that the 0 expected below must have been written by the system.
    int listening = 1;
    socklen_t len = sizeof listening;
    // SO_ACCEPTCONN tells whether the socket is listening; a backlog that was cut and passed on
    // would have made it so.
    ASSERT_EQ(::getsockopt(File_descr::to_int(s), SOL_SOCKET, SO_ACCEPTCONN, &listening, &len), 0);
    EXPECT_EQ(listening, 0);
    close(s);
}

TEST(SocketOptionLimitsTest, ValuesTheSystemCannotHoldLeaveTheOption) {
    const File_descr::t s = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    // The default size is the system's choice, so it is read first and compared at the end.
    const int64_t sndbuf = getsockopt_int(s, socket_int_option::SO_SNDBUF_);
    const std::string fd = "(fd " + n(File_descr::to_int(s)) + ")";
    // Some values would look sensible if cut: 2^32 + 4096 would become a buffer of 4096 bytes, and
    // 2^32 + 3 a linger time of 3 seconds.
    for (int64_t v : {two_31, two_32 + 3, two_32 + 4096, -two_31 - 1, two_62 - 1, -two_62}) {
        EXPECT_EQ(raised([s, v] { setsockopt_int(s, socket_int_option::SO_SNDBUF_, v); }),
                  invalid("setsockopt_int", "(" + fd + " (opt SO_SNDBUF) (val " + n(v) + "))"));
        EXPECT_EQ(
            raised([s, v] { setsockopt_optint(s, socket_optint_option::SO_LINGER_, v); }),
            invalid("setsockopt_optint", "(" + fd + " (opt SO_LINGER) (val (" + n(v) + ")))"));
        // An interface index is unsigned, so 2^31 still fits and the system itself finds no such
        // interface, with no argument in the error. The other values do not fit, and their error
        // carries the number.
        EXPECT_EQ(
            raised([v] { if_indextoname(v); }),
            error_text("No such device or address", "if_indextoname", v == two_31 ? "" : n(v)));
    }
    EXPECT_EQ(getsockopt_int(s, socket_int_option::SO_SNDBUF_), sndbuf);
    // nullopt means lingering is off, as on a new socket.
    EXPECT_EQ(getsockopt_optint(s, socket_optint_option::SO_LINGER_), std::nullopt);
    close(s);
}

// Each look-up is tried in both forms: the plain one answers nullopt and the _exn one raises an
// error that carries the number as it was given.
TEST(InetLookUpLimitsTest, NumbersTheSystemCannotHoldFindNothing) {
    // 2^32 + 6 would be tcp, 65558 and 2^32 + 22 ssh's port.
    for (int64_t v :
         {int64_t{65558}, two_32 + 22, two_32 + 6, int64_t{-1}, -two_31 - 1, two_62 - 1, -two_62}) {
        EXPECT_EQ(Service::getbyport(v, "tcp"), std::nullopt) << v;
        EXPECT_EQ(raised([v] { Service::getbyport_exn(v, "tcp"); }),
                  "(plinth_unix.Service.Getbyport " + n(v) + " tcp)");
        // 65558 is too large for a port but fits a protocol number's type, so only the service
        // look-up has to refuse it.
        if (v != 65558) {
            EXPECT_EQ(Protocol::getbynumber(v), std::nullopt) << v;
            EXPECT_EQ(raised([v] { Protocol::getbynumber_exn(v); }),
                      "(plinth_unix.Protocol.Getbynumber " + n(v) + ")");
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix::system_limits_test
