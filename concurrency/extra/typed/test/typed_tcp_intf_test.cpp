/*
 * Compile-time checks of the typed TCP concepts: a concept that accepts or rejects the wrong type
 * stops the build, and nothing runs. One description satisfies the argument concept, while the
 * other two differ from it in their transport and must fail. The server made from the good
 * description satisfies the server concept.
 */
#include "concurrency/extra/typed/typed_tcp_intf.hpp"

#include <string>

#include <gtest/gtest.h>

#include "concurrency/extra/typed/typed_tcp.hpp"

namespace nimbic {
namespace {

using Simple_arg = Typed_tcp::detail::Simple_description<std::string, int64_t>;

// A transport that cannot tell when its writes have gone out.
struct Unflushed {
    using t = std::pair<Reader::t, Writer::t>;
    // Declarations are enough, since a concept asks only whether the calls would compile.
    static Deferred::t<t> create(const Reader::t& r, const Writer::t& w);
    static Deferred::t<plinth::unit> close(const t& c);
    static Deferred::t<Reader::Read_result::t<std::string>> read(const t& c, int64_t max_len);
    static void write(const t& c, const std::string& m);
};
struct Unflushed_arg {
    using Client_message = std::string;
    using Server_message = std::string;
    using Transport = Unflushed;
};
// A transport reading messages of another type than the description's.
struct Misread_arg {
    using Client_message = int64_t;
    using Server_message = std::string;
    using Transport = Typed_tcp::detail::Simple_transport<std::string, std::string>;
};

static_assert(Typed_tcp_intf::Arg<Simple_arg>);
static_assert(!Typed_tcp_intf::Arg<Unflushed_arg>);
static_assert(!Typed_tcp_intf::Arg<Misread_arg>);
static_assert(Typed_tcp_intf::S<Typed_tcp::Make<Simple_arg>>);
// Even a valid description is not itself a server.
static_assert(!Typed_tcp_intf::S<Simple_arg>);

}  // namespace
}  // namespace nimbic
