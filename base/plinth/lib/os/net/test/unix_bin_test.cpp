/*
 * Checks the exact bytes that socket addresses, descriptors, internet addresses, domains, socket
 * types and protocol families are written as, and that reading those bytes gives the value back.
 * One helper writes a value through its type's converter and the other reads it, and the first
 * test holds them against literal bytes. The second test then uses them as the reference for the
 * named binary modules, and feeds single tag bytes to the readers of domains and types.
 */
#include "base/plinth/lib/os/net/unix_bin.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth::Plinth_unix {
namespace {

template <typename T>
std::string bytes(const T& v) {
    return Binable::to_string<wirepack::Binable::S<T>>(v);
}
// `T` has to be named by the caller, since the bytes alone do not tell which reader applies.
template <typename T>
T back(const std::string& s) {
    return Binable::of_string<wirepack::Binable::S<T>>(s);
}

TEST(UnixBinTest, Forms) {
    const sockaddr inet = ADDR_INET{Inet_addr::of_string("127.0.0.1"), 80};
    // Tag 1, length 9, the nine characters of the address, then port 80 as the single byte 0x50.
    // The literal is split after the length because a hex escape takes in every hex digit that
    // follows it.
    EXPECT_EQ(bytes(inet), std::string("\x01\x09"
                                       "127.0.0.1\x50"));
    EXPECT_EQ(back<sockaddr>(bytes(inet)), inet);
    const sockaddr local = ADDR_UNIX{"/s"};
    // The explicit length of 4 keeps the leading zero tag, at which a plain literal would end: tag
    // 0, length 2, then the two characters of the path.
    EXPECT_EQ(bytes(local), std::string("\x00\x02/s", 4));
    EXPECT_EQ(back<sockaddr>(bytes(local)), local);
    // Tag 2 is the first one past ADDR_UNIX and ADDR_INET, and the error has to name the type
    // being read.
    EXPECT_NE(
        test::raised([] { back<sockaddr>(std::string("\x02", 1)); }).find("plinth_unix.sockaddr"),
        std::string::npos);

    EXPECT_EQ(bytes(File_descr::of_int(12)), "\x02"
                                             "12");
    EXPECT_EQ(back<File_descr::t>("\x02"
                                  "12"),
              File_descr::of_int(12));
    EXPECT_EQ(bytes(Inet_addr::of_string("10.0.0.1")), "\x08"
                                                       "10.0.0.1");
    // The text is parsed, never looked up.
    EXPECT_NE(test::raised([] {
                  back<Inet_addr::t>("\x09localhost");
              }).find("(binable0.Of_stringable.Of_binable localhost(Failure inet_addr_of_string))"),
              std::string::npos);

    EXPECT_EQ(bytes(socket_domain::PF_INET6_), "\x02");
    EXPECT_EQ(bytes(socket_type::SOCK_SEQPACKET_), "\x03");
    EXPECT_EQ(bytes(Protocol_family::t::Inet), "\x69\xC7\x28\x61");
    EXPECT_EQ(bytes(Protocol_family::t::Unix), "\x51\xED\x05\x71");
}

TEST(UnixBinTest, BinIoModulesRoundTrip) {
    const File_descr::t fd = File_descr::of_int(12);
    EXPECT_EQ(Binable::to_string<File_descr::Bin_io>(fd), bytes(fd));
    EXPECT_EQ(Binable::of_string<File_descr::Bin_io>(bytes(fd)), fd);
    const Inet_addr::t addr = Inet_addr::of_string("10.0.0.1");
    EXPECT_EQ(Binable::to_string<Inet_addr::Bin_io>(addr), bytes(addr));
    EXPECT_EQ(Binable::of_string<Inet_addr::Bin_io>(bytes(addr)), addr);
    for (const auto f :
         {Protocol_family::t::Unix, Protocol_family::t::Inet, Protocol_family::t::Inet6}) {
        EXPECT_EQ(Binable::to_string<Protocol_family::Bin_io>(f), bytes(f));
        EXPECT_EQ(Binable::of_string<Protocol_family::Bin_io>(bytes(f)), f);
    }
    const sockaddr inet = ADDR_INET{addr, 80};
    EXPECT_EQ(Binable::of_string<sockaddr_bin_io>(Binable::to_string<sockaddr_bin_io>(inet)), inet);
    // One byte, the constructor's position; the byte past the last one is no constructor.
    struct row {
        const char* type;
        char byte;
        bool read;
    };
    const std::vector<row> rows = {
        {"socket_domain", 0, true}, {"socket_domain", 2, true}, {"socket_domain", 3, false},
        {"socket_type", 0, true},   {"socket_type", 3, true},   {"socket_type", 4, false},
    };
    for (const row& r : rows) {
        // Built by count, so that byte 0 gives a string of one byte and not an empty one.
        const std::string in(1, r.byte);
        const bool domain = std::string_view(r.type) == "socket_domain";
        // Reads the byte and writes the value again. It is a callable so that the refused rows
        // raise inside `raised` and not here.
        const auto round = [&] {
            return domain ? Binable::to_string<socket_domain_bin_io>(
                                Binable::of_string<socket_domain_bin_io>(in))
                          : Binable::to_string<socket_type_bin_io>(
                                Binable::of_string<socket_type_bin_io>(in));
        };
        if (r.read) {
            EXPECT_EQ(round(), in) << r.type << " " << int(r.byte);
        } else {
            EXPECT_NE(test::raised(round).find(std::string("plinth_unix.") + r.type),
                      std::string::npos)
                << r.type << " " << int(r.byte);
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
