#pragma once

// What a typed versioned connection writes besides message bodies: the hello that opens it
// (name, mode, offered versions, credentials) and the header before every body (time stamp,
// body length). Both travel as framed binary messages; their S-expressions serve diagnostics.
// Only the connection code of an instance writes and reads them, so they stay in `detail`.

#include <cstdint>
#include <string>

#include "base/sexp/conv/generic_forwarders.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_messages.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_version.hpp"

namespace nimbic::Versioned_typed_tcp {

// A mode module: `t` with its converters, `current()` and `equal(a, b)`.
template <typename M>
concept mode_module = requires(const typename M::t& m) {
    { M::current() } -> std::convertible_to<typename M::t>;
    { M::equal(m, m) } -> std::convertible_to<bool>;
};

namespace detail {

namespace Hello {
template <typename Mode>
struct t {
    std::string name;
    typename Mode::t mode{};
    Version::t send_version = 0;
    Version::t recv_version = 0;
    std::string credentials;
    bool operator==(const t&) const = default;
};
template <typename Mode>
constexpr auto describe(parenlib::tag<t<Mode>>) {
    using parenlib::field;
    using R = t<Mode>;
    return parenlib::record<R>("versioned_typed_tcp.Make.Hello.t", field("name", &R::name),
                               field("mode", &R::mode), field("send_version", &R::send_version),
                               field("recv_version", &R::recv_version),
                               field("credentials", &R::credentials));
}
// The hello of this side, in the mode `Mode::current()` gives now.
template <typename Mode>
t<Mode> create(std::string name, Version::t send_version, Version::t recv_version,
               std::string credentials) {
    return t<Mode>{std::move(name), Mode::current(), send_version, recv_version,
                   std::move(credentials)};
}
PARENLIB_GENERIC_SEXP_CONVERTERS((typename Mode), t<Mode>)
template <typename Mode>
using Bin_io = wirepack::Binable::S<t<Mode>>;
// The hello as an error carries it: the versions in 64 bits, so a hello whose versions its
// writers refuse still prints.
template <typename Mode>
parenlib::Sexp::t sexp_of_refused(const t<Mode>& h) {
    using parenlib::field;
    using R = t<Mode>;
    using Wide = parenlib::Conv::int64;
    static constexpr auto declaration = parenlib::record<R>(
        "versioned_typed_tcp.Make.Hello.t", field("name", &R::name), field("mode", &R::mode),
        field("send_version", &R::send_version).template conv<Wide>(),
        field("recv_version", &R::recv_version).template conv<Wide>(),
        field("credentials", &R::credentials));
    return declaration.sexp_of(h);
}
}  // namespace Hello

namespace Message_header {
struct t {
    // The sender's clock at the send.
    plinth::Time::t time_stamp = 0;
    int64_t body_length = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("versioned_typed_tcp.Make.Message_header.t",
                               field("time_stamp", &t::time_stamp).conv<Conv::time>(),
                               field("body_length", &t::body_length));
}
parenlib::Sexp::t sexp_of_t(const t& h);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Message_header

}  // namespace detail

}  // namespace nimbic::Versioned_typed_tcp
