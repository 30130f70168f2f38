/*
 * Reads 64-bit integers from text and S-expressions, and takes them from doubles by value or by
 * bit pattern.
 */
#include "base/plinth/lib/numbers/int64.hpp"

#include <bit>

#include "base/sexp/core/conv.hpp"

namespace plinth::Int64 {

t of_string(std::string_view s) {
    return parenlib::Conv::int64_of_string(s);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int64_of_sexp(s);
}

t of_float(double x) {
    // The comparison is false for NaN.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        // The upper bound is exclusive: 2^63 is a double but exceeds int64_t, and casting it would
        // be undefined.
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
