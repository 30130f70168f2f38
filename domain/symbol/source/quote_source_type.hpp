#pragma once

// Where an instrument's quotes come from, without the vendor's symbol: five sources, or none.
// The retired atom "Reuters" still reads as `No_quotes`, so that older files load; nothing
// writes it.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Symbol::Quote_source_type {

enum class t { Activ, Feedos, Ouch_pricing, Mama, Exegy, No_quotes };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("symbol.Quote_source_type.T.t", "Activ", "Feedos",
                                    "Ouch_pricing", "Mama", "Exegy", "No_quotes");
}

PARENLIB_SEXP_CONVERTERS(t);
// The constructor's name, and back through the S-expression reader ("of_string failed on ...").
TOLVAR_TEXT_FORMS(t);

// Declaration order, `No_quotes` last.
inline int compare(const t& a, const t& b) {
    return static_cast<int>(a) - static_cast<int>(b);
}
inline int64_t hash(const t& q) {
    return static_cast<int64_t>(q);
}
inline void pp(std::ostream& out, const t& q) {
    out << to_string(q);
}

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// Every source that delivers quotes, in reverse declaration order.
const std::vector<t>& all_with_quotes();

}  // namespace tolvar::Symbol::Quote_source_type
