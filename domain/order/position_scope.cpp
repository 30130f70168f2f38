/*
 * Builds, prints, orders and hashes position scopes. Comparison and hashing both rest on the case
 * index and the identifier text, taken through one helper, so scopes that compare equal also hash
 * alike.
 */
#include "domain/order/position_scope.hpp"

#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/sexp/conv/forwarders.hpp"

namespace tolvar::Position_scope {

namespace {

// The identifier text of a scope below the firm-wide level.
const std::string* position_scope_text(const t& x) {
    if (const auto* le = std::get_if<Legal_entity>(&x)) {
        return &le->id.text();
    }
    if (const auto* a = std::get_if<Account>(&x)) {
        return &a->id.text();
    }
    // Only the firm-wide case is left; callers read null as having no text to compare or hash.
    return nullptr;
}
}  // namespace

t of_legal_entity(const ::tolvar::Legal_entity::t& le) {
    return Legal_entity{le};
}
t of_account(const ::tolvar::Account::t& a) {
    return Account{a};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)
TOLVAR_SEXP_TEXT_FORMS(t, description)
void pp(std::ostream& out, const t& x) {
    out << to_string(x);
}

int compare(const t& a, const t& b) {
    if (a.index() != b.index()) {
        return a.index() < b.index() ? -1 : 1;
    }
    const std::string* ta = position_scope_text(a);
    const std::string* tb = position_scope_text(b);
    // The cases are equal here, so both pointers are null or both are set, and testing one is
    // enough.
    if (ta == nullptr) {
        return 0;
    }
    const int c = ta->compare(*tb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int64_t hash(const t& x) {
    const int64_t index = static_cast<int64_t>(x.index());
    const std::string* text = position_scope_text(x);
    if (text == nullptr) {
        return plinth::Hash::hash_value(index);
    }
    // The index goes in with the text so that an entity and an account with the same text give
    // different input to the hash.
    return plinth::Hash::hash_value(std::pair<int64_t, std::string_view>(index, *text));
}

Set::t all_except_overall(
    const ::tolvar::Account::Comparable::Map::t<::tolvar::Legal_entity::t>& entities) {
    std::vector<t> legal_entities;
    for (const auto& le : plinth::Plinth_map::data(entities)) {
        // Accounts may share an entity, so this list can hold duplicates; the set made from it
        // keeps one.
        legal_entities.push_back(of_legal_entity(le));
    }
    std::vector<t> accounts;
    for (const auto& a : plinth::Plinth_map::keys(entities)) {
        accounts.push_back(of_account(a));
    }
    return plinth::Plinth_set::union_(Set::of_list(legal_entities), Set::of_list(accounts));
}

void detail::init() {
    plinth::Pretty_printer::register_("Tolvar.Position_scope.pp");
}

}  // namespace tolvar::Position_scope
