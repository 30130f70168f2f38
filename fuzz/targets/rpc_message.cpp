// The RPC wire readers over the body of one frame: the first byte picks the value (the header
// of versions, a message, or one of the payloads that queries and responses carry), the rest
// is its binary form; or the header or an error as S-expression text. A refused body fails
// with one of the format's read errors, at a position inside it and leaving the position cell
// alone, refused text with a conversion error; an accepted value writes back to bytes that
// read back to the same value, and the errors also read back from their S-expressions; a
// header negotiates a version only from what both sides list.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/wirepack/lib/common.hpp"
#include "concurrency/extra/rpc/rpc_protocol.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace P = nimbic::Rpc::Protocol;
namespace Code = wirepack::Common::Read_error_code;
using Buf = parenlib::Bigstring::t;
// Initial messages of a streaming RPC whose initial response and error are strings.
using Initial = P::Stream_initial_message::Bin_io<std::string, std::string>;

// The read errors these types can meet: integer and length codes, variant tags, and the
// constructor indexes and tag words of the types the body is made of.
bool rpc_message_documented(const Code::t& code) {
    using C = Code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Neg_int8 || *c == C::Int_code || *c == C::Int_overflow ||
               *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::String_too_long ||
               *c == C::Array_too_long || *c == C::Variant_tag;
    }
    if (const auto* s = std::get_if<Code::Sum_tag>(&code)) {
        return s->type_name == "rpc.Protocol.Rpc_error.t" ||
               s->type_name == "rpc.Protocol.Message.t" || s->type_name == "result.Stable.V1.t" ||
               s->type_name == "plinth_sexp.t";
    }
    if (const auto* v = std::get_if<Code::Variant>(&code)) {
        return v->type_name == "rpc.Protocol.Rpc_error.t" ||
               v->type_name == "rpc.Protocol.Stream_query.t" ||
               v->type_name == "rpc.Protocol.Stream_response_data.t";
    }
    return false;
}

// The value written reads back, filling what was written, to a value that writes the same.
template <typename Io, typename T>
T rpc_message_reads_back(const T& v) {
    return fuzz::Binary_reads::reads_back(v, Io::bin_writer_t, Io::bin_read_t);
}

template <typename Io>
auto rpc_message_check(const Buf& b) {
    auto v = fuzz::Binary_reads::read(b, Io::bin_read_t, rpc_message_documented);
    if (v) {
        rpc_message_reads_back<Io>(*v);
    }
    return v;
}

// As `rpc_message_check`, for a type that compares its values.
template <typename Io>
auto rpc_message_check_equal(const Buf& b) {
    auto v = fuzz::Binary_reads::read(b, Io::bin_read_t, rpc_message_documented);
    if (v) {
        fuzz::require(rpc_message_reads_back<Io>(*v) == *v, "a written value reads back equal");
    }
    return v;
}

void rpc_message_error(const P::Rpc_error::t& e) {
    fuzz::require(P::Rpc_error::t_of_sexp(P::Rpc_error::sexp_of_t(e)) == e,
                  "an error reads back from its S-expression");
}

void rpc_message_header(const P::Header::t& h) {
    namespace H = nimbic::Rpc::Header;
    fuzz::require(P::Header::t_of_sexp(P::Header::sexp_of_t(h)) == h,
                  "a header reads back from its S-expression");
    const std::optional<int64_t> agreed = H::negotiate_version(H::local(), h);
    fuzz::require(agreed == H::negotiate_version(h, H::local()), "negotiation is symmetric");
    const bool shared = std::ranges::find(h, 1) != h.end();
    fuzz::require(agreed == (shared ? std::optional<int64_t>(1) : std::nullopt),
                  "a header agrees on 1 exactly when it lists 1");
}

// The payloads a message's data may carry, read as the streaming layers read them.
void rpc_message_payloads(const P::Message::t& m) {
    if (const auto* q = std::get_if<P::Message::Query>(&m)) {
        rpc_message_check<P::Stream_query::Bin_io>(q->query.data);
        return;
    }
    if (const auto* r = std::get_if<P::Message::Response>(&m)) {
        const auto& data = r->response.data;
        if (data.is_error()) {
            rpc_message_error(data.error_value());
            return;
        }
        rpc_message_check<P::Stream_response_data::Bin_io>(data.ok_value());
        rpc_message_check<Initial>(data.ok_value());
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(rpc_message) {
    if (input.empty()) {
        return;
    }
    const Buf body = parenlib::Bigstring::of_string(input.substr(1));
    switch (static_cast<unsigned char>(input[0]) % 8) {
    case 0:
        if (auto h = rpc_message_check_equal<P::Header::Bin_io>(body)) {
            rpc_message_header(*h);
        }
        break;
    case 1:
        if (auto m = rpc_message_check<P::Message::Bin_io>(body)) {
            rpc_message_payloads(*m);
        }
        break;
    case 2:
        if (auto e = rpc_message_check_equal<P::Rpc_error::Bin_io>(body)) {
            rpc_message_error(*e);
        }
        break;
    case 3:
        rpc_message_check<P::Stream_query::Bin_io>(body);
        break;
    case 4:
        rpc_message_check<P::Stream_response_data::Bin_io>(body);
        break;
    case 5:
        rpc_message_check<Initial>(body);
        break;
    case 6:
        if (auto h = fuzz::Binary_reads::of_text(input.substr(1), [](const parenlib::Sexp::t& s) {
                return P::Header::t_of_sexp(s);
            })) {
            rpc_message_header(*h);
        }
        break;
    default:
        if (auto e = fuzz::Binary_reads::of_text(input.substr(1), [](const parenlib::Sexp::t& s) {
                return P::Rpc_error::t_of_sexp(s);
            })) {
            rpc_message_error(*e);
        }
        break;
    }
}
