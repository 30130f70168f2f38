/*
 * Builds two typed RPC definitions under one name, so tests can register both versions side by
 * side, and computes the answers their implementations give. Both definitions take their
 * converters from one bundle template, and their examples follow the same rule as the summing
 * helper.
 */
#pragma once

// The RPCs the live RPC tests share: (foo bar) in versions taking integer pairs or triples
// and answering the tuples' sums in ascending order.

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/rpc/live_rpc.hpp"

namespace tolvar::test {

using Int_pairs = std::vector<std::pair<int64_t, int64_t>>;
using Int_triples = std::vector<std::tuple<int64_t, int64_t, int64_t>>;
using Ints = std::vector<int64_t>;

// Only the S-expression converters are passed in, so `T` itself must already have a binary form.
template <typename T>
Live_rpc::Sexp_and_bin<T> live_rpc_bundle() {
    return Live_rpc::sexp_and_bin<T>(
        [](const parenlib::Sexp::t& s) { return parenlib::of_sexp<T>(s); },
        [](const T& v) { return parenlib::sexp_of(v); });
}

inline parenlib::Sexp::t live_rpc_foo_bar() {
    return parenlib::Sexp::of_string("(foo bar)");
}

inline Live_rpc::t<Int_pairs, Ints> live_rpc_pairs(Live_rpc::version v, bool drop_outer_parens) {
    return Live_rpc::create<Int_pairs, Ints>(
        live_rpc_foo_bar(), v, drop_outer_parens, live_rpc_bundle<Int_pairs>(),
        live_rpc_bundle<Ints>(), "Takes a list of integer pairs, and returns a list of sums",
        {{{{1, 2}, {3, 4}}, {3, 7}}, {{{0, 0}}, {0}}});
}

inline Live_rpc::t<Int_triples, Ints> live_rpc_triples() {
    return Live_rpc::create<Int_triples, Ints>(
        live_rpc_foo_bar(), Live_rpc::Num{3}, true, live_rpc_bundle<Int_triples>(),
        live_rpc_bundle<Ints>(),
        "Takes a list of integer triples, and returns a list of sums of the\n"
        "pair elements, sorted in ascending order.",
        {{{{1, 2, 3}}, {6}}, {{{0, 0, 1}, {1, 1, 1}}, {1, 3}}});
}

template <typename Tuples>
Ints live_rpc_sums(const Tuples& tuples) {
    // Pairs (3,4), (0,0), (0,3) give 7, 0, 3 and, once sorted, 0, 3, 7.
    Ints sums;
    for (const auto& tuple : tuples) {
        // Works for tuples of whatever length, except zero: a fold over `+` has no value for an
        // empty pack.
        sums.push_back(std::apply([](auto... x) { return (x + ...); }, tuple));
    }
    std::sort(sums.begin(), sums.end());
    return sums;
}

}  // namespace tolvar::test
