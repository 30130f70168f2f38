/*
 * Converts weekday numbers to and from names, enumeration values and S-expressions. One table
 * serves both directions: a name's position is its day number, so its order must match the
 * header's constants. The S-expression functions go through the string conversions and share their
 * errors.
 */
#include "base/plinth/lib/time/weekday.hpp"

#include <array>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Weekday {

namespace {

constexpr std::array<std::string_view, 7> names = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

void check_index(t w) {
    if (w < 0 || w >= num_days) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
}

}  // namespace

void invariant(t w) {
    if (w < 0 || w >= num_days) {
        throw parenlib::Assert_failure("weekday", __LINE__, 0);
    }
}

std::optional<t> of_int(int64_t i) {
    return i >= 0 && i < num_days ? std::optional<t>(i) : std::nullopt;
}

t of_int_exn(int64_t i) {
    if (i < 0 || i >= num_days) {
        throw parenlib::Failure("Weekday.of_int_exn " + std::to_string(i));
    }
    return i;
}

std::string to_string(t w) {
    check_index(w);
    return std::string(names[static_cast<size_t>(w)]);
}

t of_string(std::string_view s) {
    std::string upper(s);
    // Folds ASCII letters only, whatever the locale: 'm' is 109, and 109 - 32 = 77 is 'M'.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (upper == names[i]) {
            return static_cast<t>(i);
        }
    }
    throw parenlib::Failure("Invalid weekday: " + std::string(s));
}

day get(t w) {
    check_index(w);
    return static_cast<day>(w);
}

t shift(t w, int64_t i) {
    // Reducing i first keeps an i near the int64_t limits from overflowing the sum. For w = 5, i =
    // -3: -3 becomes 4, 5 + 4 = 9, and the result is 2.
    return Int::modulo(w + Int::modulo(i, 7), 7);
}

parenlib::Sexp::t sexp_of_t(t w) {
    return parenlib::Sexp::atom(to_string(w));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error(
            "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list", s);
    }
    return of_string(s.text());
}

}  // namespace plinth::Weekday
