#pragma once

// A middleware symbol: the vendor's symbol text and the feed that carries it, written
// "<feed>:<symbol>". The text is cut at its first colon, so the symbol may hold colons; a
// feed name holding one does not read back.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/symbol/source/mama_feed.hpp"
#include "domain/symbol/source/normalization_key.hpp"

namespace tolvar::Symbol::Mama {

struct t {
    std::string symbol;
    Feed::t feed;
    bool operator==(const t&) const = default;
};

// For the binary form: the symbol's string, then the feed's form.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("symbol.Mama.T.t", parenlib::field("symbol", &t::symbol),
                               parenlib::field("feed", &t::feed));
}

std::string to_string(const t& x);
// Failure "Symbol.Mama.of_string: invalid input \"<text>\"; must be \"<feed>:<symbol>\"" when
// there is no colon or nothing after the first.
t of_string(std::string_view s);

// The atom of the text; an atom's refusal is `of_string`'s Failure, a list is the conversion
// error "Mama symbol must be atom, found list".
PARENLIB_SEXP_CONVERTERS(t);

// The symbols' bytes first, then the feeds.
int compare(const t& a, const t& b);
int64_t hash(const t& x);
void pp(std::ostream& out, const t& x);

inline constexpr Quote_source_type::t quote_source = Quote_source_type::t::Mama;
// The source and the whole text.
Normalization::Key::t normalize_key(const t& x);

// The symbol field cut at its last '.'.
std::pair<std::string, std::optional<std::string>> split(const t& x);
std::optional<std::string> extension(const t& x);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// Start-up work: the printer name.
void init();

}  // namespace tolvar::Symbol::Mama
