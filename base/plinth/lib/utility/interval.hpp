#pragma once

// Closed intervals over a totally ordered bound, with the empty interval as a value of its own,
// and sets of disjoint intervals. `detail::Raw_make<D>` writes the operations once over a bound
// description D:
//   using t = <bound>;
//   static int compare(const t&, const t&);
//   static bool ge(...), le(...), eq(...), gt(...), lt(...), ne(...);
// The free functions of `Interval` are the instance over the structural order of values
// (`<=>` and `==`); `Make<M>` (interval_forms.hpp) builds an instance with text and binary
// forms over a bound module. Neither offers the helpers that only the operations use.
//
// An interval whose lower bound is above its upper one (malformed) is only made by the readers,
// which take what they read; the operations apply their rules to it literally.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/utility/interval_intf.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Interval {

// `Interval` (lo, hi) when `b` holds, else `Empty`.
template <typename B>
struct t {
    std::optional<std::pair<B, B>> b;
    bool operator==(const t&) const = default;
};
template <typename B>
using interval = t<B>;

// The two cases, as built: no bound is compared.
template <typename B>
t<B> Interval(B lo, B hi) {
    return {std::pair<B, B>(std::move(lo), std::move(hi))};
}
struct empty_case {
    template <typename B>
    operator t<B>() const {
        return {};
    }
};
inline constexpr empty_case Empty{};

// Where a value lies against an interval.
enum class position { Below, Within, Above, Interval_is_empty };

namespace detail {
// The structural order of values.
template <typename B>
struct poly {
    using t = B;
    static int compare(const B& a, const B& b) {
        const auto c = a <=> b;
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    static bool ge(const B& a, const B& b) { return a >= b; }
    static bool le(const B& a, const B& b) { return a <= b; }
    static bool eq(const B& a, const B& b) { return a == b; }
    static bool gt(const B& a, const B& b) { return a > b; }
    static bool lt(const B& a, const B& b) { return a < b; }
    static bool ne(const B& a, const B& b) { return a != b; }
};

template <Interval_intf::Bound D>
struct Raw_make {
    using bound_t = typename D::t;
    using t = Interval::t<bound_t>;

    // On a tie, the first argument.
    static bound_t max(const bound_t& a, const bound_t& b) { return D::ge(a, b) ? a : b; }
    static bound_t min(const bound_t& a, const bound_t& b) { return D::le(a, b) ? a : b; }

    static t empty() { return {}; }
    static bool is_malformed(const t& x) { return x.b && D::gt(x.b->first, x.b->second); }
    static t empty_cvt(const t& x) { return is_malformed(x) ? empty() : x; }
    static t create(bound_t lo, bound_t hi) {
        return D::gt(lo, hi) ? empty() : Interval(std::move(lo), std::move(hi));
    }
    static t intersect(const t& a, const t& b) {
        if (!a.b || !b.b) {
            return empty();
        }
        return create(max(a.b->first, b.b->first), min(a.b->second, b.b->second));
    }
    static bool is_empty(const t& x) { return !x.b; }
    static bool is_empty_or_singleton(const t& x) { return !x.b || D::eq(x.b->first, x.b->second); }
    static std::optional<std::pair<bound_t, bound_t>> bounds(const t& x) { return x.b; }
    static std::optional<bound_t> lbound(const t& x) {
        return x.b ? std::optional<bound_t>(x.b->first) : std::nullopt;
    }
    static std::optional<bound_t> ubound(const t& x) {
        return x.b ? std::optional<bound_t>(x.b->second) : std::nullopt;
    }
    static std::pair<bound_t, bound_t> bounds_exn(const t& x) {
        if (!x.b) {
            throw parenlib::Invalid_argument("Interval.bounds_exn: empty interval");
        }
        return *x.b;
    }
    static bound_t lbound_exn(const t& x) {
        if (!x.b) {
            throw parenlib::Invalid_argument("Interval.lbound_exn: empty interval");
        }
        return x.b->first;
    }
    static bound_t ubound_exn(const t& x) {
        if (!x.b) {
            throw parenlib::Invalid_argument("Interval.ubound_exn: empty interval");
        }
        return x.b->second;
    }
    static position compare_value(const t& x, const bound_t& v) {
        if (!x.b) {
            return position::Interval_is_empty;
        }
        if (D::lt(v, x.b->first)) {
            return position::Below;
        }
        return D::gt(v, x.b->second) ? position::Above : position::Within;
    }
    static bool contains(const t& x, const bound_t& v) {
        return compare_value(x, v) == position::Within;
    }
    // `v` clamped into `x`.
    static std::optional<bound_t> bound(const t& x, const bound_t& v) {
        if (!x.b) {
            return std::nullopt;
        }
        if (D::lt(v, x.b->first)) {
            return x.b->first;
        }
        return D::lt(x.b->second, v) ? x.b->second : v;
    }
    // Whether `a` includes `b`.
    static bool is_superset(const t& a, const t& b) {
        if (!b.b) {
            return true;
        }
        if (!a.b) {
            return false;
        }
        return D::le(a.b->first, b.b->first) && D::ge(a.b->second, b.b->second);
    }
    static bool is_subset(const t& a, const t& b) { return is_superset(b, a); }
    // `create (f lo) (f hi)`, `f` applied to the upper bound first.
    template <typename F>
    static t map(const t& x, F&& f) {
        if (!x.b) {
            return empty();
        }
        // A copy: `f` may rebind the caller's interval, the very one `x` may refer to.
        const std::pair<bound_t, bound_t> bounds = *x.b;
        bound_t hi = f(bounds.second);
        bound_t lo = f(bounds.first);
        return create(std::move(lo), std::move(hi));
    }
    // `Empty` first, then by lower and upper bound.
    static int interval_compare(const t& a, const t& b) {
        if (!a.b || !b.b) {
            return !a.b && !b.b ? 0 : !a.b ? -1 : 1;
        }
        const int c = D::compare(a.b->first, b.b->first);
        return c != 0 ? c : D::compare(a.b->second, b.b->second);
    }
    // Whether `pred` holds for every pair in list order; quadratic.
    template <typename P>
    static bool are_disjoint_gen(P&& pred, const std::vector<t>& xs) {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            for (std::size_t j = i + 1; j < xs.size(); ++j) {
                if (!pred(xs[i], xs[j])) {
                    return false;
                }
            }
        }
        return true;
    }
    static bool are_disjoint(const std::vector<t>& xs) {
        return are_disjoint_gen([](const t& a, const t& b) { return is_empty(intersect(a, b)); },
                                xs);
    }
    static bool are_disjoint_as_open_intervals(const std::vector<t>& xs) {
        return are_disjoint_gen(
            [](const t& a, const t& b) { return is_empty_or_singleton(intersect(a, b)); }, xs);
    }
    static std::vector<t> list_intersect(const std::vector<t>& l1, const std::vector<t>& l2) {
        if (!are_disjoint(l1) || !are_disjoint(l2)) {
            throw parenlib::Invalid_argument("Interval.list_intersect: non-disjoint input list");
        }
        std::vector<t> r;
        for (const t& a : l1) {
            for (const t& b : l2) {
                t x = intersect(a, b);
                if (!is_empty(x)) {
                    r.push_back(std::move(x));
                }
            }
        }
        return r;
    }
    static bool half_open_intervals_are_a_partition(const std::vector<t>& xs) {
        std::vector<t> sorted;
        std::copy_if(xs.begin(), xs.end(), std::back_inserter(sorted),
                     [](const t& x) { return !is_empty(x); });
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const t& a, const t& b) { return interval_compare(a, b) < 0; });
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            if (!D::eq(sorted[i - 1].b->second, sorted[i].b->first)) {
                return false;
            }
        }
        return true;
    }

    // Sets: sorted lists of disjoint intervals. Those read from outside are taken as they come.
    struct Set {
        using t = std::vector<Interval::t<bound_t>>;
        using interval_t = Interval::t<bound_t>;

        static t create_from_intervals(const std::vector<interval_t>& xs) {
            t r;
            std::copy_if(xs.begin(), xs.end(), std::back_inserter(r),
                         [](const interval_t& x) { return !is_empty(x); });
            std::stable_sort(r.begin(), r.end(), [](const interval_t& a, const interval_t& b) {
                return D::compare(a.b->first, b.b->first) < 0;
            });
            if (!are_disjoint(r)) {
                throw parenlib::Failure("Interval_set.create: intervals were not disjoint");
            }
            return r;
        }
        static t create(const std::vector<std::pair<bound_t, bound_t>>& pairs) {
            std::vector<interval_t> xs;
            for (const auto& [lo, hi] : pairs) {
                xs.push_back(Raw_make::create(lo, hi));
            }
            return create_from_intervals(xs);
        }
        static bool contains(const t& s, const bound_t& v) {
            return std::any_of(s.begin(), s.end(),
                               [&v](const interval_t& x) { return Raw_make::contains(x, v); });
        }
        // Whether each element of `contained` lies in one single element of `container`.
        static bool contains_set(const t& container, const t& contained) {
            return std::all_of(contained.begin(), contained.end(), [&](const interval_t& c) {
                return std::any_of(container.begin(), container.end(),
                                   [&c](const interval_t& x) { return is_superset(x, c); });
            });
        }
        // A read set whose first (last) element is `Empty` has no such bound: None.
        static std::optional<bound_t> lbound(const t& s) {
            return s.empty() ? std::nullopt : Raw_make::lbound(s.front());
        }
        static std::optional<bound_t> ubound(const t& s) {
            return s.empty() ? std::nullopt : Raw_make::ubound(s.back());
        }
        static bound_t lbound_exn(const t& s) {
            if (s.empty()) {
                throw parenlib::Invalid_argument("Interval_set.lbound called on empty set");
            }
            return Raw_make::lbound_exn(s.front());
        }
        static bound_t ubound_exn(const t& s) {
            if (s.empty()) {
                throw parenlib::Invalid_argument("Interval_set.ubound called on empty set");
            }
            return Raw_make::ubound_exn(s.back());
        }
    };
};

template <typename B>
using Poly = Raw_make<poly<B>>;
}  // namespace detail

// ---- the instance over the structural order ----

template <typename B>
t<B> create(B lo, B hi) {
    return detail::Poly<B>::create(std::move(lo), std::move(hi));
}
template <typename B>
t<B> empty() {
    return {};
}
template <typename B>
t<B> intersect(const t<B>& a, const t<B>& b) {
    return detail::Poly<B>::intersect(a, b);
}
template <typename B>
bool is_empty(const t<B>& x) {
    return detail::Poly<B>::is_empty(x);
}
template <typename B>
bool is_empty_or_singleton(const t<B>& x) {
    return detail::Poly<B>::is_empty_or_singleton(x);
}
template <typename B>
std::optional<std::pair<B, B>> bounds(const t<B>& x) {
    return x.b;
}
template <typename B>
std::optional<B> lbound(const t<B>& x) {
    return detail::Poly<B>::lbound(x);
}
template <typename B>
std::optional<B> ubound(const t<B>& x) {
    return detail::Poly<B>::ubound(x);
}
template <typename B>
std::pair<B, B> bounds_exn(const t<B>& x) {
    return detail::Poly<B>::bounds_exn(x);
}
template <typename B>
B lbound_exn(const t<B>& x) {
    return detail::Poly<B>::lbound_exn(x);
}
template <typename B>
B ubound_exn(const t<B>& x) {
    return detail::Poly<B>::ubound_exn(x);
}
template <typename B>
bool contains(const t<B>& x, const B& v) {
    return detail::Poly<B>::contains(x, v);
}
template <typename B>
position compare_value(const t<B>& x, const B& v) {
    return detail::Poly<B>::compare_value(x, v);
}
template <typename B>
std::optional<B> bound(const t<B>& x, const B& v) {
    return detail::Poly<B>::bound(x, v);
}
template <typename B>
bool is_superset(const t<B>& a, const t<B>& b) {
    return detail::Poly<B>::is_superset(a, b);
}
template <typename B>
bool is_subset(const t<B>& a, const t<B>& b) {
    return detail::Poly<B>::is_subset(a, b);
}
template <typename B, typename F>
auto map(const t<B>& x, F&& f) {
    using C = std::decay_t<decltype(f(std::declval<const B&>()))>;
    if (!x.b) {
        return t<C>{};
    }
    // A copy, as in the functor's `map`.
    const std::pair<B, B> bounds = *x.b;
    C hi = f(bounds.second);
    C lo = f(bounds.first);
    return detail::Poly<C>::create(std::move(lo), std::move(hi));
}
template <typename B>
bool are_disjoint(const std::vector<t<B>>& xs) {
    return detail::Poly<B>::are_disjoint(xs);
}
template <typename B>
bool are_disjoint_as_open_intervals(const std::vector<t<B>>& xs) {
    return detail::Poly<B>::are_disjoint_as_open_intervals(xs);
}
template <typename B>
std::vector<t<B>> list_intersect(const std::vector<t<B>>& l1, const std::vector<t<B>>& l2) {
    return detail::Poly<B>::list_intersect(l1, l2);
}
template <typename B>
bool half_open_intervals_are_a_partition(const std::vector<t<B>>& xs) {
    return detail::Poly<B>::half_open_intervals_are_a_partition(xs);
}

namespace Set {
template <typename B>
using t = std::vector<Interval::t<B>>;
template <typename B>
t<B> create(const std::vector<std::pair<B, B>>& pairs) {
    return detail::Poly<B>::Set::create(pairs);
}
template <typename B>
t<B> create_from_intervals(const std::vector<Interval::t<B>>& xs) {
    return detail::Poly<B>::Set::create_from_intervals(xs);
}
template <typename B>
bool contains(const t<B>& s, const B& v) {
    return detail::Poly<B>::Set::contains(s, v);
}
template <typename B>
bool contains_set(const t<B>& container, const t<B>& contained) {
    return detail::Poly<B>::Set::contains_set(container, contained);
}
template <typename B>
B lbound_exn(const t<B>& s) {
    return detail::Poly<B>::Set::lbound_exn(s);
}
template <typename B>
B ubound_exn(const t<B>& s) {
    return detail::Poly<B>::Set::ubound_exn(s);
}
template <typename B>
std::optional<B> lbound(const t<B>& s) {
    return detail::Poly<B>::Set::lbound(s);
}
template <typename B>
std::optional<B> ubound(const t<B>& s) {
    return detail::Poly<B>::Set::ubound(s);
}
}  // namespace Set

}  // namespace plinth::Interval
