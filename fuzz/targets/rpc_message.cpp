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
#include <utility>
#include <variant>

#include "base/sexp/bigstring.hpp"
#include "base/sexp/exception.hpp"
#include "base/sexp/of_sexp_error.hpp"
#include "base/sexp/parse_error.hpp"
#include "base/sexp/reader.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/rpc_protocol.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace P = nimbic::Rpc::Protocol;
namespace Code = wirepack::Common::Read_error_code;
using Buf = parenlib::Bigstring::t;
// Initial messages of a streaming RPC whose initial response and error are strings.
using Initial = P::Stream_initial_message::Bin_io<std::string, std::string>;

std::string rpc_message_bytes(const Buf& b) {
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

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

bool rpc_message_buffer_short(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const wirepack::Common::Buffer_short&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What `Io` reads from the start of `b`; nothing when it refuses the bytes.
template <typename Io>
auto rpc_message_read(const Buf& b)
    -> std::optional<decltype(Io::bin_read_t(b, std::declval<int64_t&>()))> {
    int64_t pos = 0;
    try {
        auto v = Io::bin_read_t(b, pos);
        fuzz::require(pos > 0 && pos <= b.length(), "an accepted value lies inside the buffer");
        return v;
    } catch (const wirepack::Common::Read_error& e) {
        if (!rpc_message_documented(e.code())) {
            fuzz::fail("a refusal is a documented read error, not " + Code::to_string(e.code()));
        }
        fuzz::require(e.position() >= 0 && e.position() <= b.length(),
                      "a read error points inside the buffer");
    } catch (const wirepack::Common::Read_exc& e) {
        fuzz::require(rpc_message_buffer_short(e.inner()), "a wrapped refusal is a short buffer");
        fuzz::require(e.position() >= 0 && e.position() <= b.length(),
                      "a short buffer points inside the buffer");
    }
    fuzz::require(pos == 0, "a refused read leaves the position");
    return std::nullopt;
}

// The value written reads back, filling what was written, to a value that writes the same.
template <typename Io, typename T>
T rpc_message_reads_back(const T& v) {
    const Buf once = wirepack::Utils::bin_dump(Io::bin_writer_t, v);
    int64_t pos = 0;
    const T again = Io::bin_read_t(once, pos);
    fuzz::require(pos == once.length(), "a written value fills its bytes");
    fuzz::require(rpc_message_bytes(wirepack::Utils::bin_dump(Io::bin_writer_t, again)) ==
                      rpc_message_bytes(once),
                  "a written value reads back equal");
    return again;
}

template <typename Io>
auto rpc_message_check(const Buf& b) {
    auto v = rpc_message_read<Io>(b);
    if (v) {
        rpc_message_reads_back<Io>(*v);
    }
    return v;
}

// As `rpc_message_check`, for a type that compares its values.
template <typename Io>
auto rpc_message_check_equal(const Buf& b) {
    auto v = rpc_message_read<Io>(b);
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

// What `read` makes of the S-expression text; nothing when the text is no single
// S-expression or the reader refuses it with a conversion error.
template <typename F>
auto rpc_message_of_text(std::string_view text, F read)
    -> std::optional<decltype(read(std::declval<const parenlib::Sexp::t&>()))> {
    parenlib::Sexp::t s;
    try {
        s = parenlib::Sexp::of_string(text);
    } catch (const parenlib::Sexp::Parse_error&) {
        return std::nullopt;
    } catch (const parenlib::Failure&) {
        return std::nullopt;
    }
    try {
        return read(s);
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return std::nullopt;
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
        if (auto h = rpc_message_of_text(input.substr(1), [](const parenlib::Sexp::t& s) {
                return P::Header::t_of_sexp(s);
            })) {
            rpc_message_header(*h);
        }
        break;
    default:
        if (auto e = rpc_message_of_text(input.substr(1), [](const parenlib::Sexp::t& s) {
                return P::Rpc_error::t_of_sexp(s);
            })) {
            rpc_message_error(*e);
        }
        break;
    }
}
