#include "base/plinth/lib/numbers/int.hpp"

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth {

namespace detail {

void division_by_zero() {
    throw parenlib::Division_by_zero();
}

}  // namespace detail

namespace Int {

t modulo(t x, t y) {
    if (y <= 0) {
        throw parenlib::Invalid_argument(to_string(x) + " % " + to_string(y) +
                                         " in plinth_int: modulus should be positive");
    }
    const t r = rem(x, y);
    return r < 0 ? r + y : r;
}

t floor_div(t x, t y) {
    if (y <= 0) {
        throw parenlib::Invalid_argument(to_string(x) + " /% " + to_string(y) +
                                         " in plinth_int: divisor should be positive");
    }
    return x >= 0 ? x / y : (x + 1) / y - 1;
}

namespace {
// Kept out of line, so that the reading itself needs no frame for the message.
[[noreturn, gnu::noinline, gnu::cold]] void of_string_failure(std::string_view s) {
    throw parenlib::Failure("Int.of_string: \"" + String::escaped(s) + "\"");
}
}  // namespace

t of_string(std::string_view s) {
    try {
        return parenlib::Conv::int_of_string(s);
    } catch (const parenlib::Failure&) {
        // The grammar's own failure is replaced by one naming the input.
        of_string_failure(s);
    }
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

t of_float(double x) {
    return Float::to_int(x);
}

}  // namespace Int

}  // namespace plinth
