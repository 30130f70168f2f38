#pragma once

// Normalisation tables: entries of a pattern over predicates and the rule (action) that
// applies when the pattern holds. `lookup` answers with the action of the first entry whose
// pattern holds for an instrument's flat kind and normalisation key.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/utility/blang.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/symbol/kind/kind_flat.hpp"
#include "domain/symbol/normalization/normalization_regexp.hpp"
#include "domain/symbol/normalization/normalization_rule.hpp"
#include "domain/symbol/source/normalization_key.hpp"
#include "domain/symbol/source/quote_source_type.hpp"

namespace tolvar::Symbol::Normalization::Table {

// The key's source is `q`.
struct Source {
    Quote_source_type::t q{};
};
// The expression matches the key's symbol text from its first byte.
struct Symbol_regexp {
    Regexp::t r;
};
// The instrument's flat kind is `k`.
struct Kind {
    Symbol::Kind::Flat::t k{};
};
// The symbol text holds no '.'.
struct No_extension {};
// The symbol text's extension (after its last '.') is `e`.
struct Extension {
    std::string e;
};
// The extension is one of `l`.
struct Extensions {
    std::vector<std::string> l;
};
using predicate = std::variant<Source, Symbol_regexp, Kind, No_extension, Extension, Extensions>;

constexpr auto describe(parenlib::tag<predicate>) {
    return parenlib::variant<predicate>(
        "symbol.Normalization.Table.predicate", parenlib::case_<Source>("Source", &Source::q),
        parenlib::case_<Symbol_regexp>("Symbol_regexp", &Symbol_regexp::r),
        parenlib::case_<Kind>("Kind", &Kind::k), parenlib::case_<No_extension>("No_extension"),
        parenlib::case_<Extension>("Extension", &Extension::e),
        parenlib::case_<Extensions>("Extensions", &Extensions::l));
}

parenlib::Sexp::t sexp_of_predicate(const predicate& p);
// A pattern that does not compile raises Regex::Error, not a conversion error.
predicate predicate_of_sexp(const parenlib::Sexp::t& s);

using pattern = plinth::Blang::t<predicate>;

PARENLIB_SEXP_CONVERTERS_OF(pattern);

}  // namespace tolvar::Symbol::Normalization::Table

template <>
struct parenlib::converter<tolvar::Symbol::Normalization::Table::pattern> {
    static Sexp::t sexp_of(const tolvar::Symbol::Normalization::Table::pattern& p) {
        return tolvar::Symbol::Normalization::Table::sexp_of_pattern(p);
    }
    static tolvar::Symbol::Normalization::Table::pattern of_sexp(const Sexp::t& s) {
        return tolvar::Symbol::Normalization::Table::pattern_of_sexp(s);
    }
};

namespace tolvar::Symbol::Normalization::Table {

struct entry {
    // The reader starts from true and sets the field.
    Table::pattern pattern = plinth::Blang::true_<predicate>();
    Rule::t action;
};

constexpr auto describe(parenlib::tag<entry>) {
    return parenlib::record<entry>("symbol.Normalization.Table.entry",
                                   parenlib::field("pattern", &entry::pattern),
                                   parenlib::field("action", &entry::action));
}

PARENLIB_SEXP_CONVERTERS_OF(entry);

// In priority order: an earlier entry wins.
using t = std::vector<entry>;

parenlib::Sexp::t sexp_of_t(const t& table);
t t_of_sexp(const parenlib::Sexp::t& s);

// The entries of `file`, one top-level S-expression each, in file order. A malformed entry is
// left out with one line "Ignoring malformed normalization table entry: <error>" on standard
// error, the error located at "<file>:<line>:<col>". An unreadable file, a syntax error, or a
// pattern that does not compile fails the whole load.
t load(const std::string& file);

// The action of the first entry whose pattern holds, or none.
std::optional<Rule::t> lookup(const t& table, Symbol::Kind::Flat::t kind, const Key::t& key);

namespace detail {
// What `lookup` asks of each entry: whether the predicate or the pattern holds; a failed match
// (the match limit) raises Regex::Error.
bool pred_matches(const predicate& p, Symbol::Kind::Flat::t kind, const Key::t& key);
bool matches(const pattern& p, Symbol::Kind::Flat::t kind, const Key::t& key);
}  // namespace detail

}  // namespace tolvar::Symbol::Normalization::Table
