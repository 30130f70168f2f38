#pragma once

// Whether a listed option is a put or a call, with the direction its positions are hedged in.
// `Put` comes first: byte 0, below `Call`, hash 0.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Options::Type {

enum class t { Put, Call };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("options.Type.T.t", "Put", "Call");
}

// The atom "Put" or "Call"; the reader also takes "put" and "call".
PARENLIB_SEXP_CONVERTERS(t);
std::string to_string(t o);
// "P" and "C" besides the S-expression reader's texts; otherwise Failure "of_string failed on
// ...".
t of_string(std::string_view s);
void pp(std::ostream& out, t o);

// 'P' or 'C'; `of_char` answers nothing for any other character.
char to_char(t o);
std::optional<t> of_char(char c);

inline t flip(t o) {
    return o == t::Put ? t::Call : t::Put;
}
// A put position is hedged in its own direction, a call position in the opposite one.
inline Dir::t hedge_dir(t o, Dir::t d) {
    return o == t::Put ? d : Dir::flip(d);
}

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

namespace T {
using Type::compare;
using Type::hash;
using Type::sexp_of_t;
using Type::t;
using Type::t_of_sexp;
}  // namespace T

// The type-only export section.
namespace Export {
using option_type = Type::t;
}  // namespace Export

}  // namespace tolvar::Options::Type
