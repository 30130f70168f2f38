/*
 * Reads 32-bit integers from text and S-expressions, and takes them from doubles either by value
 * or as a single-precision bit pattern.
 */
#include "base/plinth/lib/numbers/int32.hpp"

#include <bit>

#include "base/sexp/core/conv.hpp"

namespace plinth::Int32 {

t of_string(std::string_view s) {
    return parenlib::Conv::int32_of_string(s);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int32_of_sexp(s);
}

t of_float(double x) {
    // The comparison is false for NaN.
    if (x > -2147483649.0 && x < 2147483648.0) {
        // Truncation comes after the test, so -2147483648.5 passes and gives -2147483648.
        return static_cast<t>(x);
    }
    return min_value;
}

t bits_of_float(double x) {
    return std::bit_cast<t>(static_cast<float>(x));
}
double float_of_bits(t bits) {
    return std::bit_cast<float>(bits);
}

}  // namespace plinth::Int32
