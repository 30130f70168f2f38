// Intervals and interval sets over floats, integers and times of day, in text or binary form:
// the first input byte picks the bound type, whether a set and which form. Text the checked
// reader accepts has no lower bound above the upper one and prints to text that reads back
// equal, reversed bounds failing with the reader's Failure; every value read writes to bytes that
// read back equal. Refused text fails with a conversion error, refused bytes with the form's
// documented read errors.
#include <optional>
#include <string>
#include <variant>

#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Interval = plinth::Interval;

bool interval_documented(const wirepack::Common::Read_error_code::t& code) {
    using C = wirepack::Common::Read_error_code::constant;
    if (const auto* c = std::get_if<C>(&code)) {
        return *c == C::Int_code || *c == C::Int_overflow || *c == C::Neg_int8 ||
               *c == C::Nat0_code || *c == C::Nat0_overflow || *c == C::Array_too_long;
    }
    const auto* s = std::get_if<wirepack::Common::Read_error_code::Sum_tag>(&code);
    return s != nullptr && s->type_name == Interval::bin_location;
}

// Compared through the printed text, where NaN bounds are equal.
template <typename M, typename T>
bool interval_same(const T& a, const T& b) {
    return parenlib::Sexp::to_string_mach(M::sexp_of_t(a)) ==
           parenlib::Sexp::to_string_mach(M::sexp_of_t(b));
}

template <typename M, typename Io>
void interval_writes_back(const typename M::t& x) {
    fuzz::require(
        interval_same<M>(fuzz::Binary_reads::reads_back(x, Io::bin_writer_t, Io::bin_read_t), x),
        "a written interval reads back equal");
}

template <typename M>
void interval_check(std::string_view rest, bool text) {
    using Io = typename M::Bin_io;
    if (text) {
        std::optional<typename M::t> x;
        try {
            x = fuzz::Binary_reads::of_text(rest, M::t_of_sexp);
        } catch (const parenlib::Failure& e) {
            // The checked reader's refusal of a lower bound above the upper one.
            fuzz::require(e.message().starts_with("Interval.Make.t_of_sexp error: malformed input"),
                          "a checked read fails only on reversed bounds");
        }
        if (x) {
            // Sets are read unchecked.
            if constexpr (requires { M::bounds(*x); }) {
                const auto b = M::bounds(*x);
                fuzz::require(!b || !(b->first > b->second),
                              "a checked read has its bounds in order");
            }
            fuzz::require(interval_same<M>(M::t_of_sexp(M::sexp_of_t(*x)), *x),
                          "a printed interval reads back equal");
            interval_writes_back<M, Io>(*x);
        }
        return;
    }
    try {
        if (auto x = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(rest), Io::bin_read_t,
                                              interval_documented)) {
            interval_writes_back<M, Io>(*x);
        }
    } catch (const parenlib::Invalid_argument& e) {
        // A time of day read from its binary form is any float, but printing one rounds it,
        // refusing one beyond the integers, and writes its hours in two digits, refusing 100
        // hours or more.
        fuzz::require(e.message().starts_with("Float.iround_nearest_exn") ||
                          e.message().starts_with("Time.string_of_int_2_digits"),
                      "a time of day's binary refusal is its printer's");
    }
}

template <typename M>
void interval_both(std::string_view rest, unsigned char pick) {
    if ((pick & 2) == 0) {
        interval_check<M>(rest, (pick & 1) == 0);
    } else {
        interval_check<typename M::Set>(rest, (pick & 1) == 0);
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(interval) {
    if (input.empty()) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    const std::string_view rest = input.substr(1);
    switch ((pick >> 2) % 3) {
    case 0:
        interval_both<Interval::Float>(rest, pick);
        break;
    case 1:
        interval_both<Interval::Int>(rest, pick);
        break;
    default:
        interval_both<Interval::Ofday>(rest, pick);
        break;
    }
}
