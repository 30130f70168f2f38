#pragma once

// An instrument's kind without its payload: twelve names, an option split by what it is
// written on. A flat kind is its name in every form: text, atom, binary string, order and
// hash all come from the name, never from the declaration position.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/text/identifiable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"

namespace tolvar::Symbol::Kind::Flat {

enum class t {
    Domestic_equity,
    Foreign_equity,
    Forward,
    Future,
    Future_spread,
    Index,
    Currency,
    Commodity,
    Domestic_equity_option,
    Foreign_equity_option,
    Index_option,
    Unspecified_option,
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("symbol.Kind.Flat.T.t", "Domestic_equity", "Foreign_equity",
                                    "Forward", "Future", "Future_spread", "Index", "Currency",
                                    "Commodity", "Domestic_equity_option", "Foreign_equity_option",
                                    "Index_option", "Unspecified_option");
}

PARENLIB_SEXP_CONVERTERS(t);

struct sexp_form {
    using t = Flat::t;
    static parenlib::Sexp::t sexp_of_t(const t& k) { return Flat::sexp_of_t(k); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Flat::t_of_sexp(s); }
};
namespace detail {
// `to_string`, `of_string`, the order and hash of the names, their groups, `pp`.
using identifier = plinth::Identifiable::Of_sexpable<sexp_form>;
}  // namespace detail

inline std::string to_string(t k) {
    return detail::identifier::to_string(k);
}
inline t of_string(std::string_view s) {
    return detail::identifier::of_string(s);
}
inline int64_t compare(t a, t b) {
    return detail::identifier::compare(a, b);
}
inline int64_t hash(t k) {
    return detail::identifier::hash(k);
}
inline void pp(std::ostream& out, t k) {
    detail::identifier::pp(out, k);
}

// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`), all by name.
PLINTH_COMPARABLE(detail::identifier::Comparable);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(detail::identifier::Hashable);

}  // namespace tolvar::Symbol::Kind::Flat
