#pragma once

// Everything that crosses an RPC connection's byte stream: each side's header of protocol
// versions, then messages (heartbeat, query, response), every value framed by an 8-byte
// length. Query and response `data` carry the RPC's own values as binary forms; streaming
// RPCs nest one more level of payload in them. Binary forms come from the declarations.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/type_class.hpp"

namespace nimbic::Rpc::Protocol {

using Bigstring = parenlib::Bigstring::t;

namespace Rpc_tag {
using t = std::string;
inline t of_string(std::string s) {
    return s;
}
inline std::string to_string(const t& tag) {
    return tag;
}
// A string's atom.
parenlib::Sexp::t sexp_of_t(const t& tag);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Rpc_tag

namespace Query_id {
using t = int64_t;
// Unique within the process: 0, 1, 2, ... from one counter shared by every connection.
t create();
// An integer atom.
parenlib::Sexp::t sexp_of_t(const t& id);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Query_id

namespace Placeholder_query_id {
using t = Query_id::t;
// The id made while the layer was initialised (0); fills the id slot of streaming initial
// messages.
t value();
void init();
}  // namespace Placeholder_query_id

namespace Rpc_error {

// The S-expression an error carries, as itself in both forms.
struct sexp_conv {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};

struct Version {
    int64_t n = 0;
    bool operator==(const Version&) const = default;
};
using version_marker = std::variant<Version>;
constexpr auto describe(parenlib::tag<version_marker>) {
    return parenlib::poly_variant<version_marker>("rpc.Protocol.Rpc_error.t",
                                                  parenlib::case_<Version>("Version", &Version::n));
}

struct Bin_io_exn {
    parenlib::Sexp::t sexp;
    bool operator==(const Bin_io_exn&) const = default;
};
struct Connection_closed {
    bool operator==(const Connection_closed&) const = default;
};
struct Write_error {
    parenlib::Sexp::t sexp;
    bool operator==(const Write_error&) const = default;
};
struct Uncaught_exn {
    parenlib::Sexp::t sexp;
    bool operator==(const Uncaught_exn&) const = default;
};
struct Unimplemented_rpc {
    Rpc_tag::t name;
    version_marker version;
    bool operator==(const Unimplemented_rpc&) const = default;
};
struct Unknown_query_id {
    Query_id::t id = 0;
    bool operator==(const Unknown_query_id&) const = default;
};
using t = std::variant<Bin_io_exn, Connection_closed, Write_error, Uncaught_exn, Unimplemented_rpc,
                       Unknown_query_id>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "rpc.Protocol.Rpc_error.t",
        case_<Bin_io_exn>("Bin_io_exn", arg<sexp_conv>(&Bin_io_exn::sexp)),
        case_<Connection_closed>("Connection_closed"),
        case_<Write_error>("Write_error", arg<sexp_conv>(&Write_error::sexp)),
        case_<Uncaught_exn>("Uncaught_exn", arg<sexp_conv>(&Uncaught_exn::sexp)),
        case_<Unimplemented_rpc>("Unimplemented_rpc", &Unimplemented_rpc::name,
                                 &Unimplemented_rpc::version),
        case_<Unknown_query_id>("Unknown_query_id", &Unknown_query_id::id));
}
parenlib::Sexp::t sexp_of_t(const t& e);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Rpc_error

namespace Rpc_result {
template <typename A>
using t = plinth::Result::t<A, Rpc_error::t>;
}  // namespace Rpc_result

namespace Header {
using t = std::vector<int64_t>;
parenlib::Sexp::t sexp_of_t(const t& h);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Header

namespace Query {
struct t {
    Rpc_tag::t tag;
    int64_t version = 0;
    Query_id::t id = 0;
    Bigstring data{0};
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("rpc.Protocol.Query.t", parenlib::field("tag", &t::tag),
                               parenlib::field("version", &t::version),
                               parenlib::field("id", &t::id), parenlib::field("data", &t::data));
}
}  // namespace Query

namespace Response {
struct t {
    Query_id::t id = 0;
    Rpc_result::t<Bigstring> data = plinth::Result::Error(Rpc_error::t{});
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("rpc.Protocol.Response.t", parenlib::field("id", &t::id),
                               parenlib::field("data", &t::data));
}
}  // namespace Response

namespace Stream_query {
struct Query {
    Bigstring data{0};
};
struct Abort {};
using t = std::variant<Query, Abort>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("rpc.Protocol.Stream_query.t",
                                     parenlib::case_<Query>("Query", &Query::data),
                                     parenlib::case_<Abort>("Abort"));
}
}  // namespace Stream_query

namespace Stream_initial_message {
template <typename I, typename E>
struct t {
    Placeholder_query_id::t placeholder_id = 0;
    plinth::Result::t<I, E> initial = plinth::Result::Error(E{});
};
template <typename I, typename E>
constexpr auto describe(parenlib::tag<t<I, E>>) {
    return parenlib::record<t<I, E>>("rpc.Protocol.Stream_initial_message.t",
                                     parenlib::field("placeholder_id", &t<I, E>::placeholder_id),
                                     parenlib::field("initial", &t<I, E>::initial));
}
}  // namespace Stream_initial_message

namespace Stream_response_data {
struct Ok {
    Bigstring data{0};
};
struct Eof {};
using t = std::variant<Ok, Eof>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_variant<t>("rpc.Protocol.Stream_response_data.t",
                                     parenlib::case_<Ok>("Ok", &Ok::data),
                                     parenlib::case_<Eof>("Eof"));
}
}  // namespace Stream_response_data

namespace Message {
struct Heartbeat {};
struct Query {
    Protocol::Query::t query;
};
struct Response {
    Protocol::Response::t response;
};
using t = std::variant<Heartbeat, Query, Response>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("rpc.Protocol.Message.t", parenlib::case_<Heartbeat>("Heartbeat"),
                                parenlib::case_<Query>("Query", &Query::query),
                                parenlib::case_<Response>("Response", &Response::response));
}
}  // namespace Message

}  // namespace nimbic::Rpc::Protocol

template <>
struct wirepack::detail::converter_form<nimbic::Rpc::Protocol::Rpc_error::sexp_conv,
                                        parenlib::Sexp::t> {
    using type = Bin<parenlib::Sexp::t>;
};

namespace nimbic::Rpc::Protocol {

// The binary converter families, one per type (`Rpc_error::Bin_io::bin_t`, ...).
namespace Rpc_tag {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Query_id {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Placeholder_query_id {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Rpc_error {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Header {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Query {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Response {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Stream_query {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Stream_initial_message {
template <typename I, typename E>
using Bin_io = wirepack::Binable::S<t<I, E>>;
}
namespace Stream_response_data {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Message {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Rpc_result {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}

}  // namespace nimbic::Rpc::Protocol

namespace nimbic::Rpc::Header {
using t = Protocol::Header::t;
// The versions this side speaks: [1].
const t& local();
// The largest version both headers list; none when they share none.
std::optional<int64_t> negotiate_version(const t& a, const t& b);
inline constexpr const wirepack::Type_class::t<t>& bin_t = Protocol::Header::Bin_io::bin_t;
}  // namespace nimbic::Rpc::Header
