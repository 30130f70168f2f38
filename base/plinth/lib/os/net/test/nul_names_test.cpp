// Addresses, host, protocol and service names and socket paths holding a NUL byte name
// nothing: cut at the NUL they would name the address, host or file before it.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_unix {
namespace {

using namespace std::string_literals;

TEST(NulNamesNetTest, AnAddressTextHoldingANulIsRefused) {
    EXPECT_THROW(Inet_addr::of_string("10.0.0.1\0.evil"s), parenlib::Failure);
    EXPECT_THROW(Inet_addr::of_string("::1\0.evil"s), parenlib::Failure);
    // The reader fails as it does for any text that is no address.
    EXPECT_THROW(Inet_addr::t_of_sexp(parenlib::Sexp::atom("10.0.0.1\0.evil"s)),
                 parenlib::Conv::Of_sexp_error);
    EXPECT_ANY_THROW(Inet_addr::of_string_or_getbyname("127.0.0.1\0.evil"s));
}

TEST(NulNamesNetTest, LookUpsOfANameHoldingANulFindNothing) {
    EXPECT_EQ(Host::getbyname("localhost\0.evil"s), std::nullopt);
    EXPECT_THROW(Host::getbyname_exn("localhost\0.evil"s), Host::Getbyname);
    EXPECT_EQ(Protocol::getbyname("tcp\0x"s), std::nullopt);
    EXPECT_THROW(Protocol::getbyname_exn("tcp\0x"s), Protocol::Getbyname);
    EXPECT_EQ(Service::getbyname("ssh\0x"s, "tcp"), std::nullopt);
    EXPECT_EQ(Service::getbyname("ssh", "tcp\0x"s), std::nullopt);
    EXPECT_THROW(Service::getbyname_exn("ssh\0x"s, "tcp"), Service::Getbyname);
    EXPECT_EQ(Service::getbyport(22, "tcp\0x"s), std::nullopt);
    EXPECT_THROW(getaddrinfo("127.0.0.1\0.evil"s, "", {}), Getaddrinfo);
    EXPECT_THROW(getaddrinfo("127.0.0.1", "80\0x"s, {}), Getaddrinfo);
}

class NulSocketPathTest : public test::Scratch_dir {};

TEST_F(NulSocketPathTest, ASocketPathHoldingANulNamesNoFile) {
    const File_descr::t s = socket(socket_domain::PF_UNIX_, socket_type::SOCK_STREAM_, 0);
    try {
        bind(s, ADDR_UNIX{path("sock") + "\0x"s});
        ADD_FAILURE() << "no error";
    } catch (const Unix_error& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.function(), "bind");
    }
    EXPECT_EQ(::access(path("sock").c_str(), F_OK), -1);
    // A name in the abstract namespace begins with a NUL and is taken whole.
    bind(s, ADDR_UNIX{"\0nul_names_test."s + std::to_string(::getpid()) + "\0x"s});
    close(s);
}

}  // namespace
}  // namespace plinth::Plinth_unix
