// A typed connection's hello and message header, as their readers meet them: the first byte
// picks the type and the form (binary, as on the wire, or S-expression text, as in
// diagnostics), the rest is the value. A refused binary form fails with one of the format's
// read errors, at a position inside it and leaving the position cell alone; a refused
// S-expression fails with a conversion error. An accepted value writes back, in the form it
// came in and in the other, to a value equal to it (printing rounds the time stamp to the
// microsecond; a time outside the calendar has no printed form).
#include <cmath>
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/common.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_wire.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace V = nimbic::Versioned_typed_tcp;
namespace Code = wirepack::Common::Read_error_code;
using Mode = V::Dont_care_about_mode;
using Hello = V::detail::Hello::t<Mode>;
using Header = V::detail::Message_header::t;

// The read errors of strings, integers and the mode's constructor byte.
bool connection_header_documented(const Code::t& code) {
    using C = Code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Neg_int8 || *c == C::Int_code || *c == C::Int_overflow ||
               *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::String_too_long;
    }
    const auto* s = std::get_if<Code::Sum_tag>(&code);
    return s != nullptr && s->type_name == "versioned_typed_tcp.Dont_care_about_mode.t";
}

// The value written reads back, filling what was written, to a value that writes the same.
template <typename T>
T connection_header_reads_back(const T& v) {
    using Io = wirepack::Binable::S<T>;
    return fuzz::Binary_reads::reads_back(v, Io::bin_writer_t, Io::bin_read_t);
}

void connection_header_hello(const Hello& h) {
    fuzz::require(connection_header_reads_back(h) == h, "a written hello reads back equal");
    fuzz::require(V::detail::Hello::t_of_sexp<Mode>(V::detail::Hello::sexp_of_t(h)) == h,
                  "a hello reads back from its S-expression");
}

void connection_header_header(const Header& h) {
    const Header again = connection_header_reads_back(h);
    fuzz::require(again.body_length == h.body_length, "a written header reads back equal");
    parenlib::Sexp::t printed;
    try {
        printed = V::detail::Message_header::sexp_of_t(h);
    } catch (const parenlib::Invalid_argument& e) {
        // A time stamp outside the calendar (not a number, infinite, a year beyond 0..9999) has no
        // printed form.
        if (e.message() != "Time.to_date_ofday" && !e.message().starts_with("Date.create_exn ")) {
            fuzz::fail("only an odd time stamp has no text, not " + e.message());
        }
        return;
    }
    // Printing rounds to the microsecond; the printed date and time read back as the same
    // instant, up to that and the float's own precision.
    const Header read = V::detail::Message_header::t_of_sexp(printed);
    const double off = std::abs(read.time_stamp - h.time_stamp);
    fuzz::require(read.body_length == h.body_length && off <= 1e-6 + 1e-15 * std::abs(h.time_stamp),
                  "a header reads back from its S-expression");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(connection_header) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 4) {
    case 0:
        if (auto h = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest),
                                              wirepack::Binable::S<Hello>::bin_read_t,
                                              connection_header_documented)) {
            connection_header_hello(*h);
        }
        break;
    case 1:
        if (auto h = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest),
                                              wirepack::Binable::S<Header>::bin_read_t,
                                              connection_header_documented)) {
            connection_header_header(*h);
        }
        break;
    case 2:
        if (auto h = fuzz::Binary_reads::of_text(rest, [](const parenlib::Sexp::t& s) {
                return V::detail::Hello::t_of_sexp<Mode>(s);
            })) {
            connection_header_hello(*h);
        }
        break;
    default:
        if (auto h = fuzz::Binary_reads::of_text(rest, [](const parenlib::Sexp::t& s) {
                return V::detail::Message_header::t_of_sexp(s);
            })) {
            connection_header_header(*h);
        }
        break;
    }
}
