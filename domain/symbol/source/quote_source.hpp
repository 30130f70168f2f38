#pragma once

// Where an instrument's quotes come from, with its symbol in that source's symbology: one of
// the five sources, or none. The retired atom "Reuters" still reads as `No_quotes`.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/source/activ.hpp"
#include "domain/symbol/source/exegy.hpp"
#include "domain/symbol/source/feedos.hpp"
#include "domain/symbol/source/mama.hpp"
#include "domain/symbol/source/ouch_pricing.hpp"
#include "domain/symbol/source/quote_source_type.hpp"

namespace tolvar::Symbol::Quote_source {

// The payloads' own S-expression forms; the string identifiers' readers validate their text.
template <typename Unit>
struct identifier_conv {
    static parenlib::Sexp::t sexp_of(const typename Unit::t& x) { return Unit::sexp_of_t(x); }
    static typename Unit::t of_sexp(const parenlib::Sexp::t& s) { return Unit::t_of_sexp(s); }
};
// The record form, read also from the atom of the full text.
struct feedos_conv {
    static parenlib::Sexp::t sexp_of(const Feedos::t& x) { return Feedos::sexp_of_t(x); }
    static Feedos::t of_sexp(const parenlib::Sexp::t& s) { return Feedos::t_of_sexp(s); }
};

struct Activ {
    // Readers fill it in place.
    Symbol::Activ::t s = Identifier_field::placeholder<Symbol::Activ>();
    bool operator==(const Activ&) const = default;
};
TOLVAR_FIELD_CASE(Feedos, Symbol::Feedos::t, s);
struct Ouch_pricing {
    // Readers fill it in place.
    Symbol::Ouch_pricing::t s = Identifier_field::placeholder<Symbol::Ouch_pricing>();
    bool operator==(const Ouch_pricing&) const = default;
};
TOLVAR_FIELD_CASE(Mama, Symbol::Mama::t, s);
struct Exegy {
    // Readers fill it in place.
    Symbol::Exegy::t s = Identifier_field::placeholder<Symbol::Exegy>();
    bool operator==(const Exegy&) const = default;
};
struct No_quotes : Constant_case<No_quotes> {};

using t = std::variant<Activ, Feedos, Ouch_pricing, Mama, Exegy, No_quotes>;

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "symbol.Quote_source.T.t",
        parenlib::case_<Activ>("Activ", parenlib::arg<identifier_conv<Symbol::Activ>>(&Activ::s)),
        parenlib::case_<Feedos>("Feedos", parenlib::arg<feedos_conv>(&Feedos::s)),
        parenlib::case_<Ouch_pricing>(
            "Ouch_pricing", parenlib::arg<identifier_conv<Symbol::Ouch_pricing>>(&Ouch_pricing::s)),
        parenlib::case_<Mama>("Mama", &Mama::s),
        parenlib::case_<Exegy>("Exegy", parenlib::arg<identifier_conv<Symbol::Exegy>>(&Exegy::s)),
        parenlib::case_<No_quotes>("No_quotes"));
}

parenlib::Sexp::t sexp_of_t(const t& x);
// The generated reader ("symbol.Quote_source.T.t"), after the alias "Reuters"; a payload's
// refusal is its reader's error, unchanged.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The machine-form text of the S-expression, and back ("of_string failed on ...").
TOLVAR_TEXT_FORMS(t);

// `No_quotes` first, then by position, then by payload.
int compare(const t& a, const t& b);
int64_t hash(const t& x);
void pp(std::ostream& out, const t& x);

Quote_source_type::t quote_source_type(const t& x);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

}  // namespace tolvar::Symbol::Quote_source
