#pragma once

// What every order-statistics instance offers (`Order_stats::Make<Elt>` and its instances
// `Float`, `Int`, `Span`, `Time`), described by `M` with `M::t`, the element type `M::elt`
// and the operations as static members: the printed view, creation (by capacity or by the
// accuracy asked), clearing, adding, merging, percentiles, the kept distribution, the count
// seen and the invariant. A declaration only: the instances are checked against it.

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Order_stats_intf {

template <typename M>
concept S = requires(const typename M::t& x, typename M::t& cell, const typename M::elt& v,
                     double p) {
    { M::sexp_of_t(x) } -> std::same_as<parenlib::Sexp::t>;
    { M::create() } -> std::same_as<typename M::t>;
    { M::create_by_accuracy(p, p) } -> std::same_as<typename M::t>;
    { M::clear(cell) } -> std::same_as<void>;
    { M::add(cell, v) } -> std::same_as<void>;
    { M::merge(x, x) } -> std::same_as<plinth::Or_error::t<typename M::t>>;
    { M::merge_exn(x, x) } -> std::same_as<typename M::t>;
    { M::percentile(x, p) } -> std::same_as<plinth::Result::t<typename M::elt, std::string>>;
    { M::percentile_exn(x, p) } -> std::same_as<typename M::elt>;
    { M::median(x) } -> std::same_as<plinth::Result::t<typename M::elt, std::string>>;
    { M::distribution(x) } -> std::same_as<std::vector<typename M::elt>>;
    { M::samples(x) } -> std::same_as<int64_t>;
    { M::invariant(x) } -> std::same_as<void>;
};

}  // namespace tolvar::Order_stats_intf
