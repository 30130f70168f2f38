/*
 * Converts months to and from numbers, names and S-expressions. The enum value is the position
 * 0..11, so conversions by number shift by one while `names` is indexed directly. Map and set keys
 * are written as the position, and reading one back goes through `of_int_exn` or, for a
 * non-integer, the name reader.
 */
#include "base/plinth/lib/time/month.hpp"

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/time/month_variants.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Month {

namespace {

constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

t of_int_exn(int64_t n) {
    if (n < 1 || n > 12) {
        throw parenlib::Failure("Month.of_int_exn " + std::to_string(n));
    }
    return static_cast<t>(n - 1);
}

std::optional<t> of_int(int64_t n) {
    if (n < 1 || n > 12) {
        return std::nullopt;
    }
    return static_cast<t>(n - 1);
}

// Dec shifted by 2 gives 11 + 2 = 13, which is 1 modulo 12, and `of_int_exn(2)` is Feb.
t shift(t m, int64_t i) {
    // Reduce i first so that the sum cannot overflow for any i.
    int64_t k = Int::modulo(to_int(m) - 1 + Int::modulo(i, 12), 12);
    return of_int_exn(k + 1);
}

std::string to_string(t m) {
    return std::string(names[static_cast<size_t>(m)]);
}

t of_string(std::string_view s) {
    for (size_t i = 0; i < names.size(); ++i) {
        std::string_view n = names[i];
        // Must come before the comparisons below, which index s[0] to s[2].
        if (s.size() != 3) {
            break;
        }
        bool exact = s == n;
        // ASCII lower-case letters lie 32 above the upper-case ones; other mixtures such as jAN
        // match none of the three forms.
        bool lower = s[0] == n[0] + 32 && s.substr(1) == n.substr(1);
        bool upper = s[0] == n[0] && s[1] == n[1] - 32 && s[2] == n[2] - 32;
        if (exact || lower || upper) {
            return static_cast<t>(i);
        }
    }
    throw parenlib::Failure("Invalid month: " + std::string(s));
}

parenlib::Sexp::t sexp_of_t(t m) {
    return parenlib::Sexp::atom(to_string(m));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return describe(parenlib::tag<t>{}).of_sexp(s);
}

parenlib::Sexp::t key_description::sexp_of_t(const t& m) {
    return Int::description::sexp_of_t(to_int(m) - 1);
}

t key_description::t_of_sexp(const parenlib::Sexp::t& s) {
    int64_t position = 0;
    try {
        position = Int::t_of_sexp(s);
    } catch (const std::exception&) {
        return Month::t_of_sexp(s);
    }
    // Kept outside the try, so an integer out of range fails as a month number and is not read
    // again as a name.
    return of_int_exn(position + 1);
}

}  // namespace plinth::Month
