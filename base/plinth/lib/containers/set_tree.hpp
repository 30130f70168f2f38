#pragma once

// The bare persistent balanced tree of elements under every ordered set. No operation
// changes a tree: updates return a new tree sharing every untouched subtree. The tree carries
// no comparator; operations that order take `compare_elt` (negative, zero or positive), which
// must be the one the tree was built with.
//
// Shapes: Empty; Leaf x (height 1, size 1); Node (left, x, right, height, size). Sibling
// heights differ by at most 2; every Node stores its height and its size, so `length` and the
// positional operations cost one path. An update that changes nothing (`add` of a present
// element, `remove` of an absent one, `remove_index` out of range) returns the input tree
// itself. Traversals recurse at most to the height.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/tree_node.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_set::Tree0 {

using Shape = plinth::detail::Tree_node::Shape;

namespace detail {
namespace Tn = plinth::detail::Tree_node;

template <typename E>
struct leaf : Tn::header {
    E elt;
    leaf(int32_t h, bool node, const E& x) : Tn::header(h, node), elt(x) {}
};
template <typename E>
struct inner;
}  // namespace detail

template <typename E>
class t : public detail::Tn::handle<t<E>, detail::leaf<E>, detail::inner<E>> {
public:
    // Requires: not Empty.
    const E& elt() const noexcept { return this->p_->elt; }
};

namespace detail {
template <typename E>
struct inner : leaf<E> {
    const leaf<E>* left;
    const leaf<E>* right;
    int64_t size;
    inner(t<E>&& l, const E& x, t<E>&& r, int32_t h, int64_t s)
        : leaf<E>(h, true, x), left(l.release()), right(r.release()), size(s) {}
};
template <typename E>
const inner<E>* as_node(const leaf<E>* p) {
    return static_cast<const inner<E>*>(p);
}
template <typename E>
const leaf<E>* left_of(const leaf<E>* p) {
    return p->is_node ? as_node(p)->left : nullptr;
}
template <typename E>
const leaf<E>* right_of(const leaf<E>* p) {
    return p->is_node ? as_node(p)->right : nullptr;
}
inline int32_t h(const Tn::header* p) {
    return p == nullptr ? 0 : p->height;
}
template <typename E>
int64_t size(const leaf<E>* p) {
    return p == nullptr ? 0 : p->is_node ? as_node(p)->size : 1;
}
}  // namespace detail

// Raised by `min_elt_exn` / `max_elt_exn` of an empty tree.
class Set_min_elt_exn_of_empty_set : public parenlib::Exception {};
class Set_max_elt_exn_of_empty_set : public parenlib::Exception {};

// Registers the S-expression forms of the exceptions above; called by the library's init.
void register_exceptions();

// The answer of a `fold_until` step.
template <typename A>
struct Continue {
    A value;
};
template <typename A>
struct Stop {
    A value;
};
template <typename A>
using continue_or_stop = std::variant<Continue<A>, Stop<A>>;

// ---- construction ----

template <typename E>
t<E> empty() {
    return {};
}
template <typename E>
t<E> singleton(const E& x) {
    return t<E>::adopt(detail::Tn::make<detail::leaf<E>>(1, false, x));
}
template <typename E>
int64_t height(const t<E>& tree) {
    return tree.height();
}
// Constant time.
template <typename E>
int64_t length(const t<E>& tree) {
    return detail::size(tree.raw());
}
template <typename E>
bool is_empty(const t<E>& tree) {
    return tree.raw() == nullptr;
}

// The Node shape itself with the given stored fields; no check of any kind.
template <typename E>
t<E> node(t<E> l, const E& x, t<E> r, int64_t height, int64_t size) {
    return t<E>::adopt(detail::Tn::make<detail::inner<E>>(std::move(l), x, std::move(r),
                                                          static_cast<int32_t>(height), size));
}

// A node without rebalancing; a Leaf when both sides are Empty. Requires: l < x < r, heights
// within 2.
template <typename E>
t<E> create(t<E> l, const E& x, t<E> r) {
    int32_t hl = detail::h(l.raw());
    int32_t hr = detail::h(r.raw());
    if (hl == 0 && hr == 0) {
        return singleton(x);
    }
    int64_t s = detail::size(l.raw()) + detail::size(r.raw()) + 1;
    return t<E>::adopt(detail::Tn::make<detail::inner<E>>(std::move(l), x, std::move(r),
                                                          (hl >= hr ? hl : hr) + 1, s));
}

// A node with at most one rotation when one side is more than 2 higher. Shapes that valid
// trees cannot produce raise Assert_failure.
template <typename E>
t<E> bal(t<E> l, const E& x, t<E> r) {
    using T = t<E>;
    int32_t hl = detail::h(l.raw());
    int32_t hr = detail::h(r.raw());
    auto impossible = [](int line) { return parenlib::Assert_failure("set_tree", line, 0); };
    if (hl > hr + 2) {
        const auto* lp = l.raw();
        if (lp == nullptr || !lp->is_node) {
            throw impossible(__LINE__);
        }
        const auto* ll = detail::left_of(lp);
        const auto* lr = detail::right_of(lp);
        if (detail::h(ll) >= detail::h(lr)) {
            return create(T::share(ll), lp->elt, create(T::share(lr), x, std::move(r)));
        }
        if (lr == nullptr || (!lr->is_node && ll != nullptr)) {
            throw impossible(__LINE__);
        }
        return create(create(T::share(ll), lp->elt, T::share(detail::left_of(lr))), lr->elt,
                      create(T::share(detail::right_of(lr)), x, std::move(r)));
    }
    if (hr > hl + 2) {
        const auto* rp = r.raw();
        if (rp == nullptr || !rp->is_node) {
            throw impossible(__LINE__);
        }
        const auto* rl = detail::left_of(rp);
        const auto* rr = detail::right_of(rp);
        if (detail::h(rr) >= detail::h(rl)) {
            return create(create(std::move(l), x, T::share(rl)), rp->elt, T::share(rr));
        }
        if (rl == nullptr || (!rl->is_node && rr != nullptr)) {
            throw impossible(__LINE__);
        }
        return create(create(std::move(l), x, T::share(detail::left_of(rl))), rl->elt,
                      create(T::share(detail::right_of(rl)), rp->elt, T::share(rr)));
    }
    return create(std::move(l), x, std::move(r));
}

// ---- single-element operations ----

namespace detail {
// `p` rebalanced with its subtree on the side of `c` (left when negative) replaced by what
// `change` makes of it; false when `change` leaves that subtree as it is.
template <typename E, typename F>
bool change_side(const leaf<E>* p, int c, t<E>& out, F&& change) {
    using T = t<E>;
    const leaf<E>* l = left_of(p);
    const leaf<E>* r = right_of(p);
    // The untouched side is shared only once the changed one is back, so that counting a
    // reference to it (an atomic update, which waits for its cache line) does not stall the
    // descent; its line is fetched meanwhile.
    __builtin_prefetch(c < 0 ? r : l, 1);
    T sub;
    if (!change(c < 0 ? l : r, sub)) {
        return false;
    }
    out =
        c < 0 ? bal(std::move(sub), p->elt, T::share(r)) : bal(T::share(l), p->elt, std::move(sub));
    return true;
}

// False when an equal element is present (nothing changes).
template <typename E, typename C>
bool add(const leaf<E>* p, const E& x, const C& compare_elt, t<E>& out) {
    using T = t<E>;
    if (p == nullptr) {
        out = singleton(x);
        return true;
    }
    int c = compare_elt(x, p->elt);
    if (c == 0) {
        return false;
    }
    return change_side(p, c, out,
                       [&](const leaf<E>* side, T& sub) { return add(side, x, compare_elt, sub); });
}
}  // namespace detail

// Every operation that compares elements holds the trees it was given for the whole call, so
// the comparison may drop or rebind the caller's, the very one a tree argument may refer to.

// The tree holding `x`; the input tree itself when an equal element is present (which stays).
template <typename E, typename C>
t<E> add(const t<E>& tree, const E& x, const C& compare_elt) {
    const t<E> held = tree;
    t<E> out;
    return detail::add(held.raw(), x, compare_elt, out) ? out : held;
}

template <typename E, typename C>
bool mem(const t<E>& tree, const E& x, const C& compare_elt) {
    const t<E> held = tree;
    const auto* p = held.raw();
    while (p != nullptr) {
        int c = compare_elt(x, p->elt);
        if (c == 0) {
            return true;
        }
        p = c < 0 ? detail::left_of(p) : detail::right_of(p);
    }
    return false;
}

// The tree of `l`, `x` and `r` for any heights. Requires: l < x < r.
template <typename E, typename C>
t<E> join(const t<E>& left, const E& x, const t<E>& right, const C& compare_elt) {
    using T = t<E>;
    const T l = left;
    const T r = right;
    const auto* lp = l.raw();
    const auto* rp = r.raw();
    if (lp == nullptr) {
        return add(r, x, compare_elt);
    }
    if (rp == nullptr) {
        return add(l, x, compare_elt);
    }
    if (!lp->is_node) {
        return add(add(r, x, compare_elt), lp->elt, compare_elt);
    }
    if (!rp->is_node) {
        return add(add(l, x, compare_elt), rp->elt, compare_elt);
    }
    if (lp->height > rp->height + 2) {
        return bal(T::share(detail::left_of(lp)), lp->elt,
                   join(T::share(detail::right_of(lp)), x, r, compare_elt));
    }
    if (rp->height > lp->height + 2) {
        return bal(join(l, x, T::share(detail::left_of(rp)), compare_elt), rp->elt,
                   T::share(detail::right_of(rp)));
    }
    return create(l, x, r);
}

template <typename E>
struct split_result {
    t<E> below;
    bool present;
    t<E> above;
};

// The elements below `x`, whether `x` is present, and the elements above it.
template <typename E, typename C>
split_result<E> split(const t<E>& tree, const E& x, const C& compare_elt) {
    using T = t<E>;
    const T held = tree;
    const auto* p = held.raw();
    if (p == nullptr) {
        return {T(), false, T()};
    }
    int c = compare_elt(x, p->elt);
    if (!p->is_node) {
        if (c == 0) {
            return {T(), true, T()};
        }
        return c < 0 ? split_result<E>{T(), false, held} : split_result<E>{held, false, T()};
    }
    T l = T::share(detail::left_of(p));
    T r = T::share(detail::right_of(p));
    if (c == 0) {
        return {std::move(l), true, std::move(r)};
    }
    if (c < 0) {
        auto s = split(l, x, compare_elt);
        return {std::move(s.below), s.present, join(s.above, p->elt, r, compare_elt)};
    }
    auto s = split(r, x, compare_elt);
    return {join(l, p->elt, s.below, compare_elt), s.present, std::move(s.above)};
}

template <typename E>
std::optional<E> min_elt(const t<E>& tree) {
    const auto* p = tree.raw();
    if (p == nullptr) {
        return std::nullopt;
    }
    while (detail::left_of(p) != nullptr) {
        p = detail::left_of(p);
    }
    return p->elt;
}
template <typename E>
std::optional<E> max_elt(const t<E>& tree) {
    const auto* p = tree.raw();
    if (p == nullptr) {
        return std::nullopt;
    }
    while (detail::right_of(p) != nullptr) {
        p = detail::right_of(p);
    }
    return p->elt;
}
template <typename E>
E min_elt_exn(const t<E>& tree) {
    if (auto m = min_elt(tree)) {
        return *std::move(m);
    }
    throw Set_min_elt_exn_of_empty_set();
}
template <typename E>
E max_elt_exn(const t<E>& tree) {
    if (auto m = max_elt(tree)) {
        return *std::move(m);
    }
    throw Set_max_elt_exn_of_empty_set();
}

// The tree without its smallest element; Invalid_argument "Set.remove_min_elt" when Empty.
template <typename E>
t<E> remove_min_elt(const t<E>& tree) {
    using T = t<E>;
    const auto* p = tree.raw();
    if (p == nullptr) {
        throw parenlib::Invalid_argument("Set.remove_min_elt");
    }
    if (!p->is_node) {
        return T();
    }
    if (detail::left_of(p) == nullptr) {
        return T::share(detail::right_of(p));
    }
    return bal(remove_min_elt(T::share(detail::left_of(p))), p->elt, T::share(detail::right_of(p)));
}

// The union of t1 < t2 whose heights differ by at most 2.
template <typename E>
t<E> merge(const t<E>& t1, const t<E>& t2) {
    if (t1.raw() == nullptr) {
        return t2;
    }
    if (t2.raw() == nullptr) {
        return t1;
    }
    return bal(t1, min_elt_exn(t2), remove_min_elt(t2));
}
// The union of t1 < t2, any heights.
template <typename E, typename C>
t<E> concat(const t<E>& t1, const t<E>& t2, const C& compare_elt) {
    if (t1.raw() == nullptr) {
        return t2;
    }
    if (t2.raw() == nullptr) {
        return t1;
    }
    return join(t1, min_elt_exn(t2), remove_min_elt(t2), compare_elt);
}

namespace detail {
// False when nothing is removed. `at` positions by index (when `x` is null) or element.
template <typename E, typename C>
bool remove(const leaf<E>* p, const E* x, int64_t i, const C& compare_elt, t<E>& out) {
    using T = t<E>;
    if (p == nullptr) {
        return false;
    }
    int c;
    if (x != nullptr) {
        c = compare_elt(*x, p->elt);
    } else {
        int64_t n = size(left_of(p));
        c = i < n ? -1 : i > n ? 1 : 0;
        if (c > 0) {
            i -= n + 1;
        }
    }
    if (c == 0) {
        out = merge(T::share(left_of(p)), T::share(right_of(p)));
        return true;
    }
    return change_side(p, c, out, [&](const leaf<E>* side, T& sub) {
        return remove(side, x, i, compare_elt, sub);
    });
}
}  // namespace detail

// The tree without `x`; the input tree itself when `x` is absent.
template <typename E, typename C>
t<E> remove(const t<E>& tree, const E& x, const C& compare_elt) {
    const t<E> held = tree;
    t<E> out;
    return detail::remove(held.raw(), &x, 0, compare_elt, out) ? out : held;
}
// The tree without the element at position `i` (from 0, increasing); the input tree itself
// when `i` is out of range.
template <typename E>
t<E> remove_index(const t<E>& tree, int64_t i) {
    if (i < 0 || i >= length(tree)) {
        return tree;
    }
    t<E> out;
    auto unused = [](const E&, const E&) { return 0; };
    return detail::remove(tree.raw(), static_cast<const E*>(nullptr), i, unused, out) ? out : tree;
}

// The element at the root, not the smallest.
template <typename E>
std::optional<E> choose(const t<E>& tree) {
    return tree.raw() == nullptr ? std::nullopt : std::optional<E>(tree.raw()->elt);
}
// As `choose`; Not_found when Empty.
template <typename E>
E choose_exn(const t<E>& tree) {
    if (tree.raw() == nullptr) {
        throw parenlib::Not_found();
    }
    return tree.raw()->elt;
}

// The element at position `i` in increasing order, or none.
template <typename E>
std::optional<E> find_index(const t<E>& tree, int64_t i) {
    const auto* p = tree.raw();
    while (p != nullptr) {
        if (i < 0 || i >= detail::size(p)) {
            return std::nullopt;
        }
        int64_t n = detail::size(detail::left_of(p));
        if (i == n) {
            return p->elt;
        }
        if (i < n) {
            p = detail::left_of(p);
        } else {
            i -= n + 1;
            p = detail::right_of(p);
        }
    }
    return std::nullopt;
}

// ---- traversals ----

namespace detail {
template <typename E, typename F>
void iter(const leaf<E>* p, F& f) {
    for (; p != nullptr; p = right_of(p)) {
        iter(left_of(p), f);
        f(p->elt);
    }
}
template <typename E, typename A, typename F>
A fold(const leaf<E>* p, A acc, F& f) {
    for (; p != nullptr; p = right_of(p)) {
        acc = fold(left_of(p), std::move(acc), f);
        acc = f(std::move(acc), p->elt);
    }
    return acc;
}
template <typename E, typename A, typename F>
A fold_right(const leaf<E>* p, A acc, F& f) {
    for (; p != nullptr; p = left_of(p)) {
        acc = fold_right(right_of(p), std::move(acc), f);
        acc = f(p->elt, std::move(acc));
    }
    return acc;
}
template <typename E, typename A, typename F>
continue_or_stop<A> fold_until(const leaf<E>* p, A acc, F& f) {
    for (; p != nullptr; p = right_of(p)) {
        auto l = fold_until(left_of(p), std::move(acc), f);
        if (l.index() == 1) {
            return l;
        }
        auto here = f(std::move(std::get<0>(l).value), p->elt);
        if (here.index() == 1) {
            return here;
        }
        acc = std::move(std::get<0>(here).value);
    }
    return Continue<A>{std::move(acc)};
}
// Pre-order walk (root, left, right) until `f` answers true; the node found or null.
template <typename E, typename F>
const leaf<E>* find_pre(const leaf<E>* p, F& f) {
    for (; p != nullptr; p = right_of(p)) {
        if (f(p->elt)) {
            return p;
        }
        if (const leaf<E>* q = find_pre(left_of(p), f)) {
            return q;
        }
    }
    return nullptr;
}
}  // namespace detail

// Every walk that calls back holds the tree it was given for the whole walk, so `f` may drop
// or rebind the caller's tree, the very one `tree` may refer to.
template <typename E, typename F>
void iter(const t<E>& tree, F f) {
    const t<E> held = tree;
    detail::iter(held.raw(), f);
}
// `f(acc, x)` in increasing order.
template <typename E, typename A, typename F>
A fold(const t<E>& tree, A init, F f) {
    const t<E> held = tree;
    return detail::fold(held.raw(), std::move(init), f);
}
// `f(x, acc)` in decreasing order.
template <typename E, typename A, typename F>
A fold_right(const t<E>& tree, A init, F f) {
    const t<E> held = tree;
    return detail::fold_right(held.raw(), std::move(init), f);
}
// As `fold` while `f` answers Continue; the accumulator of the first Stop ends the walk.
template <typename E, typename A, typename F>
A fold_until(const t<E>& tree, A init, F f) {
    const t<E> held = tree;
    auto r = detail::fold_until(held.raw(), std::move(init), f);
    return r.index() == 0 ? std::move(std::get<0>(r).value) : std::move(std::get<1>(r).value);
}
template <typename E, typename F>
int64_t count(const t<E>& tree, F f) {
    return fold(tree, int64_t{0}, [&f](int64_t n, const E& x) { return f(x) ? n + 1 : n; });
}
// Pre-order (root first), stopping at the first decisive element.
template <typename E, typename F>
bool exists(const t<E>& tree, F f) {
    const t<E> held = tree;
    return detail::find_pre(held.raw(), f) != nullptr;
}
template <typename E, typename F>
bool for_all(const t<E>& tree, F f) {
    const t<E> held = tree;
    auto fails = [&f](const E& x) { return !f(x); };
    return detail::find_pre(held.raw(), fails) == nullptr;
}
// The first match in pre-order, which is not in general the smallest.
template <typename E, typename F>
std::optional<E> find(const t<E>& tree, F f) {
    const t<E> held = tree;
    const auto* p = detail::find_pre(held.raw(), f);
    return p == nullptr ? std::nullopt : std::optional<E>(p->elt);
}
template <typename E, typename F>
auto find_map(const t<E>& tree, F f) {
    const t<E> held = tree;
    std::invoke_result_t<F&, const E&> out;
    auto hit = [&](const E& x) {
        out = f(x);
        return out.has_value();
    };
    detail::find_pre(held.raw(), hit);
    return out;
}
// As `find`; Failure "Set.find_exn failed to find a matching element" when none matches.
template <typename E, typename F>
E find_exn(const t<E>& tree, F f) {
    if (auto x = find(tree, std::move(f))) {
        return *std::move(x);
    }
    throw parenlib::Failure("Set.find_exn failed to find a matching element");
}
// The elements in increasing order, put in front of `acc`.
template <typename E>
std::vector<E> elements_aux(std::vector<E> acc, const t<E>& tree) {
    std::vector<E> out;
    out.reserve(acc.size() + static_cast<size_t>(length(tree)));
    iter(tree, [&](const E& x) { out.push_back(x); });
    out.insert(out.end(), acc.begin(), acc.end());
    return out;
}
template <typename E>
std::vector<E> to_list(const t<E>& tree) {
    std::vector<E> out;
    out.reserve(static_cast<size_t>(length(tree)));
    iter(tree, [&](const E& x) { out.push_back(x); });
    return out;
}
template <typename E>
std::vector<E> elements(const t<E>& tree) {
    return to_list(tree);
}
// Allocated once, of the stored size.
template <typename E>
std::vector<E> to_array(const t<E>& tree) {
    return to_list(tree);
}

namespace detail {
template <typename E, typename C>
bool invariants(const leaf<E>* p, const E* lo, const E* hi, const C& compare_elt) {
    if (p == nullptr) {
        return true;
    }
    bool in_range = (lo == nullptr || compare_elt(*lo, p->elt) < 0) &&
                    (hi == nullptr || compare_elt(p->elt, *hi) < 0);
    if (!p->is_node) {
        return in_range;
    }
    const auto* n = as_node(p);
    int32_t hl = h(n->left);
    int32_t hr = h(n->right);
    return (hl > hr ? hl - hr : hr - hl) <= 2 && n->height == (hl > hr ? hl : hr) + 1 &&
           n->size == size(n->left) + size(n->right) + 1 && in_range &&
           invariants(n->left, lo, &p->elt, compare_elt) &&
           invariants(n->right, &p->elt, hi, compare_elt);
}
}  // namespace detail

// Whether order (bounds exclusive), balance, stored heights and stored sizes hold.
template <typename E, typename C>
bool invariants(const t<E>& tree, const C& compare_elt) {
    const t<E> held = tree;
    return detail::invariants(held.raw(), static_cast<const E*>(nullptr),
                              static_cast<const E*>(nullptr), compare_elt);
}

}  // namespace plinth::Plinth_set::Tree0
