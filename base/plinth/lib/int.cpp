/*
 * Turns text and s-expressions into integers of a given bit width and does division that rounds
 * toward negative infinity. One parser serves every width and reports bad input as an empty
 * result; its callers turn that into their own errors. The `Int` functions use it at 63 bits.
 */
#include "base/plinth/lib/int.hpp"

#include "base/plinth/lib/detail/of_sexp.hpp"
#include "base/plinth/lib/float.hpp"
#include "base/plinth/lib/string.hpp"
#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace plinth {

namespace detail {

namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Larger than every base, so the caller's `>= base` test rejects it.
    return 99;
}

}  // namespace

std::optional<int64_t> parse_int(std::string_view s, int bits) {
    size_t i = 0;
    const size_t n = s.size();
    const bool negative = n > 0 && s[0] == '-';
    if (negative) {
        i = 1;
    }
    unsigned base = 10;
    if (i + 1 < n && s[i] == '0') {
        switch (s[i + 1]) {
        case 'x':
        case 'X':
            base = 16;
            break;
        case 'o':
        case 'O':
            base = 8;
            break;
        case 'b':
        case 'B':
            base = 2;
            break;
        default:
            break;
        }
        if (base != 10) {
            i += 2;
        }
    }
    // The first character after sign and prefix must be a digit, so "", "-", "0x" and "_1" fail,
    // while "1_000" and "1_" pass.
    if (i >= n || static_cast<unsigned>(digit_value(s[i])) >= base) {
        return std::nullopt;
    }
    uint64_t acc = 0;
    for (; i < n; ++i) {
        if (s[i] == '_') {
            continue;
        }
        const unsigned d = static_cast<unsigned>(digit_value(s[i]));
        if (d >= base) {
            return std::nullopt;
        }
        // Tested before multiplying, since unsigned overflow would wrap silently.
        if (acc > (UINT64_MAX - d) / base) {
            return std::nullopt;
        }
        acc = acc * base + d;
    }
    const uint64_t half = uint64_t{1} << (bits - 1);
    // Decimal input must fit the signed range: at 63 bits, -2^62 passes but 2^62 does not. Other
    // bases may fill all `bits` bits. At 64 the accumulator check suffices, and shifting by 64
    // would be undefined.
    if (base == 10) {
        if (acc > half || (acc == half && !negative)) {
            return std::nullopt;
        }
    } else if (bits < 64 && acc >= (uint64_t{1} << bits)) {
        return std::nullopt;
    }
    return wrap_bits(negative ? 0 - acc : acc, bits);
}

int64_t int_of_sexp(const parenlib::Sexp::t& s, const char* name, int bits) {
    if (!s.is_atom()) {
        of_sexp_error(std::string(name) + "_of_sexp: atom needed", s);
    }
    if (auto v = parse_int(s.text(), bits)) {
        return *v;
    }
    // Built only for its text, never thrown itself.
    const parenlib::Failure inner("int_of_string");
    of_sexp_error(std::string(name) + "_of_sexp: " +
                      parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(inner)),
                  s);
}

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
    // For x = -7, y = 3 the remainder -1 becomes 2.
    return r < 0 ? r + y : r;
}

t floor_div(t x, t y) {
    if (y <= 0) {
        throw parenlib::Invalid_argument(to_string(x) + " /% " + to_string(y) +
                                         " in plinth_int: divisor should be positive");
    }
    // Division truncates toward zero, so negatives are shifted first: -7 by 3 gives -6 / 3 - 1 =
    // -3, and -6 gives -2. Adding 1 to a negative x cannot overflow.
    return x >= 0 ? x / y : (x + 1) / y - 1;
}

t of_string(std::string_view s) {
    if (auto v = detail::parse_int(s, 63)) {
        return *v;
    }
    throw parenlib::Failure("Int.of_string: \"" + String::escaped(s) + "\"");
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return detail::int_of_sexp(s, "int", 63);
}

t of_float(double x) {
    return Float::to_int(x);
}

}  // namespace Int

}  // namespace plinth
