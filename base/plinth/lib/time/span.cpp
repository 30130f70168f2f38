/*
 * Builds spans from components, breaks them down, and converts them to and from text and
 * S-expressions. `to_parts` does the rounding to microseconds, and `to_short_string` formats from
 * its integers, whereas `to_string` formats the double itself. S-expressions carry the `to_string`
 * text. When reading one fails, the message is rendered from an exception object whose
 * S-expression form comes from `register_exceptions`.
 */
#include "base/plinth/lib/time/span.hpp"

#include <cmath>
#include <exception>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/pretty.hpp"

namespace plinth::Span {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Supplies the reader and writer that the record description in `Parts` needs for its sign field.
struct sign_conv {
    static parenlib::Sexp::t sexp_of(Float::Sign::t s) { return Float::Sign::sexp_of_t(s); }
    static Float::Sign::t of_sexp(const parenlib::Sexp::t& s) { return Float::Sign::t_of_sexp(s); }
};

// The decimal appears only when it is non-zero and the whole part is one digit: 1 and 5 give 1.5m,
// 1 and 0 give 1m, 12 and 5 give 12m.
std::string format_decimal(int64_t x, int64_t tenths, const char* unit) {
    // Requires: 0 <= tenths < 10.
    if (x < 10 && tenths != 0) {
        return std::to_string(x) + "." + std::to_string(tenths) + unit;
    }
    return std::to_string(x) + unit;
}

}  // namespace

t create(const create_args& a) {
    double sum = static_cast<double>(a.days) * 86400.0 + static_cast<double>(a.hours) * 3600.0;
    sum = sum + static_cast<double>(a.minutes) * 60.0;
    sum = sum + static_cast<double>(a.seconds);
    sum = sum + static_cast<double>(a.milliseconds) * 0.001;
    sum = sum + static_cast<double>(a.microseconds) * 1e-6;
    // Subtracting from 0.0 instead of negating gives plain zero, not negative zero, for an empty
    // `Neg` span.
    return a.sign == Float::Sign::t::Neg ? 0.0 - sum : sum;
}

Parts::t to_parts(t x) {
    double u = x * 1'000'000.0;
    Float::Sign::t sign = Float::sign(u);
    // Dividing the magnitude keeps every part non-negative. 3661.5 seconds is 3661500000
    // microseconds, which gives 1 hour, 1 minute, 1 second and 500 milliseconds.
    if (sign == Float::Sign::t::Neg) {
        u = -u;
    }
    int64_t n = Float::iround_nearest_exn(u);
    int64_t s = n / 1'000'000;
    int64_t m = s / 60;
    int64_t r = n % 1'000'000;
    return Parts::t{sign, m / 60, m % 60, s % 60, r / 1000, r % 1000};
}

std::string to_string(t x) {
    if (std::isnan(x)) {
        return "nan";
    }
    if (std::isinf(x)) {
        return x > 0 ? "inf" : "-inf";
    }
    if (std::fpclassify(x) == FP_ZERO || std::fpclassify(x) == FP_SUBNORMAL) {
        return "0s";
    }
    // The unit is chosen by magnitude but the signed value is printed, so -90 gives -1.5m. %g
    // keeps six significant digits: 3661 is written 1.01694h, which reads back as 3660.984.
    double a = std::fabs(x);
    if (a < 1.0) {
        return parenlib::format("%g", x / millisecond) + "ms";
    }
    if (a < 60.0) {
        return parenlib::format("%g", x) + "s";
    }
    if (a < 3600.0) {
        return parenlib::format("%g", x / 60.0) + "m";
    }
    if (a < 86400.0) {
        return parenlib::format("%g", x / 3600.0) + "h";
    }
    return parenlib::format("%g", x / 86400.0) + "d";
}

t of_string(std::string_view s) {
    try {
        if (s.empty()) {
            throw parenlib::Failure("empty string");
        }
        // What `to_string` writes for the spans without a unit.
        if (s == "inf" || s == "-inf") {
            return s[0] == '-' ? -INFINITY : INFINITY;
        }
        if (s == "nan") {
            return NAN;
        }
        // Gives a bare unit such as "ms" or "h" a clear message of its own.
        auto number = [](std::string_view x) {
            if (x.empty()) {
                throw parenlib::Failure("no number given");
            }
            return Float::of_string(x);
        };
        std::string_view body = s.substr(0, s.size() - 1);
        switch (s.back()) {
        case 'd':
            return number(body) * 86400.0;
        case 'h':
            return number(body) * 3600.0;
        case 'm':
            return number(body) * 60.0;
        case 's':
            // Milliseconds also end in s, so the letter before it is checked first; otherwise
            // 500ms would try to read 500m as a number.
            if (s.size() >= 2 && s[s.size() - 2] == 'm') {
                return number(s.substr(0, s.size() - 2)) * 0.001;
            }
            return number(body);
        default:
            throw parenlib::Failure("Time spans must end in ms, s, m, h, or d.");
        }
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Span.of_string could not parse '" + std::string(s) +
                                         "': " + Exn::to_string(std::current_exception()));
    }
}

std::string to_short_string(t x) {
    Parts::t p = to_parts(x);
    std::string body;
    // The tenth is cut off, not rounded: 36 hours leaves 12, and 12 / 2.4 is 5, giving 1.5d, while
    // 99 seconds leaves 39, and 39 / 6 is 6, giving 1.6m. Exactly 24 hours fails this test and
    // prints as 24h; 25 hours prints as 1d.
    if (p.hr > 24) {
        body = format_decimal(p.hr / 24, static_cast<int64_t>(static_cast<double>(p.hr % 24) / 2.4),
                              "d");
    } else if (p.hr > 0) {
        body = format_decimal(p.hr, p.min / 6, "h");
    } else if (p.min > 0) {
        body = format_decimal(p.min, p.sec / 6, "m");
    } else if (p.sec > 0) {
        body = format_decimal(p.sec, p.ms / 100, "s");
    } else {
        // Microseconds are dropped here, so a span of 0.0004 seconds prints as 0ms.
        body = std::to_string(p.ms) + "ms";
    }
    return p.sign == Float::Sign::t::Neg ? "-" + body : body;
}

t randomize(t x, double percent) {
    // The draws are passed as callables because the template decides their order, float first and
    // then bit; changing that order would change the results for a given random state.
    return randomize(
        x, percent, [] { return Plinth_random::float_(1.0); },
        [] { return Plinth_random::bits() & 1; });
}

void detail::randomize_bad_percent(double percent) {
    throw parenlib::Invalid_argument("percent must be between 0 and 1, " +
                                     parenlib::format("%f", percent) + " given");
}

parenlib::Sexp::t sexp_of_t(t x) {
    return atom(to_string(x));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        // The exception is never thrown; it is built only so that `Exn::to_string` can render it
        // into the message.
        parenlib::Conv::of_sexp_error(
            Exn::to_string(std::make_exception_ptr(Stable::V1::T_of_sexp_expected_atom_but_got(s))),
            s);
    }
    try {
        return of_string(s.text());
    } catch (const std::exception&) {
        // `std::current_exception` has to be called inside this handler, where it still refers to
        // the failure from `of_string`.
        parenlib::Conv::of_sexp_error(Exn::to_string(std::make_exception_ptr(
                                          Stable::V1::T_of_sexp(s, std::current_exception()))),
                                      s);
    }
}

namespace Parts {

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("span.Stable.V1.Parts.t",
                               parenlib::field("sign", &t::sign).conv<sign_conv>(),
                               parenlib::field("hr", &t::hr), parenlib::field("min", &t::min),
                               parenlib::field("sec", &t::sec), parenlib::field("ms", &t::ms),
                               parenlib::field("us", &t::us));
}

parenlib::Sexp::t sexp_of_t(const t& p) {
    return describe(parenlib::tag<t>{}).sexp_of(p);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return describe(parenlib::tag<t>{}).of_sexp(s);
}

}  // namespace Parts

// `t_of_sexp` renders these two exceptions into its messages, so registration should precede its
// use. The first form nests the cause, rendered by `sexp_of_exn`, after the rejected S-expression.
void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    add_auto<Stable::V1::T_of_sexp>([](const Stable::V1::T_of_sexp& e) {
        return list(
            {atom("span.Stable.V1.T_of_sexp"), e.sexp(), parenlib::Conv::sexp_of_exn(e.cause())});
    });
    add_auto<Stable::V1::T_of_sexp_expected_atom_but_got>(
        [](const Stable::V1::T_of_sexp_expected_atom_but_got& e) {
            return list({atom("span.Stable.V1.T_of_sexp_expected_atom_but_got"), e.sexp()});
        });
}

void pp(parenlib::Pretty::t& engine, t x) {
    engine.text(to_string(x));
}

}  // namespace plinth::Span
