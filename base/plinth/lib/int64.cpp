/*
 * Reads 64-bit integers through the shared parser and converts doubles by value or by bit pattern.
 */
#include "base/plinth/lib/int64.hpp"

#include <bit>

namespace plinth::Int64 {

t of_string(std::string_view s) {
    if (auto v = detail::parse_int(s, 64)) {
        return *v;
    }
    throw parenlib::Failure("int_of_string");
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return detail::int_of_sexp(s, "int64", 64);
}

// Truncates toward zero; NaN and out-of-range values, 2^63 included, give `min_value`, because
// casting them is undefined.
t of_float(double x) {
    // The comparison is false for NaN.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        return static_cast<t>(x);
    }
    return min_value;
}

t bits_of_float(double x) {
    return std::bit_cast<t>(x);
}
double float_of_bits(t bits) {
    return std::bit_cast<double>(bits);
}

}  // namespace plinth::Int64
