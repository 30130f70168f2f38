#pragma once

// Remote procedure calls addressed by a name (any S-expression) and an optional integer
// version, whose requests and replies are S-expressions. A definition (`t<I, O>`) holds the
// name, the version, the converters of the input and output types and the help shown for it;
// this header also holds the reply (`Response`), the key of a handler's table
// (`Handler::Key`), the caller's side (encoding requests, decoding replies) and the two
// built-in definitions. Everything here is an immutable value; nothing keeps state.
//
// Payloads travel either as the value's S-expression or as one atom holding exactly the
// value's binary form (raw bytes, NULs included: no length prefix, no text encoding).

#include <compare>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Live_rpc {

// The version a definition serves: `Num` n, or none. Never serialised as such.
struct Num {
    int64_t n = 0;
    bool operator==(const Num&) const = default;
};
struct Unversioned : Constant_case<Unversioned> {};
using version = std::variant<Num, Unversioned>;

// The converter bundle of a value type: its binary type class, then its S-expression reader
// and writer.
template <typename T>
struct Sexp_and_bin {
    wirepack::Type_class::t<T> bin;
    std::function<T(const parenlib::Sexp::t&)> t_of_sexp;
    std::function<parenlib::Sexp::t(const T&)> sexp_of_t;
};
// The bundle of a type from its binary module `M` and the given S-expression converters.
template <typename T, typename M = wirepack::Binable::S<T>>
Sexp_and_bin<T> sexp_and_bin(std::function<T(const parenlib::Sexp::t&)> t_of_sexp,
                             std::function<parenlib::Sexp::t(const T&)> sexp_of_t) {
    return {M::bin_t, std::move(t_of_sexp), std::move(sexp_of_t)};
}

// The bundle's reader and writer of S-expressions.
template <typename T>
T of_sexp(const Sexp_and_bin<T>& b, const parenlib::Sexp::t& s) {
    return b.t_of_sexp(s);
}
template <typename T>
parenlib::Sexp::t to_sexp(const Sexp_and_bin<T>& b, const T& v) {
    return b.sexp_of_t(v);
}
// One atom holding exactly the value's binary form.
template <typename T>
parenlib::Sexp::t to_bin_sexp(const Sexp_and_bin<T>& b, const T& v);
// The value whose binary form is the whole atom `s`. A list raises the conversion error
// "found list; expected atom"; bytes that do not decode, or that remain after the value, raise
// the conversion error carrying the reader's exception and the atom.
template <typename T>
T of_bin_sexp(const Sexp_and_bin<T>& b, const parenlib::Sexp::t& s);

// An RPC definition over input type I and output type O.
template <typename I, typename O>
struct t {
    parenlib::Sexp::t rpc_name;
    version rpc_version;
    Sexp_and_bin<I> input;
    Sexp_and_bin<O> output;
    // True: the input's S-expression must be a list, whose elements are the request's
    // arguments. False: that S-expression is the one argument.
    bool drop_outer_parens = false;
    std::string help;
    std::vector<std::pair<I, O>> examples;
};

// Builds the definition; checks nothing.
template <typename I, typename O>
t<I, O> create(parenlib::Sexp::t rpc_name, version rpc_version, bool drop_outer_parens,
               Sexp_and_bin<I> input, Sexp_and_bin<O> output, std::string help,
               std::vector<std::pair<I, O>> examples) {
    return {std::move(rpc_name), rpc_version,     std::move(input),   std::move(output),
            drop_outer_parens,   std::move(help), std::move(examples)};
}

// What an RPC author describes: the types `input` and `output` (converted by
// `parenlib::sexp_of` / `of_sexp`, their binary forms by `wirepack::Binable::S`), the name, the
// version, whether the input's outer parentheses are dropped, the help text and the examples.
template <typename D>
concept S = requires {
    typename D::input;
    typename D::output;
    { D::rpc_name() } -> std::same_as<parenlib::Sexp::t>;
    { D::rpc_version } -> std::convertible_to<version>;
    { D::drop_outer_parens } -> std::convertible_to<bool>;
    { D::help() } -> std::convertible_to<std::string>;
    {
        D::examples()
        } -> std::convertible_to<std::vector<std::pair<typename D::input, typename D::output>>>;
};

// The definition an author describes with `S`.
template <S D>
struct Create {
    using input = typename D::input;
    using output = typename D::output;
    static t<input, output> rpc();
};

// A request's key in a handler's table. Every `Versioned` key sorts before every `Unversioned`
// one; names compare with atoms before lists, atoms byte by byte, lists element by element
// with a proper prefix first.
namespace Handler::Key {
namespace Sexp {
// An RPC name, ordered; its own form spells the constructors out: (Atom foo),
// (List ((Atom foo) (Atom bar))).
struct t {
    parenlib::Sexp::t sexp;
    bool operator==(const t&) const = default;
    std::strong_ordering operator<=>(const t& o) const { return sexp <=> o.sexp; }
};
parenlib::Sexp::t sexp_of_t(const t& name);
// Reads "Atom"/"atom" and "List"/"list" without recursing on the depth of the input; errors
// at "live_rpc.Handler.Key.Sexp.t".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Sexp
namespace T {
struct Versioned {
    Sexp::t name;
    int64_t version = 0;
    auto operator<=>(const Versioned&) const = default;
};
struct Unversioned {
    Sexp::t name;
    auto operator<=>(const Unversioned&) const = default;
};
// The variant's own order is the key order: index first, then the fields.
using t = std::variant<Versioned, Unversioned>;
int compare(const t& a, const t& b);
// (Versioned <name> <version>) and (Unversioned <name>), names in the spelled-out form;
// errors at "live_rpc.Handler.Key.T.t".
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace T
using description = Module_description<T::t, T::compare, T::sexp_of_t, T::t_of_sexp>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` (the handler's
// implementation table) and `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
// The key a definition's implementation is filed under.
T::t of_version(const parenlib::Sexp::t& rpc_name, const version& v);
}  // namespace Handler::Key

// The reply: the output's S-expression (or payload atom), or a rendered error. Form (Ok
// <payload>) and (Error <message>), fixed by the protocol.
namespace Response {
TOLVAR_FIELD_CASE(Ok, parenlib::Sexp::t, payload);
TOLVAR_FIELD_CASE(Error, std::string, message);
using t = std::variant<Ok, Error>;
PARENLIB_SEXP_CONVERTERS(t);
// `Ok` of the payload, or the error whose text is the message.
plinth::Or_error::t<parenlib::Sexp::t> to_or_error(const t& r);
}  // namespace Response

// The caller's side.

// (<rpc_name> <argument> ...). The input's converter raising gives its error; with
// `drop_outer_parens` an input written as an atom gives "Bad RPC spec: drop_outer_parens
// specified, but sexp representation is an Atom: <atom>".
template <typename I, typename O>
plinth::Or_error::t<parenlib::Sexp::t> sexp_encode_input(const t<I, O>& rpc,
                                                         const std::type_identity_t<I>& input);
// ((%%bin%% <rpc_name> <version>) <payload>); an unversioned definition gives "bin_encode not
// supported on unversioned RPCs: <rpc_name>".
template <typename I, typename O>
plinth::Or_error::t<parenlib::Sexp::t> bin_encode_input(const t<I, O>& rpc,
                                                        const std::type_identity_t<I>& input);
// The output of a reply to an S-expression (binary) request; a malformed reply, an (Error
// <message>) reply or a payload that does not convert gives the error.
template <typename I, typename O>
plinth::Or_error::t<O> sexp_decode_output(const t<I, O>& rpc, const parenlib::Sexp::t& reply);
template <typename I, typename O>
plinth::Or_error::t<O> bin_decode_output(const t<I, O>& rpc, const parenlib::Sexp::t& reply);

// The built-in definitions, both unversioned: "rpcs" (the unit, answered with the served
// names) and "rpc-help" (an RPC name, answered with its help page). Built by `tolvar::init`.
using rpcs_t = t<std::monostate, std::vector<parenlib::Sexp::t>>;
using rpc_help_t = t<parenlib::Sexp::t, std::string>;
const rpcs_t& rpcs();
const rpc_help_t& rpc_help();

namespace detail {
void init();
// The value whose binary form is all of `bytes`.
template <typename T>
T read_whole(const wirepack::Type_class::t<T>& bin, const std::string& bytes);
[[noreturn]] void raise_found_list(const parenlib::Sexp::t& s);
[[noreturn]] void raise_undecodable(const std::exception_ptr& e, const parenlib::Sexp::t& s);
[[noreturn]] void raise_bytes_left_over();
plinth::Or_error::t<parenlib::Sexp::t> request_of_input_sexp(const parenlib::Sexp::t& rpc_name,
                                                             bool drop_outer_parens,
                                                             const parenlib::Sexp::t& input);
plinth::Or_error::error_case unversioned_bin_encode(const parenlib::Sexp::t& rpc_name);
parenlib::Sexp::t bin_request(const parenlib::Sexp::t& rpc_name, int64_t version,
                              const parenlib::Sexp::t& payload);
}  // namespace detail

// ---- implementation ----

template <typename T>
parenlib::Sexp::t to_bin_sexp(const Sexp_and_bin<T>& b, const T& v) {
    wirepack::Common::buf buf(b.bin.writer.size(v));
    b.bin.writer.write(buf, 0, v);
    return parenlib::Sexp::atom(parenlib::Bigstring::sub_string(buf, 0, buf.length()));
}

template <typename T>
T detail::read_whole(const wirepack::Type_class::t<T>& bin, const std::string& bytes) {
    const wirepack::Common::buf buf = parenlib::Bigstring::of_string(bytes);
    wirepack::Common::pos p = 0;
    T v = bin.reader.read(buf, p);
    if (p != buf.length()) {
        raise_bytes_left_over();
    }
    return v;
}

template <typename T>
T of_bin_sexp(const Sexp_and_bin<T>& b, const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        detail::raise_found_list(s);
    }
    try {
        return detail::read_whole(b.bin, s.text());
    } catch (...) {
        detail::raise_undecodable(std::current_exception(), s);
    }
}

template <S D>
t<typename D::input, typename D::output> Create<D>::rpc() {
    const auto bundle = [](auto witness) {
        using T = decltype(witness);
        return sexp_and_bin<T>([](const parenlib::Sexp::t& s) { return parenlib::of_sexp<T>(s); },
                               [](const T& v) { return parenlib::sexp_of(v); });
    };
    return create<input, output>(D::rpc_name(), D::rpc_version, D::drop_outer_parens,
                                 bundle(input{}), bundle(output{}), D::help(), D::examples());
}

template <typename I, typename O>
plinth::Or_error::t<parenlib::Sexp::t> sexp_encode_input(const t<I, O>& rpc,
                                                         const std::type_identity_t<I>& input) {
    auto sexp = plinth::Or_error::try_with([&] { return to_sexp(rpc.input, input); });
    if (sexp.is_error()) {
        return plinth::Result::Error(sexp.error_value());
    }
    return detail::request_of_input_sexp(rpc.rpc_name, rpc.drop_outer_parens, sexp.ok_value());
}

template <typename I, typename O>
plinth::Or_error::t<parenlib::Sexp::t> bin_encode_input(const t<I, O>& rpc,
                                                        const std::type_identity_t<I>& input) {
    const Num* num = std::get_if<Num>(&rpc.rpc_version);
    if (num == nullptr) {
        return detail::unversioned_bin_encode(rpc.rpc_name);
    }
    return plinth::Result::Ok(
        detail::bin_request(rpc.rpc_name, num->n, to_bin_sexp(rpc.input, input)));
}

template <typename I, typename O>
plinth::Or_error::t<O> sexp_decode_output(const t<I, O>& rpc, const parenlib::Sexp::t& reply) {
    return plinth::Or_error::try_with_join([&]() -> plinth::Or_error::t<O> {
        auto payload = Response::to_or_error(Response::t_of_sexp(reply));
        if (payload.is_error()) {
            return plinth::Result::Error(payload.error_value());
        }
        return plinth::Result::Ok(of_sexp(rpc.output, payload.ok_value()));
    });
}

template <typename I, typename O>
plinth::Or_error::t<O> bin_decode_output(const t<I, O>& rpc, const parenlib::Sexp::t& reply) {
    return plinth::Or_error::try_with_join([&]() -> plinth::Or_error::t<O> {
        auto payload = Response::to_or_error(Response::t_of_sexp(reply));
        if (payload.is_error()) {
            return plinth::Result::Error(payload.error_value());
        }
        return plinth::Result::Ok(of_bin_sexp(rpc.output, payload.ok_value()));
    });
}

}  // namespace tolvar::Live_rpc
