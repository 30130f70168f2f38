/*
 * Builds checked configurations and converts them to and from S-expressions. Reading a
 * configuration runs each element through the stable record, then the whole list through
 * `create_exn` and `create`, where the rule on RICs is applied. A single element also has a second
 * form, described in the header, which differs in how the override is converted and in the names
 * its errors carry. Both forms share the helpers for the source list.
 */
#include "domain/tick/consolidator_config.hpp"

#include <exception>
#include <string_view>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Consolidator {

namespace Tick_fields {
// Defines the converters declared in the header, working from the kind names listed in `describe`.
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}

namespace {

// Shared by both public forms, so they write sources identically; only reading needs to know which
// form it serves.
parenlib::Sexp::t consolidator_sexp_of_consolidation(const Consolidation::t& c) {
    return parenlib::Conv::sexp_of_list(
        [](const Consolidation::source& p) {
            return parenlib::Sexp::list(
                {Symbol::Reuters::sexp_of_t(p.first), Tick_fields::sexp_of_t(p.second)});
        },
        c);
}

// `location` affects nothing but the type name in a size error. `(ABC.X Trades)` reads as one
// source, while an atom or `(ABC.X)` is refused.
Consolidation::t consolidator_consolidation_of_sexp(std::string_view location,
                                                    const parenlib::Sexp::t& s) {
    return parenlib::Conv::list_of_sexp(
        [location](const parenlib::Sexp::t& pair) {
            // The atom test comes first so that `items()` is asked only of a list.
            if (pair.is_atom() || pair.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected(location, 2, pair);
            }
            // Converted before the kind, so a pair with both parts malformed reports the RIC.
            Symbol::Reuters::t ric = Symbol::Reuters::t_of_sexp(pair.items()[0]);
            return Consolidation::source{std::move(ric), Tick_fields::t_of_sexp(pair.items()[1])};
        },
        s);
}

}  // namespace

parenlib::Sexp::t Consolidation::sexp_of_t(const t& c) {
    return consolidator_sexp_of_consolidation(c);
}
Consolidation::t Consolidation::t_of_sexp(const parenlib::Sexp::t& s) {
    return consolidator_consolidation_of_sexp("consolidator.Consolidation.t", s);
}
parenlib::Sexp::t Stable::V1::Consolidation::sexp_of_t(const t& c) {
    return consolidator_sexp_of_consolidation(c);
}
Stable::V1::Consolidation::t Stable::V1::Consolidation::t_of_sexp(const parenlib::Sexp::t& s) {
    return consolidator_consolidation_of_sexp("consolidator.Stable.V1.Consolidation.t", s);
}

parenlib::Sexp::t detail::decimal_conv::sexp_of(double x) {
    return plinth::Common::sexp_of_decimal(x);
}
double detail::decimal_conv::of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Common::decimal_of_sexp(s);
}

namespace {

// Lets the record below read its sources through the stable reader, so that a pair of the wrong
// size is reported under the Stable.V1 name.
struct consolidator_stable_consolidation_conv {
    static parenlib::Sexp::t sexp_of(const Consolidation::t& c) {
        return Stable::V1::Consolidation::sexp_of_t(c);
    }
    static Consolidation::t of_sexp(const parenlib::Sexp::t& s) {
        return Stable::V1::Consolidation::t_of_sexp(s);
    }
};

// The stable element: the same fields, the stable sources and a plain float override.
constexpr auto consolidator_stable_element = parenlib::record<Config::element>(
    "consolidator.Stable.V1.Config.Element.t",
    parenlib::field("consolidated_ric", &Config::element::consolidated_ric)
        .conv<Identifier_field::conv<Symbol::Reuters>>(),
    parenlib::field("consolidation", &Config::element::consolidation)
        .conv<consolidator_stable_consolidation_conv>(),
    parenlib::field("staleness", &Config::element::staleness).conv<Field_conv::span>(),
    parenlib::field("prev_close_override", &Config::element::prev_close_override).sexp_option());

}  // namespace

parenlib::Sexp::t Stable::V1::Config::Element::sexp_of_t(const t& e) {
    return consolidator_stable_element.sexp_of(e);
}
Stable::V1::Config::Element::t Stable::V1::Config::Element::t_of_sexp(const parenlib::Sexp::t& s) {
    return consolidator_stable_element.of_sexp(s);
}

// The one place that calls the private constructor, which is why a `Config::t` can be relied on to
// obey the rule. With X built from A and Y built from X, the result is the error X.
plinth::Result::t<Config::t, Symbol::Reuters::t> Config::create(std::vector<element> elements) {
    if (const Symbol::Reuters::t* bad = detail::find_bad_ric(elements)) {
        // `bad` points into `elements`, so the RIC is copied out before the vector is destroyed.
        return plinth::Result::Error(*bad);
    }
    return plinth::Result::Ok(t(std::move(elements)));
}

Config::t Config::create_exn(std::vector<element> elements) {
    plinth::Result::t<t, Symbol::Reuters::t> r = create(std::move(elements));
    if (r.is_error()) {
        throw parenlib::Failure(parenlib::format(
            "%s used as both consolidated_ric and consolidation element", r.error_value().text()));
    }
    return r.ok_value();
}

// The reference is into the configuration and lasts only as long as it does.
const std::vector<Config::element>& Config::elements(const t& c) {
    return c.elements_;
}

parenlib::Sexp::t Config::sexp_of_t(const t& c) {
    return parenlib::Conv::sexp_of_list(Stable::V1::Config::Element::sexp_of_t, elements(c));
}

Config::t Config::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    try {
        // Both steps stay inside the `try`, so a broken rule is wrapped in the same way as a
        // malformed element.
        return create_exn(parenlib::Conv::list_of_sexp(Stable::V1::Config::Element::t_of_sexp, s));
    } catch (...) {
        // This call raises and does not return, so no value is needed after it.
        parenlib::Conv::of_sexp_error_exn(std::current_exception(), s);
    }
}

// Uses the header's record, with the override as a price; a whole configuration is written with
// `consolidator_stable_element` instead.
parenlib::Sexp::t Config::sexp_of_element(const element& e) {
    return parenlib::derived_sexp_of(e);
}
Config::element Config::element_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<element>(s);
}

// Has to run before a Consolidator_error is printed for the rendering registered here to apply.
void detail::init() {
    parenlib::Exn_magic::register1<Consolidator_error>(
        "consolidator.Consolidator_error",
        [](const std::string& m) { return parenlib::Sexp::atom(m); });
}

}  // namespace tolvar::Consolidator
