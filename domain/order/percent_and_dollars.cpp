/*
 * Converts a pair to and from a three-element S-expression and checks that both parts are
 * positive. The middle element is a fixed word, held as a one-value enumeration so that the
 * derived converters both write it and check it.
 */
#include "domain/order/percent_and_dollars.hpp"

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace tolvar::Percent_and_dollars {

namespace {
enum class and_ { And };
constexpr auto describe(parenlib::tag<and_>) {
    return parenlib::enumeration<and_>("percent_and_dollars.and_", "And");
}
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::list({Percent::sexp_of_t(x.percent),
                                 parenlib::derived_sexp_of(and_::And),
                                 Dollars::sexp_of_t(x.dollars)});
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom() || s.items().size() != 3) {
        parenlib::Conv_error::tuple_of_size_n_expected("percent_and_dollars.for_sexp", 3, s);
    }
    const auto& items = s.items();
    // Read into a local so that a bad percentage is reported before a bad middle word.
    const Percent::t percent = Percent::t_of_sexp(items[0]);
    // The value is dropped; the call matters only for the error it raises on another word.
    parenlib::derived_of_sexp<and_>(items[1]);
    return t{percent, Dollars::t_of_sexp(items[2])};
}

Validate::t both_positive(const t& x) {
    auto positive = [](double v) { return Validate::Float::positive(v); };
    Validate::t dollars = Validate::name("dollars", Validate::protect(positive, x.dollars));
    const Validate::t percent = Validate::name("percent", Validate::protect(positive, x.percent));
    // Both checks have already run, so one call reports the failures of both parts.
    dollars.insert(dollars.end(), percent.begin(), percent.end());
    return dollars;
}

}  // namespace tolvar::Percent_and_dollars
