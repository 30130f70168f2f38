// The file-serving protocol's readers: the first byte picks the type and the form (the query
// as the server reads it, a streamed item as the client reads it, an error, a mode or a line in
// binary; the query, the error or the mode as S-expression text), the rest is the value. A
// refused binary form fails with one of the format's read errors, at a position inside it and
// leaving the position cell alone; a refused S-expression fails with a conversion error. An
// accepted value writes back, in binary and as an S-expression where it has one, to a value
// equal to it. A query's file name canonicalises to a fixed point without empty pieces, and a
// line's operations agree on its bytes.
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/wirepack/lib/common.hpp"
#include "concurrency/extra/files/tcp_file_protocol.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace F = nimbic::Tcp_file::Protocol::Open_file;
namespace Code = wirepack::Common::Read_error_code;
using Buf = parenlib::Bigstring::t;

// The read errors of strings, buffers and the constructor bytes.
bool file_serving_documented(const Code::t& code) {
    using C = Code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::String_too_long;
    }
    const auto* s = std::get_if<Code::Sum_tag>(&code);
    return s != nullptr && (s->type_name == "tcp_file.Protocol.Open_file.Mode.t" ||
                            s->type_name == "tcp_file.Protocol.Open_file.Query.t" ||
                            s->type_name == "tcp_file.Protocol.Open_file.Error.t" ||
                            s->type_name == "tcp_file.Protocol.Open_file.Message.t" ||
                            s->type_name == "result.Stable.V1.t");
}

// The value written reads back, filling what was written, to a value that writes the same.
template <typename T>
T file_serving_reads_back(const wirepack::Type_class::t<T>& bin, const T& v) {
    return fuzz::Binary_reads::reads_back(v, bin.writer, bin.reader.read);
}

void file_serving_name(const std::string& name) {
    const std::string canonical = F::canonicalize(name);
    fuzz::require(F::canonicalize(canonical) == canonical, "a canonical name is canonical");
    fuzz::require(canonical.find("//") == std::string::npos &&
                      (canonical == "/" || !canonical.ends_with('/')),
                  "a canonical name has no empty piece");
    fuzz::require(canonical.starts_with('/') == (name.empty() || name.starts_with('/')),
                  "a canonical name is absolute exactly when the name is");
}

void file_serving_query(const F::Query::t& q) {
    fuzz::require(file_serving_reads_back(F::rpc().bin_query, q) == q,
                  "a written query reads back equal");
    fuzz::require(F::Query::t_of_sexp(F::Query::sexp_of_t(q)) == q,
                  "a query reads back from its S-expression");
    file_serving_name(std::get<F::Query::Open>(q).name);
}

void file_serving_error(const F::Error::t& e) {
    fuzz::require(file_serving_reads_back(F::Error::Bin_io::bin_t, e) == e,
                  "a written error reads back equal");
    fuzz::require(F::Error::t_of_sexp(F::Error::sexp_of_t(e)) == e,
                  "an error reads back from its S-expression");
    (void)F::Error::to_string(e);
}

void file_serving_mode(F::Mode::t m) {
    fuzz::require(file_serving_reads_back(F::Mode::Bin_io::bin_t, m) == m,
                  "a written mode reads back equal");
    fuzz::require(F::Mode::t_of_sexp(F::Mode::sexp_of_t(m)) == m,
                  "a mode reads back from its S-expression");
}

void file_serving_message(const F::Message::t& m) {
    file_serving_reads_back(F::Message::Bin_io::bin_t, m);
    const std::string text = F::Message::to_string_exn(m);
    fuzz::require(F::Message::to_string(m) == text &&
                      F::Message::length(m) == static_cast<int64_t>(text.size()) &&
                      fuzz::Binary_reads::bytes(F::Message::to_bigstring(m)) == text,
                  "a line's operations agree on its bytes");
    (void)F::Message::sexp_of_t(m);
}

void file_serving_response(const F::Response::t& r) {
    file_serving_reads_back(F::rpc().bin_update_response, r);
    if (r.result.is_ok()) {
        file_serving_message(r.result.ok_value());
    } else {
        file_serving_error(r.result.error_value());
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(file_serving) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    const Buf bytes = parenlib::Bigstring::of_string(rest);
    switch (static_cast<unsigned char>(input[0]) % 8) {
    case 0:
        if (auto q = fuzz::Binary_reads::read(bytes, F::rpc().bin_query.reader.read,
                                              file_serving_documented)) {
            file_serving_query(*q);
        }
        break;
    case 1:
        if (auto r = fuzz::Binary_reads::read(bytes, F::rpc().bin_update_response.reader.read,
                                              file_serving_documented)) {
            file_serving_response(*r);
        }
        break;
    case 2:
        if (auto e = fuzz::Binary_reads::read(bytes, F::Error::Bin_io::bin_t.reader.read,
                                              file_serving_documented)) {
            file_serving_error(*e);
        }
        break;
    case 3:
        if (auto m = fuzz::Binary_reads::read(bytes, F::Mode::Bin_io::bin_t.reader.read,
                                              file_serving_documented)) {
            file_serving_mode(*m);
        }
        break;
    case 4:
        if (auto m = fuzz::Binary_reads::read(bytes, F::Message::Bin_io::bin_t.reader.read,
                                              file_serving_documented)) {
            file_serving_message(*m);
        }
        break;
    case 5:
        if (auto q = fuzz::Binary_reads::of_text(
                rest, [](const parenlib::Sexp::t& s) { return F::Query::t_of_sexp(s); })) {
            file_serving_query(*q);
        }
        break;
    case 6:
        if (auto e = fuzz::Binary_reads::of_text(
                rest, [](const parenlib::Sexp::t& s) { return F::Error::t_of_sexp(s); })) {
            file_serving_error(*e);
        }
        break;
    default:
        if (auto m = fuzz::Binary_reads::of_text(
                rest, [](const parenlib::Sexp::t& s) { return F::Mode::t_of_sexp(s); })) {
            file_serving_mode(*m);
        }
        break;
    }
}
