#pragma once

// A symbol of the Feedos vendor: a branch, the market identifier code and the symbol at that
// market. The system stores and prints the full text "branch@mic@sym"; the vendor's interface,
// and so the normalisation key, use "mic@sym" without the branch. The record itself checks
// nothing: a field holding '@' makes a full text that does not read back.

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/symbol/source/normalization_key.hpp"

namespace tolvar::Symbol::Feedos {

struct t {
    std::string branch;
    std::string mic;
    std::string sym;
    // Field by field, bytes unsigned.
    std::strong_ordering operator<=>(const t&) const = default;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("symbol.Feedos.T.t", parenlib::field("branch", &t::branch),
                               parenlib::field("mic", &t::mic), parenlib::field("sym", &t::sym));
}

// Where a Feedos feed is taken: "branch@mic".
using Location = plinth::String_id::t;

// "branch@mic@sym", nothing escaped.
std::string to_string(const t& x);
// Exactly three '@'-separated pieces, empty ones included; else Invalid_argument
// "Tolvar.Symbol.Feedos.of_string: illegal: <text>".
t of_string(std::string_view s);
// "mic@sym".
std::string to_api_symbol(const t& x);
// "mic@sym" with the branch given, "?" without; else Invalid_argument
// "Tolvar.Symbol.Feedos.of_api_symbol: illegal: <text>".
t of_api_symbol(std::string_view s, const std::optional<std::string>& branch = std::nullopt);
// The string identifier "branch@mic"; the identifier's Invalid_argument when it is not one.
Location get_location(const t& x);

inline constexpr Quote_source_type::t quote_source = Quote_source_type::t::Feedos;
// The source and the API text: the key never holds the branch.
Normalization::Key::t normalize_key(const t& x);

// The record form; the reader also takes the atom of the full text, whose refusal is
// `of_string`'s Invalid_argument.
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s);

int compare(const t& a, const t& b);
int64_t hash(const t& x);
void pp(std::ostream& out, const t& x);

// Maps, sets and tables keyed by Feedos symbols read their keys in the record form only.
struct description {
    using t = Feedos::t;
    static int compare(const t& a, const t& b) { return Feedos::compare(a, b); }
    static int64_t hash(const t& x) { return Feedos::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Feedos::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s);
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// Start-up work: the printer name.
void init();

}  // namespace tolvar::Symbol::Feedos
