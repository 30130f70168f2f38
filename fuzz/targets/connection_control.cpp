// What typed connections hand their owners, as their readers meet it: the first byte picks the
// type (a server's or a client's control message, a client's envelope, a read result) and the
// form (binary or S-expression text), the rest is the value. A refused binary form fails with
// one of the format's read errors, at a position inside it and leaving the position cell
// alone; a refused S-expression fails with a conversion error. An accepted value writes back,
// in the form it came in and in the other, to a value equal to it (a printed time is rounded
// to the microsecond and read back as precisely as a float holds it; a time outside the
// calendar has no printed form).
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_messages.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace V = nimbic::Versioned_typed_tcp;
namespace Code = wirepack::Common::Read_error_code;
using Buf = parenlib::Bigstring::t;
using Name = std::string;
using Server_control = V::Server_msg::Control::t<Name>;
using Client_control = V::Client_msg::Control::t<Name>;
using Client_envelope = V::Client_msg::t<Name, std::string>;
using Result = V::Read_result::t<Name, std::string>;

// The read errors of strings, integers, S-expressions and the constructor bytes.
bool connection_control_documented(const Code::t& code) {
    using C = Code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Neg_int8 || *c == C::Int_code || *c == C::Int_overflow ||
               *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::String_too_long;
    }
    const auto* s = std::get_if<Code::Sum_tag>(&code);
    return s != nullptr &&
           (s->type_name == "versioned_typed_tcp.Server_msg.Control.t" ||
            s->type_name == "versioned_typed_tcp.Client_msg.Control.t" ||
            s->type_name == "versioned_typed_tcp.Client_msg.t" || s->type_name == "plinth_sexp.t");
}

// The value written reads back equal, in both forms.
template <typename T>
void connection_control_reads_back(const T& v) {
    using Io = wirepack::Binable::S<T>;
    const Buf once = wirepack::Utils::bin_dump(Io::bin_writer_t, v);
    int64_t pos = 0;
    fuzz::require(Io::bin_read_t(once, pos) == v && pos == once.length(),
                  "a written value reads back equal");
    fuzz::require(parenlib::of_sexp<T>(parenlib::sexp_of(v)) == v,
                  "a value reads back from its S-expression");
}

// Printing rounds a time to the microsecond, and the printed date and time read back as an
// instant only as precise as the float: the two are the same instant up to that.
bool connection_control_same_time(double a, double b) {
    return std::abs(a - b) <= 1e-6 + 1e-15 * std::abs(a);
}
bool connection_control_same(const Result& a, const Result& b) {
    return a.from == b.from && a.ip == b.ip && a.data == b.data &&
           connection_control_same_time(a.time_received, b.time_received) &&
           connection_control_same_time(a.time_sent, b.time_sent);
}
bool connection_control_same(const Client_envelope& a, const Client_envelope& b) {
    using Data = V::Client_msg::Data<Name, std::string>;
    const auto* x = std::get_if<Data>(&a);
    const auto* y = std::get_if<Data>(&b);
    return x != nullptr && y != nullptr ? connection_control_same(x->data, y->data) : a == b;
}

// The same for values that carry times: the bytes written read back to the same bytes, the
// printed form to the same value but for the times' rounding.
template <typename T>
void connection_control_reads_back_timed(const T& v) {
    using Io = wirepack::Binable::S<T>;
    const Buf once = wirepack::Utils::bin_dump(Io::bin_writer_t, v);
    int64_t pos = 0;
    const T again = Io::bin_read_t(once, pos);
    fuzz::require(pos == once.length(), "a written value fills its bytes");
    fuzz::require(fuzz::Binary_reads::bytes(wirepack::Utils::bin_dump(Io::bin_writer_t, again)) ==
                      fuzz::Binary_reads::bytes(once),
                  "a written value reads back equal");
    parenlib::Sexp::t printed;
    try {
        printed = parenlib::sexp_of(v);
    } catch (const parenlib::Invalid_argument& e) {
        // A time outside the calendar (not a number, infinite, a year beyond 0..9999) has no
        // printed form.
        if (e.message() != "Time.to_date_ofday" && !e.message().starts_with("Date.create_exn ")) {
            fuzz::fail("only an odd time has no text, not " + e.message());
        }
        return;
    }
    const T read = parenlib::of_sexp<T>(printed);
    if (!connection_control_same(read, v)) {
        fuzz::fail(
            "a value reads back from its S-expression: " + parenlib::Sexp::to_string_mach(printed) +
            " reads back as " + parenlib::Sexp::to_string_mach(parenlib::sexp_of(read)));
    }
}

// Control messages hold no time, so their values compare exactly.
template <typename T>
void connection_control_check(const std::optional<T>& v) {
    if (!v) {
        return;
    }
    if constexpr (std::is_same_v<T, Server_control> || std::is_same_v<T, Client_control>) {
        connection_control_reads_back(*v);
    } else {
        connection_control_reads_back_timed(*v);
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(connection_control) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    const Buf bytes = parenlib::Bigstring::of_string(rest);
    switch (static_cast<unsigned char>(input[0]) % 8) {
    case 0:
        connection_control_check(
            fuzz::Binary_reads::read(bytes, wirepack::Binable::S<Server_control>::bin_read_t,
                                     connection_control_documented));
        break;
    case 1:
        connection_control_check(
            fuzz::Binary_reads::read(bytes, wirepack::Binable::S<Client_control>::bin_read_t,
                                     connection_control_documented));
        break;
    case 2:
        connection_control_check(
            fuzz::Binary_reads::read(bytes, wirepack::Binable::S<Client_envelope>::bin_read_t,
                                     connection_control_documented));
        break;
    case 3:
        connection_control_check(fuzz::Binary_reads::read(
            bytes, wirepack::Binable::S<Result>::bin_read_t, connection_control_documented));
        break;
    case 4:
        connection_control_check(
            fuzz::Binary_reads::of_text(rest, parenlib::of_sexp<Server_control>));
        break;
    case 5:
        connection_control_check(
            fuzz::Binary_reads::of_text(rest, parenlib::of_sexp<Client_control>));
        break;
    case 6:
        connection_control_check(
            fuzz::Binary_reads::of_text(rest, parenlib::of_sexp<Client_envelope>));
        break;
    default:
        connection_control_check(fuzz::Binary_reads::of_text(rest, parenlib::of_sexp<Result>));
        break;
    }
}
