#pragma once

// Converters of the arbitrary-precision numbers: big_int (a signed integer), nat (a natural
// number, held in the same type), ratio (a rational) and num (a native int, a big_int or a
// ratio). Writers print decimal digits; a ratio always as numerator "/" denominator in lowest
// terms with a positive denominator. Readers fail like the other number readers: the reader's
// name, ": " and the rendered parser failure ("big_int_of_sexp: (Failure \"invalid digit\")").

#include <cstdint>
#include <string_view>
#include <variant>

#include <gmpxx.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Conv {

using big_int = mpz_class;
using ratio = mpq_class;
// An integral value is an int when it fits the 63-bit range, else a big_int; any other value
// is a ratio in lowest terms.
using num = std::variant<int64_t, mpz_class, mpq_class>;

Sexp::t sexp_of_big_int(const big_int& n);
Sexp::t sexp_of_nat(const big_int& n);
Sexp::t sexp_of_ratio(const ratio& q);
Sexp::t sexp_of_num(const num& n);

big_int big_int_of_sexp(const Sexp::t& s);
big_int nat_of_sexp(const Sexp::t& s);
ratio ratio_of_sexp(const Sexp::t& s);
num num_of_sexp(const Sexp::t& s);

// The parsers: optional sign (big_int only), decimal digits among which blanks, tabs, line
// feeds, carriage returns and backslashes are skipped. Failures: `Failure`
// "sys_big_int_of_string" (empty text, a sign alone), "invalid digit"; for a ratio with a zero
// denominator "create_ratio infinite or undefined rational number"; every num failure has
// "num_of_string".
big_int big_int_of_string(std::string_view text);
big_int nat_of_string(std::string_view text);
ratio ratio_of_string(std::string_view text);
num num_of_string(std::string_view text);

}  // namespace parenlib::Conv

namespace parenlib {
template <>
struct converter<mpz_class> {
    static Sexp::t sexp_of(const mpz_class& n) { return Conv::sexp_of_big_int(n); }
    static mpz_class of_sexp(const Sexp::t& s) { return Conv::big_int_of_sexp(s); }
};
template <>
struct converter<mpq_class> {
    static Sexp::t sexp_of(const mpq_class& q) { return Conv::sexp_of_ratio(q); }
    static mpq_class of_sexp(const Sexp::t& s) { return Conv::ratio_of_sexp(s); }
};
}  // namespace parenlib
