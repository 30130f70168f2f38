#pragma once

// Whether an order on an option opens or closes a position. The reader is tolerant: any
// capitalisation of "open" and "close" is accepted besides the names.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Options::Position_effect {

enum class t { Opening, Closing };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Position_effect.T.t", "Opening", "Closing");
}

parenlib::Sexp::t sexp_of_t(const t& p);
// An atom that lower-cases to "open" or "close"; otherwise the names, also with a lower-case
// first letter, with the errors of "options.Position_effect.T.t".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
TOLVAR_TEXT_FORMS(t);
void pp(std::ostream& out, t p);

using Declared_order::compare;
using Declared_order::hash;

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// With the binary converters, so that maps, sets, tables and hash sets have binary forms.
struct binable_description : description, wirepack::Binable::S<t> {};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`).
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// The tolerant reader is T's too: the maps, sets and tables above read keys with it.
namespace T {
using Position_effect::compare;
using Position_effect::hash;
using Position_effect::sexp_of_t;
using Position_effect::t;
using Position_effect::t_of_sexp;
}  // namespace T

}  // namespace tolvar::Options::Position_effect
