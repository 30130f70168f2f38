#pragma once

// What a file server and its clients share: the one streaming RPC "open_file", its query, the
// streamed items and the error, and the canonical form of a file name.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "concurrency/extra/rpc/rpc_streaming.hpp"

namespace nimbic::Tcp_file::Protocol::Open_file {

namespace Mode {
// `Read`: the lines on disk, then what is written later; `Tail`: only what is written later.
enum class t { Read, Tail };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("tcp_file.Protocol.Open_file.Mode.t", "Read", "Tail");
}
parenlib::Sexp::t sexp_of_t(const t& m);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Mode

namespace Query {
struct Open {
    std::string name;
    Mode::t mode = Mode::t::Read;
    bool operator==(const Open&) const = default;
};
using t = std::variant<Open>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("tcp_file.Protocol.Open_file.Query.t",
                                parenlib::case_<Open>("Open", &Open::name, &Open::mode));
}
parenlib::Sexp::t sexp_of_t(const t& q);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Query

namespace Error {
struct File_not_found {
    std::string name;
    bool operator==(const File_not_found&) const = default;
};
struct Unknown {
    std::string text;
    bool operator==(const Unknown&) const = default;
};
using t = std::variant<File_not_found, Unknown>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "tcp_file.Protocol.Open_file.Error.t",
        parenlib::case_<File_not_found>("File_not_found", &File_not_found::name),
        parenlib::case_<Unknown>("Unknown", &Unknown::text));
}
parenlib::Sexp::t sexp_of_t(const t& e);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;
// The indented S-expression.
std::string to_string(const t& e);
}  // namespace Error

namespace Message {
// One line's text, without the line ending the server adds.
struct String {
    std::string text;
};
struct Bigstring {
    plinth::Bigstring::t buffer{0};
};
using t = std::variant<String, Bigstring>;
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>("tcp_file.Protocol.Open_file.Message.t",
                                parenlib::case_<String>("String", &String::text),
                                parenlib::case_<Bigstring>("Bigstring", &Bigstring::buffer));
}
// (String <text>), or the atom "Bigstring <opaque>": the bytes are not shown.
parenlib::Sexp::t sexp_of_t(const t& m);
using Bin_io = wirepack::Binable::S<t>;

int64_t length(const t& m);
// A copy of a buffer's bytes.
std::string to_string_exn(const t& m);
std::optional<std::string> to_string(const t& m);
// A `Bigstring` message's own buffer; a copy of a `String` message's text.
plinth::Bigstring::t to_bigstring(const t& m);
}  // namespace Message

namespace Response {
// One streamed item. A record around the result, since pipes need a default value; its binary
// form is the result's.
struct t {
    plinth::Result::t<Message::t, Error::t> result = plinth::Result::Ok(Message::t{});
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("tcp_file.Protocol.Open_file.Response.t",
                               parenlib::field("result", &t::result));
}
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Response

// "open_file", version 1; the RPC's own error is never used.
using rpc_t = Rpc::Pipe_rpc::t<Query::t, Response::t, plinth::unit>;
const rpc_t& rpc();

// Empty pieces between slashes dropped; a leading slash kept as one. No file-system lookup.
std::string canonicalize(const std::string& name);

}  // namespace nimbic::Tcp_file::Protocol::Open_file
