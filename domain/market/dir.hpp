#pragma once

// The direction of an order or a trade, with the rules that evaluate something once for each
// direction. Its text and binary forms are frozen: "Buy" / "Sell", one byte 0 / 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"

namespace tolvar::Dir {

enum class t { Buy, Sell };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("dir.Stable.V1.t", "Buy", "Sell");
}

// The atom "Buy" or "Sell"; the reader also takes "buy" and "sell".
PARENLIB_SEXP_CONVERTERS(t);
// The machine form of the S-expression, and back ("of_string failed on ..." on any failure).
TOLVAR_TEXT_FORMS(t);

using Declared_order::compare;
using Declared_order::hash;

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
// `hashable()`, `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make<description>);

inline t flip(t d) {
    return d == t::Buy ? t::Sell : t::Buy;
}
inline int64_t sign(t d) {
    return d == t::Buy ? 1 : -1;
}
inline double fsign(t d) {
    return d == t::Buy ? 1.0 : -1.0;
}

// f(Buy)'s elements followed by f(Sell)'s; f runs for Buy first.
template <typename F>
auto both(F&& f) {
    auto out = f(t::Buy);
    auto sell = f(t::Sell);
    out.insert(out.end(), std::make_move_iterator(sell.begin()),
               std::make_move_iterator(sell.end()));
    return out;
}

// combine(f(Buy), f(Sell)); f runs for Sell first.
template <typename C, typename F>
auto merge_both(C&& combine, F&& f) {
    auto sell = f(t::Sell);
    auto buy = f(t::Buy);
    return combine(std::move(buy), std::move(sell));
}

// f(Buy), then f(Sell).
template <typename F>
void do_both(F&& f) {
    f(t::Buy);
    f(t::Sell);
}

namespace Stable::V1 {
using Dir::compare;
using Dir::sexp_of_t;
using Dir::t;
using Dir::t_of_sexp;
}  // namespace Stable::V1

// The type-only export section.
namespace Export {
using dir = Dir::t;
}  // namespace Export

}  // namespace tolvar::Dir
