/*
 * Implements the conversions and the name rule shared by both ends of the file-serving RPC. Modes,
 * queries and errors use derived S-expression conversions, while messages have a handwritten one
 * that hides buffer contents. The message helpers let a caller treat both kinds of message alike,
 * as a length, a string or a buffer.
 */
#include "concurrency/extra/files/tcp_file_protocol.hpp"

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace nimbic::Tcp_file::Protocol::Open_file {

namespace Mode {
parenlib::Sexp::t sexp_of_t(const t& m) {
    return parenlib::derived_sexp_of(m);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Mode

namespace Query {
parenlib::Sexp::t sexp_of_t(const t& q) {
    return parenlib::derived_sexp_of(q);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Query

namespace Error {
parenlib::Sexp::t sexp_of_t(const t& e) {
    return parenlib::derived_sexp_of(e);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(const t& e) {
    return parenlib::Sexp::to_string_hum(sexp_of_t(e));
}
}  // namespace Error

namespace Message {
parenlib::Sexp::t sexp_of_t(const t& m) {
    if (const auto* s = std::get_if<String>(&m)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("String"), parenlib::Sexp::atom(s->text)});
    }
    // A single atom with a space in it, not a list of two.
    return parenlib::Sexp::atom("Bigstring <opaque>");
}
// Counts bytes, not characters, for both kinds of message.
int64_t length(const t& m) {
    if (const auto* s = std::get_if<String>(&m)) {
        return static_cast<int64_t>(s->text.size());
    }
    // `std::get` cannot pick the wrong case here, as the only other alternative has returned
    // above.
    return std::get<Bigstring>(m).buffer.length();
}
std::string to_string_exn(const t& m) {
    if (const auto* s = std::get_if<String>(&m)) {
        return s->text;
    }
    return plinth::Bigstring::to_string(std::get<Bigstring>(m).buffer);
}
std::optional<std::string> to_string(const t& m) {
    try {
        return to_string_exn(m);
    } catch (const std::exception&) {
        // The option's `None` says the buffer could not be read.
        return std::nullopt;
    }
}
plinth::Bigstring::t to_bigstring(const t& m) {
    if (const auto* s = std::get_if<String>(&m)) {
        return plinth::Bigstring::of_string(s->text);
    }
    return std::get<Bigstring>(m).buffer;
}
}  // namespace Message

const rpc_t& rpc() {
    // Built on the first call and shared by later ones, so it does not depend on the order in
    // which static objects are initialised.
    static const rpc_t open_file =
        Rpc::Pipe_rpc::create("open_file", 1, Query::Bin_io::bin_t, Response::Bin_io::bin_t,
                              wirepack::Type_class::bin_unit);
    return open_file;
}

// Copies the non-empty pieces and joins them with single slashes: "//a//b/" starts as "/", then
// gains "a", "/" and "b", giving "/a/b". Pieces such as "." and ".." are kept as they are, and an
// empty name gives "/".
std::string canonicalize(const std::string& name) {
    // The first piece is empty when the name is empty or starts with a slash.
    std::string out = name.empty() || name.starts_with('/') ? "/" : "";
    // False until the first piece is out, so a leading slash is not doubled.
    bool need_separator = false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (end > start) {
            if (need_separator) {
                out += '/';
            }
            out.append(name, start, end - start);
            need_separator = true;
        }
        // Steps over the slash. After the last piece `end` is the size, so `start` passes it and
        // the loop ends.
        start = end + 1;
    }
    return out;
}

}  // namespace nimbic::Tcp_file::Protocol::Open_file
