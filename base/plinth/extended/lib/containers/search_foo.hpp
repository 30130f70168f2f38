#pragma once

// Binary searches over inclusive integer index ranges, driven by a probe that tells on which
// side of the sought position an index lies, so one search serves any indexable structure;
// and comparison helpers by key. "Natural" order is the structural one (`operator<=>`).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Search_foo {

// Ascending by key: the structural comparison of f(a) with f(b), as -1, 0 or 1.
template <typename F, typename A>
int cmp_fasc(F&& f, const A& a, const A& b) {
    return plinth::Polymorphic_compare::compare(f(a), f(b));
}
// Descending by key: f(b) against f(a).
template <typename F, typename A>
int cmp_fdesc(F&& f, const A& a, const A& b) {
    return plinth::Polymorphic_compare::compare(f(b), f(a));
}
// a when its key is strictly greater, else b (b on a tie).
template <typename F, typename A>
A maxf(F&& f, const A& a, const A& b) {
    return plinth::Polymorphic_compare::compare(f(a), f(b)) > 0 ? a : b;
}
// a when its key is strictly smaller, else b (b on a tie).
template <typename F, typename A>
A minf(F&& f, const A& a, const A& b) {
    return plinth::Polymorphic_compare::compare(f(a), f(b)) < 0 ? a : b;
}
// Whether `cmp` answers exactly -1 for every two adjacent elements.
template <typename A, typename Cmp>
bool in_order(const plinth::List::t<A>& l, Cmp&& cmp) {
    for (size_t i = 1; i < l.size(); ++i) {
        if (cmp(l[i - 1], l[i]) != -1) {
            return false;
        }
    }
    return true;
}
// The greatest byte length of f(x) over the array; 0 when it is empty.
template <typename F, typename A>
int64_t max_len(F&& f, const plinth::Array::t<A>& a) {
    return plinth::Array::fold(a, int64_t{0}, [&](int64_t acc, const A& x) {
        const std::string s = f(x);
        return std::max(acc, static_cast<int64_t>(s.size()));
    });
}

namespace detail {
// The loop the three searches share. `step(m)` answers the sign of the probe at a midpoint
// and may end the search (a found result); `last(i)` decides alone at the final index.
template <typename R, typename Step, typename Last>
std::optional<R> search(int64_t low, int64_t high, Step&& step, Last&& last) {
    if (high < low) {
        return std::nullopt;
    }
    while (low < high) {
        // The floor midpoint: rounding toward zero would probe `high` again forever on a
        // negative range, and the unsigned difference cannot overflow at the limits.
        int64_t m = low + static_cast<int64_t>(
                              (static_cast<uint64_t>(high) - static_cast<uint64_t>(low)) / 2);
        auto [sign, found] = step(m);
        if (found) {
            return found;
        }
        if (sign < 0) {
            low = m + 1;
        } else {
            high = m;
        }
    }
    return last(low);
}

// The search of an index by the sign of its probe; `accept` judges the sign at the final
// index.
template <typename Sign, typename Accept>
std::optional<int64_t> index_search(int64_t low, int64_t high, Sign&& sign, Accept&& accept) {
    return search<int64_t>(
        low, high,
        [&](int64_t m) {
            int64_t c = sign(m);
            return std::pair{c, c == 0 ? std::optional<int64_t>(m) : std::nullopt};
        },
        [&](int64_t i) { return accept(sign(i)) ? std::optional<int64_t>(i) : std::nullopt; });
}

template <typename R>
R found_or_raise(std::optional<R> r) {
    if (r) {
        return *std::move(r);
    }
    throw parenlib::Not_found();
}
}  // namespace detail

// With a probe whose sign is monotone: an index whose probe is zero if the bisection meets
// one, else the smallest index whose probe is positive; nothing when the probe at `high` is
// negative or the range is empty.
template <typename F>
std::optional<int64_t> bsearch(F&& f, int64_t low, int64_t high) {
    return detail::index_search(
        low, high, [&](int64_t i) -> int64_t { return f(i); }, [](int64_t c) { return c >= 0; });
}
template <typename F>
int64_t bsearch_exn(F&& f, int64_t low, int64_t high) {
    return detail::found_or_raise(bsearch(f, low, high));
}

enum class bsearch2_probe { Low, Good, High };

// An exact-match search: an index only where the probe says `Good`.
template <typename F>
std::optional<int64_t> bsearch2(F&& f, int64_t low, int64_t high) {
    auto sign = [&](int64_t i) -> int64_t {
        bsearch2_probe p = f(i);
        return p == bsearch2_probe::Low ? -1 : (p == bsearch2_probe::Good ? 0 : 1);
    };
    return detail::index_search(low, high, sign, [](int64_t c) { return c == 0; });
}
template <typename F>
int64_t bsearch2_exn(F&& f, int64_t low, int64_t high) {
    return detail::found_or_raise(bsearch2(f, low, high));
}

// As `bsearch`, with a probe answering (sign, value); the value of the deciding call comes
// back with the index. A sign other than -1, 0 or 1 at a midpoint raises Failure.
template <typename F>
auto bsearch_val(F&& f, int64_t low, int64_t high)
    -> std::optional<std::pair<int64_t, typename decltype(f(int64_t{}))::second_type>> {
    using V = typename decltype(f(int64_t{}))::second_type;
    using R = std::pair<int64_t, V>;
    return detail::search<R>(
        low, high,
        [&](int64_t m) {
            auto [c, v] = f(m);
            if (c < -1 || c > 1) {
                throw parenlib::Failure("bsearch_val: Search returned value other than -1,0,1");
            }
            return std::pair{static_cast<int64_t>(c),
                             c == 0 ? std::optional<R>(R(m, std::move(v))) : std::nullopt};
        },
        [&](int64_t i) {
            auto [c, v] = f(i);
            return c >= 0 ? std::optional<R>(R(i, std::move(v))) : std::nullopt;
        });
}
template <typename F>
auto bsearch_val_exn(F&& f, int64_t low, int64_t high) {
    return detail::found_or_raise(bsearch_val(f, low, high));
}

// The searches' second names.
template <typename F>
std::optional<int64_t> bsearch_opt(F&& f, int64_t low, int64_t high) {
    return bsearch(f, low, high);
}
template <typename F>
std::optional<int64_t> bsearch2_opt(F&& f, int64_t low, int64_t high) {
    return bsearch2(f, low, high);
}
template <typename F>
auto bsearch_val_opt(F&& f, int64_t low, int64_t high) {
    return bsearch_val(f, low, high);
}

}  // namespace plinth_extended::Search_foo
