#pragma once

// Whole-tree operations of the bare set tree: the set algebra by splitting and joining
// subtrees, comparisons and simultaneous walks through ascending enumerations, the builders
// from arrays and lists, and the traversals that build new trees.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/set_tree.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/lists/detail/sorting.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_set::Tree0 {

// ---- algebra ----

// The elements of either tree. On equal elements, the pivot's tree (the taller, or the first
// on equal heights) keeps its element.
template <typename E, typename C>
t<E> union_(const t<E>& set1, const t<E>& set2, const C& compare_elt) {
    using T = t<E>;
    const T s1 = set1;
    const T s2 = set2;
    const auto* p1 = s1.raw();
    const auto* p2 = s2.raw();
    if (p1 == nullptr) {
        return s2;
    }
    if (p2 == nullptr) {
        return s1;
    }
    if (p1->height >= p2->height) {
        if (p2->height == 1) {
            return add(s1, p2->elt, compare_elt);
        }
        auto s = split(s2, p1->elt, compare_elt);
        T r = union_(T::share(detail::right_of(p1)), s.above, compare_elt);
        T l = union_(T::share(detail::left_of(p1)), s.below, compare_elt);
        return join(l, p1->elt, r, compare_elt);
    }
    if (p1->height == 1) {
        return add(s2, p1->elt, compare_elt);
    }
    auto s = split(s1, p2->elt, compare_elt);
    T r = union_(s.above, T::share(detail::right_of(p2)), compare_elt);
    T l = union_(s.below, T::share(detail::left_of(p2)), compare_elt);
    return join(l, p2->elt, r, compare_elt);
}

// The elements of both trees (the first tree's, except where the second is a Leaf).
template <typename E, typename C>
t<E> inter(const t<E>& set1, const t<E>& set2, const C& compare_elt) {
    using T = t<E>;
    const T s1 = set1;
    const T s2 = set2;
    const auto* p1 = s1.raw();
    const auto* p2 = s2.raw();
    if (p1 == nullptr || p2 == nullptr) {
        return T();
    }
    if (!p1->is_node) {
        return mem(s2, p1->elt, compare_elt) ? s1 : T();
    }
    if (!p2->is_node) {
        return mem(s1, p2->elt, compare_elt) ? s2 : T();
    }
    auto s = split(s2, p1->elt, compare_elt);
    T ri = inter(T::share(detail::right_of(p1)), s.above, compare_elt);
    T li = inter(T::share(detail::left_of(p1)), s.below, compare_elt);
    return s.present ? join(li, p1->elt, ri, compare_elt) : concat(li, ri, compare_elt);
}

// The elements of s1 absent from s2.
template <typename E, typename C>
t<E> diff(const t<E>& set1, const t<E>& set2, const C& compare_elt) {
    using T = t<E>;
    const T s1 = set1;
    const T s2 = set2;
    const auto* p1 = s1.raw();
    if (p1 == nullptr) {
        return T();
    }
    if (s2.raw() == nullptr) {
        return s1;
    }
    auto s = split(s2, p1->elt, compare_elt);
    T dr = diff(T::share(detail::right_of(p1)), s.above, compare_elt);
    T dl = diff(T::share(detail::left_of(p1)), s.below, compare_elt);
    return s.present ? concat(dl, dr, compare_elt) : join(dl, p1->elt, dr, compare_elt);
}

namespace detail {
// Whether the elements of (l1, x, r1) — parts may be absent — are all in p2.
template <typename E, typename C>
bool subset(const leaf<E>* l1, const E* x, const leaf<E>* r1, const leaf<E>* p2,
            const C& compare_elt) {
    if (x == nullptr) {
        return true;
    }
    if (l1 == nullptr && r1 == nullptr) {
        // One element.
        if (p2 == nullptr) {
            return false;
        }
        return mem(t<E>::share(p2), *x, compare_elt);
    }
    if (p2 == nullptr) {
        return false;
    }
    if (!p2->is_node) {
        return false;
    }
    auto part = [&](const leaf<E>* q, const leaf<E>* target) {
        return q == nullptr || subset(left_of(q), &q->elt, right_of(q), target, compare_elt);
    };
    int c = compare_elt(*x, p2->elt);
    if (c == 0) {
        return part(l1, left_of(p2)) && part(r1, right_of(p2));
    }
    if (c < 0) {
        return subset(l1, x, static_cast<const leaf<E>*>(nullptr), left_of(p2), compare_elt) &&
               part(r1, p2);
    }
    return subset(static_cast<const leaf<E>*>(nullptr), x, r1, right_of(p2), compare_elt) &&
           part(l1, p2);
}
}  // namespace detail

// Whether every element of s1 is in s2.
template <typename E, typename C>
bool subset(const t<E>& s1, const t<E>& s2, const C& compare_elt) {
    const t<E> held1 = s1;
    const t<E> held2 = s2;
    const auto* p1 = held1.raw();
    if (p1 == nullptr) {
        return true;
    }
    return detail::subset(detail::left_of(p1), &p1->elt, detail::right_of(p1), held2.raw(),
                          compare_elt);
}

// The union of the trees of `values`, in list order, the accumulator first.
template <typename E, typename C, typename V, typename F>
t<E> union_list(const C& compare_elt, F to_tree, const std::vector<V>& values) {
    // Taken before any comparison, which may change the caller's list.
    std::vector<t<E>> trees;
    trees.reserve(values.size());
    for (const V& v : values) {
        trees.push_back(to_tree(v));
    }
    t<E> acc;
    for (const t<E>& tree : trees) {
        acc = union_(acc, tree, compare_elt);
    }
    return acc;
}

// ---- enumerations ----

// An ascending cursor over the elements of trees: the pending left spines on a stack, so
// `at_end` is `End` and `elt` with `step` walk `More`. A tree handed to `cons` is held by the
// cursor; one handed to the constructor must outlive it.
template <typename E>
class enumeration {
public:
    enumeration() = default;
    explicit enumeration(const t<E>& tree) { push(tree.raw()); }
    explicit enumeration(t<E>&&) = delete;
    bool at_end() const noexcept { return stack_.empty(); }
    // Requires: !at_end().
    const E& elt() const noexcept { return stack_.back()->elt; }
    void step() {
        const auto* p = stack_.back();
        stack_.pop_back();
        push(detail::right_of(p));
    }

    // `tree`'s elements before those still ahead.
    template <typename F>
    friend enumeration<F> cons(const t<F>& tree, enumeration<F> e);

private:
    void push(const detail::leaf<E>* p) {
        for (; p != nullptr; p = detail::left_of(p)) {
            stack_.push_back(p);
        }
    }
    std::vector<const detail::leaf<E>*> stack_;
    std::vector<t<E>> held_;
};

template <typename E>
enumeration<E> cons(const t<E>& tree, enumeration<E> e) {
    e.held_.push_back(tree);
    e.push(tree.raw());
    return e;
}
// The elements of `tree` in increasing order.
template <typename E>
enumeration<E> of_set(const t<E>& tree) {
    return cons(tree, enumeration<E>());
}

// The increasing sequences compared element by element; the first difference decides with
// the comparison's own value, and a proper prefix is smaller.
template <typename E, typename C>
int compare(const C& compare_elt, const t<E>& s1, const t<E>& s2) {
    enumeration<E> e1 = of_set(s1);
    enumeration<E> e2 = of_set(s2);
    for (;;) {
        if (e1.at_end()) {
            return e2.at_end() ? 0 : -1;
        }
        if (e2.at_end()) {
            return 1;
        }
        if (int c = compare_elt(e1.elt(), e2.elt()); c != 0) {
            return c;
        }
        e1.step();
        e2.step();
    }
}
template <typename E, typename C>
bool equal(const t<E>& s1, const t<E>& s2, const C& compare_elt) {
    return compare(compare_elt, s1, s2) == 0;
}

// The cases of an element seen by `iter2`.
template <typename A>
struct Left {
    A value;
};
template <typename A>
struct Right {
    A value;
};
template <typename A>
struct Both {
    A first;
    A second;
};
template <typename A>
using iter2_element = std::variant<Left<A>, Right<A>, Both<A>>;

// Calls `f` once per distinct element of either tree, in increasing order.
template <typename E, typename C, typename F>
void iter2(const t<E>& s1, const t<E>& s2, const C& compare_elt, F f) {
    using X = iter2_element<E>;
    enumeration<E> e1 = of_set(s1);
    enumeration<E> e2 = of_set(s2);
    while (!e1.at_end() && !e2.at_end()) {
        int c = compare_elt(e1.elt(), e2.elt());
        if (c == 0) {
            f(X(Both<E>{e1.elt(), e2.elt()}));
            e1.step();
            e2.step();
        } else if (c < 0) {
            f(X(Left<E>{e1.elt()}));
            e1.step();
        } else {
            f(X(Right<E>{e2.elt()}));
            e2.step();
        }
    }
    for (; !e1.at_end(); e1.step()) {
        f(X(Left<E>{e1.elt()}));
    }
    for (; !e2.at_end(); e2.step()) {
        f(X(Right<E>{e2.elt()}));
    }
}

// ---- builders ----

namespace detail {
template <typename E, typename Get>
t<E> build(int64_t lo, int64_t hi, const Get& get) {
    int64_t m = hi - lo;
    if (m == 0) {
        return {};
    }
    if (m == 1) {
        return singleton(get(lo));
    }
    int64_t mid = lo + m / 2;
    t<E> r = build<E>(mid + 1, hi, get);
    t<E> l = build<E>(lo, mid, get);
    return create(std::move(l), get(mid), std::move(r));
}
}  // namespace detail

// A balanced tree of a sorted array, increasing or decreasing (decided by the first two
// elements only); nothing is checked. Linear.
template <typename E, typename C>
t<E> of_sorted_array_unchecked(const std::vector<E>& a, const C& compare_elt) {
    int64_t n = static_cast<int64_t>(a.size());
    if (n < 2 || compare_elt(a[0], a[1]) < 0) {
        return detail::build<E>(0, n, [&](int64_t i) -> const E& { return a[i]; });
    }
    return detail::build<E>(0, n, [&](int64_t i) -> const E& { return a[n - 1 - i]; });
}

// The first failing pair's text for an array that should be strictly monotone, or null.
template <typename E, typename C>
const char* sorted_array_error(const std::vector<E>& a, const C& compare_elt) {
    size_t n = a.size();
    if (n < 2) {
        return nullptr;
    }
    int c = compare_elt(a[0], a[1]);
    if (c == 0) {
        return "of_sorted_array: duplicated elements";
    }
    bool increasing = c < 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        c = compare_elt(a[i], a[i + 1]);
        if (c == 0) {
            return "of_sorted_array: duplicated elements";
        }
        if ((c < 0) != increasing) {
            return "of_sorted_array: elements are not ordered";
        }
    }
    return nullptr;
}

// As `of_sorted_array_unchecked` after checking that the array is strictly monotone; else
// the error of the first failing pair.
template <typename E, typename C>
Or_error::t<t<E>> of_sorted_array(const std::vector<E>& a, const C& compare_elt) {
    if (const char* e = sorted_array_error(a, compare_elt)) {
        return Or_error::error_string(e);
    }
    return Result::Ok(of_sorted_array_unchecked(a, compare_elt));
}

// Elements added in order; of equal elements the first stays.
template <typename E, typename C>
t<E> of_list(const std::vector<E>& l, const C& compare_elt) {
    t<E> acc;
    for (const E& x : l) {
        acc = add(acc, x, compare_elt);
    }
    return acc;
}
template <typename E, typename C>
t<E> of_array(const std::vector<E>& a, const C& compare_elt) {
    return of_list(a, compare_elt);
}

// The list without later repeats, in input order.
template <typename E, typename C>
std::vector<E> stable_dedup_list(const std::vector<E>& l, const C& compare_elt) {
    t<E> seen;
    std::vector<E> out;
    for (const E& x : l) {
        if (!mem(seen, x, compare_elt)) {
            out.push_back(x);
            seen = add(seen, x, compare_elt);
        }
    }
    return out;
}

// ---- rebuilding traversals: `f` once per element in pre-order, results added in turn; each
// holds the tree it was given ----

namespace detail {
template <typename E, typename F>
void pre_order(const leaf<E>* p, F& f) {
    for (; p != nullptr; p = right_of(p)) {
        f(p->elt);
        pre_order(left_of(p), f);
    }
}
}  // namespace detail

template <typename E, typename F, typename C>
t<E> filter(const t<E>& tree, F f, const C& compare_elt) {
    const t<E> held = tree;
    t<E> acc;
    auto step = [&](const E& x) {
        if (f(x)) {
            acc = add(acc, x, compare_elt);
        }
    };
    detail::pre_order(held.raw(), step);
    return acc;
}
template <typename E, typename F, typename C>
auto filter_map(const t<E>& tree, F f, const C& compare_elt) {
    using B = typename std::decay_t<std::invoke_result_t<F&, const E&>>::value_type;
    const t<E> held = tree;
    t<B> acc;
    auto step = [&](const E& x) {
        if (auto y = f(x)) {
            acc = add(acc, *y, compare_elt);
        }
    };
    detail::pre_order(held.raw(), step);
    return acc;
}
// (elements where `f` holds, elements where it does not).
template <typename E, typename F, typename C>
std::pair<t<E>, t<E>> partition_tf(const t<E>& tree, F f, const C& compare_elt) {
    const t<E> held = tree;
    std::pair<t<E>, t<E>> acc;
    auto step = [&](const E& x) {
        t<E>& side = f(x) ? acc.first : acc.second;
        side = add(side, x, compare_elt);
    };
    detail::pre_order(held.raw(), step);
    return acc;
}
// The images, `f` called in increasing order; of equal images the first stays.
template <typename E, typename F, typename C>
auto map(const t<E>& tree, F f, const C& compare_elt) {
    using B = std::decay_t<std::invoke_result_t<F&, const E&>>;
    return fold(tree, t<B>(), [&](t<B> acc, const E& x) { return add(acc, f(x), compare_elt); });
}

// The classes of `equiv`, each seeded by the root of what is left; the class found first
// comes last.
template <typename E, typename F, typename C>
std::vector<t<E>> group_by(const t<E>& tree, F equiv, const C& compare_elt) {
    std::vector<t<E>> classes;
    t<E> rest = tree;
    while (rest.raw() != nullptr) {
        const E* x = &rest.raw()->elt;
        auto parts = partition_tf(
            rest, [&](const E& y) { return &y == x || equiv(*x, y); }, compare_elt);
        classes.insert(classes.begin(), std::move(parts.first));
        rest = std::move(parts.second);
    }
    return classes;
}

// ---- S-expression form: the elements in increasing order ----

template <typename E, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const t<E>& tree) {
    std::vector<parenlib::Sexp::t> items(static_cast<size_t>(length(tree)));
    size_t i = items.size();
    fold_right(tree, 0, [&](const E& x, int) {
        items[--i] = sexp_of_elt(x);
        return 0;
    });
    return parenlib::Sexp::list(std::move(items));
}

// Reads a list of elements in any order. An atom fails with "Set.t_of_sexp: list needed"; a
// repeat with "Set.t_of_sexp: duplicate element in set" at the first occurrence of the
// smallest repeated element.
template <typename E, typename R, typename C>
t<E> t_of_sexp(R elt_of_sexp, const parenlib::Sexp::t& s, const C& compare_elt) {
    if (s.is_atom()) {
        parenlib::Conv::of_sexp_error("Set.t_of_sexp: list needed", s);
    }
    // Held: `elt_of_sexp` may drop or rebind the caller's S-expression.
    const parenlib::Sexp::t held = s;
    const auto& items = held.items();
    std::vector<E> elts;
    elts.reserve(items.size());
    for (const auto& item : items) {
        elts.push_back(elt_of_sexp(item));
    }
    t<E> tree = of_list(elts, compare_elt);
    if (static_cast<size_t>(length(tree)) == elts.size()) {
        return tree;
    }
    std::vector<size_t> order(elts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    plinth::detail::Sorting::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compare_elt(elts[a], elts[b]) < 0;
    });
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        if (compare_elt(elts[order[i]], elts[order[i + 1]]) == 0) {
            parenlib::Conv::of_sexp_error("Set.t_of_sexp: duplicate element in set",
                                          items[order[i]]);
        }
    }
    throw parenlib::Assert_failure("set_tree_bulk", __LINE__, 0);
}

}  // namespace plinth::Plinth_set::Tree0
