/*
 * Converts, orders, hashes and prints a quote source with its symbol. Hashing and printing both go
 * through `to_string`, so they rest on the S-expression form, while `compare` works on the variant
 * itself. The two must agree on which values are equal, or hashed containers would miss keys.
 */
#include "domain/symbol/source/quote_source.hpp"

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Symbol::Quote_source {

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom() && s.text() == "Reuters") {
        return No_quotes{};
    }
    return parenlib::derived_of_sexp<t>(s);
}
TOLVAR_SEXP_TEXT_FORMS(t, description)

int compare(const t& a, const t& b) {
    const bool none_a = std::holds_alternative<No_quotes>(a);
    const bool none_b = std::holds_alternative<No_quotes>(b);
    // Decided before the positions are compared, since `No_quotes` has index 5 and would otherwise
    // sort last. If only `a` is `No_quotes`, the result is 0 - 1 = -1.
    if (none_a || none_b) {
        return static_cast<int>(none_b) - static_cast<int>(none_a);
    }
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    return std::visit(
        [&](const auto& x) -> int {
            using V = std::decay_t<decltype(x)>;
            const auto& y = std::get<V>(b);
            if constexpr (std::is_same_v<V, Feedos>) {
                return Symbol::Feedos::compare(x.s, y.s);
            } else if constexpr (std::is_same_v<V, Mama>) {
                return Symbol::Mama::compare(x.s, y.s);
            } else if constexpr (std::is_same_v<V, No_quotes>) {
                return 0;
            } else {
                return plinth::Polymorphic_compare::compare(x.s.text(), y.s.text());
            }
        },
        a);
}

// Equal values write equal texts.
int64_t hash(const t& x) {
    return plinth::Hash::hash_value(to_string(x));
}
void pp(std::ostream& out, const t& x) {
    out << to_string(x);
}

Quote_source_type::t quote_source_type(const t& x) {
    // The cast holds only while the variant's alternatives and the enumerators keep the same
    // order: `Exegy` is 4 in both.
    return static_cast<Quote_source_type::t>(x.index());
}

}  // namespace tolvar::Symbol::Quote_source
