#pragma once

// The ways an RPC handshake fails, and the exception that carries one.

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/variant.hpp"

namespace nimbic::Rpc::Handshake_error {

namespace T {
struct Eof {
    bool operator==(const Eof&) const = default;
};
struct Negotiation_failed {
    bool operator==(const Negotiation_failed&) const = default;
};
struct Negotiated_unexpected_version {
    int64_t version = 0;
    bool operator==(const Negotiated_unexpected_version&) const = default;
};
// The peer's header did not arrive within the handshake's time limit.
struct Timeout {
    bool operator==(const Timeout&) const = default;
};
using t = std::variant<Eof, Negotiation_failed, Negotiated_unexpected_version, Timeout>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::case_;
    return parenlib::variant<t>(
        "rpc.Handshake_error.T.t", case_<Eof>("Eof"),
        case_<Negotiation_failed>("Negotiation_failed"),
        case_<Negotiated_unexpected_version>("Negotiated_unexpected_version",
                                             &Negotiated_unexpected_version::version),
        case_<Timeout>("Timeout"));
}
parenlib::Sexp::t sexp_of_t(const t& e);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace T

using T::sexp_of_t;
using T::t_of_sexp;
std::string to_string(const T::t& e);
T::t of_string(const std::string& s);

class Handshake_error : public parenlib::Exn_magic::exn<Handshake_error, T::t> {
    using exn::exn;
};

// `Error e` becomes `Error` of the exception carrying e.
template <typename A>
plinth::Result::t<A, std::exception_ptr> result_to_exn_result(const plinth::Result::t<A, T::t>& r) {
    if (r.is_ok()) {
        return plinth::Result::Ok(r.ok_value());
    }
    return plinth::Result::Error(std::make_exception_ptr(Handshake_error(r.error_value())));
}

namespace detail {
// Prints the exception as (rpc.Handshake_error.Handshake_error <error>).
void register_exception();
}  // namespace detail

}  // namespace nimbic::Rpc::Handshake_error
