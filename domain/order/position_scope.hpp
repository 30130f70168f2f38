#pragma once

// The level at which positions are held and summed: the whole firm, one legal entity or one
// account. Ordered by case (Overall, Legal_entity, Account), then by identifier text; the case
// is also the binary byte. A plain value with ordered and hashed collections keyed by it.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/account.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/market/legal_entity.hpp"

namespace tolvar::Position_scope {

struct Overall {
    auto operator<=>(const Overall&) const = default;
};
struct Legal_entity {
    // Readers fill it in place.
    ::tolvar::Legal_entity::t id = Identifier_field::placeholder<::tolvar::Legal_entity>();
    auto operator<=>(const Legal_entity&) const = default;
};
struct Account {
    // Readers fill it in place.
    ::tolvar::Account::t id = Identifier_field::placeholder<::tolvar::Account>();
    auto operator<=>(const Account&) const = default;
};

using t = std::variant<Overall, Legal_entity, Account>;

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "position_scope.T.t", parenlib::case_<Overall>("Overall"),
        parenlib::case_<Legal_entity>(
            "Legal_entity",
            parenlib::arg<Identifier_field::conv<::tolvar::Legal_entity>>(&Legal_entity::id)),
        parenlib::case_<Account>(
            "Account", parenlib::arg<Identifier_field::conv<::tolvar::Account>>(&Account::id)));
}

inline const t overall = Overall{};
t of_legal_entity(const ::tolvar::Legal_entity::t& le);
t of_account(const ::tolvar::Account::t& a);

// "Overall", (Legal_entity <id>), (Account <id>); the reader also takes the names with a
// lower-case first letter, and an identifier's refusal is its reader's error.
PARENLIB_SEXP_CONVERTERS(t);
// The machine-form text of the S-expression, and back ("of_string failed on ...").
TOLVAR_TEXT_FORMS(t);
// Writes `to_string`; registered as "Tolvar.Position_scope.pp".
void pp(std::ostream& out, const t& x);

int compare(const t& a, const t& b);
int64_t hash(const t& x);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// Every legal entity of `entities` (the legal entity of each account) and every account, as
// scopes: legal entities first, then accounts; never `Overall`.
Set::t all_except_overall(
    const ::tolvar::Account::Comparable::Map::t<::tolvar::Legal_entity::t>& entities);

namespace detail {
// Registers the printer name.
void init();
}  // namespace detail

}  // namespace tolvar::Position_scope
