#pragma once

// Lazy lists: persistent lists whose every link is a lazy value (`Lazy_m`), so a link and its
// element are computed when first needed and at most once, however many lists share them.
// Lists may be infinite. Constructing and transforming operations compute nothing (`empty`,
// `return_` and `cons` make links already computed); consuming operations force links.
// Every operation that builds a link from another list's link is a step of `Lazy_m`'s forcing
// loop, so forcing a link nests no deeper however many `snoc`s, `append`s, `map`s or filters
// built it, and passing over rejected elements and empty inner lists takes constant stack.
// Releasing a long list, computed or not, is a loop too. Lists and cursors take no locks.
//
// Also here: stable merging of sorted lists, their alignment (`unify`), sorting (`lazy_sort`
// postpones every comparison until the result is read; `sort` sorts at once through an
// array) and cartesian products.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/core/monad_functions.hpp"
#include "base/plinth/lib/containers/map_tree.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Lazy_list {

struct Nil {};
template <typename T>
struct Cell;
template <typename T>
using link = std::variant<Nil, Cell<T>>;
// A lazy value of the list's first link.
template <typename T>
using t = Lazy_m::t<link<T>>;

template <typename T>
struct Cell {
    T head;
    t<T> tail;
    Cell(T h, t<T> rest) : head(std::move(h)), tail(std::move(rest)) {}
};

// `unify`'s items: an element of the first list only, of the second only, or of both.
using plinth::Plinth_map::Tree0::Both;
using plinth::Plinth_map::Tree0::Left;
using plinth::Plinth_map::Tree0::Right;
template <typename A, typename B>
using unified = plinth::Plinth_map::Tree0::merge_element<A, B>;

namespace detail {
template <typename T>
link<T> nil() {
    return link<T>(std::in_place_index<0>);
}
template <typename T>
link<T> cell(T head, t<T> tail) {
    return link<T>(std::in_place_index<1>, std::move(head), std::move(tail));
}

// A link computed from the first link of `l` by `f`, which answers the link itself, a list
// whose first link it is, or (`again`) a further list of `l`'s kind whose first link it is to
// be called on next. Forcing walks such steps in a loop (`Lazy_m`), so a link built by any
// number of operations, or passing over any number of elements, is computed in constant stack.
template <typename U, typename T = U>
using step = Lazy_m::detail::answer<link<U>, link<T>>;
template <typename T>
Lazy_m::detail::again<link<T>> again(t<T> l) {
    return {std::move(l)};
}
template <typename U, typename T, typename F>
t<U> after(const t<T>& l, F f) {
    return Lazy_m::detail::chain<link<U>>(l, std::move(f));
}
}  // namespace detail

// ---- construction ----

// A new list, already computed; each call makes a new one.
template <typename T>
t<T> empty() {
    return Lazy_m::of_val(detail::nil<T>());
}
// An already computed cell in front of `l`.
template <typename T>
t<T> cons(std::type_identity_t<T> x, t<T> l) {
    return Lazy_m::of_val(detail::cell<T>(std::move(x), std::move(l)));
}
// A one-element list, both links computed.
template <typename A>
t<std::decay_t<A>> return_(A&& x) {
    using T = std::decay_t<A>;
    return cons<T>(std::forward<A>(x), empty<T>());
}

namespace detail {
// The elements of `*a` from index i, read when each link is forced.
template <typename T>
t<T> of_shared(std::shared_ptr<const std::vector<T>> a, size_t i) {
    return Lazy_m::of_fun([a = std::move(a), i]() -> link<T> {
        if (i >= a->size()) {
            return nil<T>();
        }
        return cell<T>((*a)[i], of_shared(a, i + 1));
    });
}
}  // namespace detail

template <typename T>
t<T> of_list(std::vector<T> l) {
    return detail::of_shared(std::make_shared<const std::vector<T>>(std::move(l)), 0);
}
// The array is shared: an element changed before its link is forced is read in its new form.
template <typename T>
t<T> of_array(std::shared_ptr<const std::vector<T>> a) {
    return detail::of_shared(std::move(a), 0);
}

namespace detail {
// The list for state s: `cur(s)` absent ends it; present v is followed by the list for
// `next(s)`.
template <typename T, typename S, typename C, typename N>
t<T> of_iterator_from(std::shared_ptr<std::pair<C, N>> fns, S s) {
    return Lazy_m::of_fun([fns = std::move(fns), s = std::move(s)]() -> link<T> {
        std::optional<T> v = fns->first(s);
        if (!v) {
            return nil<T>();
        }
        S next = fns->second(s);
        return cell<T>(std::move(*v), of_iterator_from<T>(fns, std::move(next)));
    });
}
template <typename T, typename S, typename F>
t<T> build_from(std::shared_ptr<F> f, S s) {
    return Lazy_m::of_fun([f = std::move(f), s = std::move(s)]() -> link<T> {
        std::optional<std::pair<T, S>> step = (*f)(s);
        if (!step) {
            return nil<T>();
        }
        return cell<T>(std::move(step->first), build_from<T>(f, std::move(step->second)));
    });
}
template <typename A, typename F>
t<A> unfold_from(std::shared_ptr<F> f, A a) {
    return Lazy_m::of_fun([f = std::move(f), a = std::move(a)]() -> link<A> {
        std::optional<A> w = (*f)(a);
        if (!w) {
            return nil<A>();
        }
        A next = *w;
        return cell<A>(std::move(next), unfold_from<A>(f, std::move(*w)));
    });
}
template <typename T, typename G>
t<T> uniter_from(std::shared_ptr<G> g) {
    return Lazy_m::of_fun([g = std::move(g)]() -> link<T> {
        std::optional<T> x = (*g)();
        if (!x) {
            return nil<T>();
        }
        return cell<T>(std::move(*x), uniter_from<T>(g));
    });
}
}  // namespace detail

// Elements from a state: `cur(s)` gives the element or absent, `next(s)` the following state
// (called once per element, right after `cur`).
template <typename S, typename C, typename N>
auto of_iterator(C cur, N next, S init) {
    using T = typename std::decay_t<std::invoke_result_t<C&, const S&>>::value_type;
    return detail::of_iterator_from<T>(
        std::make_shared<std::pair<C, N>>(std::move(cur), std::move(next)), std::move(init));
}
// Elements from a seed: `f(s)` gives (element, next seed) or absent.
template <typename S, typename F>
auto build(F f, S seed) {
    using T = typename std::decay_t<std::invoke_result_t<F&, const S&>>::value_type::first_type;
    return detail::build_from<T>(std::make_shared<F>(std::move(f)), std::move(seed));
}
// f(a), f(f(a)), ... while present; `a` itself is not an element.
template <typename A, typename F>
t<A> unfold(F f, A a) {
    return detail::unfold_from<A>(std::make_shared<F>(std::move(f)), std::move(a));
}
// g(), g(), ... while present, one call per link in list order.
template <typename G>
auto uniter(G g) {
    using T = typename std::decay_t<std::invoke_result_t<G&>>::value_type;
    return detail::uniter_from<T>(std::make_shared<G>(std::move(g)));
}

// ---- transformations (nothing is forced) ----

namespace detail {
template <typename U, typename T, typename F>
t<U> map_from(std::shared_ptr<F> f, const t<T>& l) {
    return Lazy_m::map(l, [f = std::move(f)](const link<T>& k) -> link<U> {
        const Cell<T>* c = std::get_if<1>(&k);
        if (c == nullptr) {
            return nil<U>();
        }
        t<U> rest = map_from<U>(f, c->tail);
        return cell<U>((*f)(c->head), std::move(rest));
    });
}
template <typename U, typename T, typename F>
t<U> filter_map_from(std::shared_ptr<F> f, const t<T>& l) {
    return after<U>(l, [f = std::move(f)](const link<T>& k) -> step<U, T> {
        const Cell<T>* c = std::get_if<1>(&k);
        if (c == nullptr) {
            return nil<U>();
        }
        if (std::optional<U> y = (*f)(c->head)) {
            return cell<U>(std::move(*y), filter_map_from<U>(f, c->tail));
        }
        return again(c->tail);
    });
}
}  // namespace detail

template <typename T, typename F>
auto map(const t<T>& l, F f) -> t<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return detail::map_from<U>(std::make_shared<F>(std::move(f)), l);
}

// The first list's elements, then the second list's own links.
template <typename T>
t<T> append(const t<T>& t1, const t<T>& t2) {
    return detail::after<T>(t1, [t2](const link<T>& k) -> detail::step<T> {
        if (const Cell<T>* c = std::get_if<1>(&k)) {
            return detail::cell<T>(c->head, Lazy_list::append(c->tail, t2));
        }
        return t2;
    });
}

template <typename T>
t<T> concat(const t<t<T>>& tt) {
    return detail::after<T>(tt, [](const link<t<T>>& o) -> detail::step<T, t<T>> {
        const Cell<t<T>>* oc = std::get_if<1>(&o);
        if (oc == nullptr) {
            return detail::nil<T>();
        }
        return detail::after<T>(
            oc->head, [rest = oc->tail](const link<T>& inner) -> detail::step<T> {
                if (const Cell<T>* ic = std::get_if<1>(&inner)) {
                    return detail::cell<T>(ic->head,
                                           Lazy_list::append(ic->tail, Lazy_list::concat(rest)));
                }
                return Lazy_list::concat(rest);
            });
    });
}

// The payloads of f's present results; `f` gives an optional.
template <typename T, typename F>
auto filter_map(F f, const t<T>& l)
    -> t<typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type> {
    using U = typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type;
    return detail::filter_map_from<U>(std::make_shared<F>(std::move(f)), l);
}
template <typename T, typename P>
t<T> filter(P p, const t<T>& l) {
    return filter_map([p = std::move(p)](
                          const T& x) mutable { return p(x) ? std::optional<T>(x) : std::nullopt; },
                      l);
}
template <typename T>
t<T> filter_opt(const t<std::optional<T>>& l) {
    return filter_map([](const std::optional<T>& x) { return x; }, l);
}

// A pending lazy value of the right fold: f(x, rest) gets the fold of the rest as a lazy value,
// forced only if f forces it.
template <typename T, typename F, typename B>
Lazy_m::t<B> foldr(const t<T>& l, F f, B b) {
    return Lazy_m::map(l, [f, b](const link<T>& k) mutable -> B {
        const Cell<T>* c = std::get_if<1>(&k);
        if (c == nullptr) {
            return b;
        }
        return f(c->head, Lazy_list::foldr(c->tail, f, b));
    });
}

// ---- consumption ----

template <typename T>
bool is_empty(const t<T>& l) {
    return Lazy_m::force(l).index() == 0;
}
// (head, tail) without forcing the tail.
template <typename T>
std::optional<std::pair<T, t<T>>> decons(const t<T>& l) {
    const link<T>& k = Lazy_m::force(l);
    if (const Cell<T>* c = std::get_if<1>(&k)) {
        return std::pair<T, t<T>>(c->head, c->tail);
    }
    return std::nullopt;
}
// The first element satisfying p; nothing after it is forced.
template <typename T, typename P>
std::optional<T> find(P&& p, const t<T>& l) {
    t<T> cur = l;
    while (true) {
        const link<T>& k = Lazy_m::force(cur);
        const Cell<T>* c = std::get_if<1>(&k);
        if (c == nullptr) {
            return std::nullopt;
        }
        if (p(c->head)) {
            return c->head;
        }
        cur = c->tail;
    }
}
// f on each element from the first; the tail is forced once f has returned.
template <typename T, typename F>
void iter(const t<T>& l, F&& f) {
    find(
        [&f](const T& x) {
            f(x);
            return false;
        },
        l);
}
template <typename T, typename F, typename Acc>
Acc fold_left(F&& f, Acc a, const t<T>& l) {
    iter(l, [&](const T& x) { a = f(std::move(a), x); });
    return a;
}
template <typename T>
int64_t length(const t<T>& l) {
    return fold_left([](int64_t n, const T&) { return n + 1; }, int64_t{0}, l);
}
// The element at index k (at most k + 1 links forced); absent past the end or for k < 0.
template <typename T>
std::optional<T> nth(const t<T>& l, int64_t k) {
    if (k < 0) {
        return std::nullopt;
    }
    return find([&k](const T&) { return k-- == 0; }, l);
}
template <typename T>
std::vector<T> to_list(const t<T>& l) {
    std::vector<T> out;
    iter(l, [&](const T& x) { out.push_back(x); });
    return out;
}
template <typename T>
std::vector<T> to_rev_list(const t<T>& l) {
    std::vector<T> out = to_list(l);
    return std::vector<T>(out.rbegin(), out.rend());
}
// f(x1, f(x2, ... f(xn, b))), computed from the last element over the forced list.
template <typename T, typename F, typename B>
B fold_right(F&& f, const t<T>& l, B b) {
    std::vector<T> elements = to_list(l);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        b = f(*it, std::move(b));
    }
    return b;
}
// A new array, allocated once at its final length.
template <typename T>
std::vector<T> to_array(const t<T>& l) {
    const link<T>& k = Lazy_m::force(l);
    const Cell<T>* c = std::get_if<1>(&k);
    if (c == nullptr) {
        return plinth::Plinth_array::empty<T>();
    }
    std::vector<T> a = plinth::Plinth_array::create(length(l), c->head);
    size_t i = 1;
    iter(c->tail, [&](const T& x) { a[i++] = x; });
    return a;
}

// Their elements in order.
template <typename T>
t<T> concat_list(const t<std::vector<T>>& l) {
    return concat(map(l, [](const std::vector<T>& v) { return of_list(v); }));
}
// The list followed by x.
template <typename T>
t<T> snoc(const t<T>& l, std::type_identity_t<T> x) {
    return Lazy_m::map(l, [x](const link<T>& k) -> link<T> {
        if (const Cell<T>* c = std::get_if<1>(&k)) {
            return detail::cell<T>(c->head, Lazy_list::snoc(c->tail, x));
        }
        return detail::cell<T>(x, empty<T>());
    });
}

// ---- monad operations (`map` is the list's own) ----

namespace detail {
struct basis {
    template <typename T, typename F>
    static auto bind(const t<T>& l, F f) {
        return Lazy_list::concat(Lazy_list::map(l, std::move(f)));
    }
    template <typename T>
    static t<T> return_(T x) {
        return Lazy_list::return_(std::move(x));
    }
};
using monad = plinth::Monad::Make<t, basis>;
}  // namespace detail

// `bind`: the concatenation of f's lists, f applied as the traversal reaches each element.
// `all`: every list taking one element from each, the first list varying slowest.
PLINTH_EXTENDED_MONAD_FUNCTIONS()
PLINTH_EXTENDED_MONAD_ALL()

// ---- merging, sorting and products ----

// Stable: on a tie the first list's element comes first. Once a list ends, the rest is the
// other list's own links. One comparison per link while both have elements.
template <typename T, typename C>
t<T> merge(C c, const t<T>& t1, const t<T>& t2) {
    return detail::after<T>(t1, [c, t1, t2](const link<T>& k1) -> detail::step<T> {
        if (k1.index() == 0) {
            return t2;
        }
        return detail::after<T>(t2, [c, t1, t2](const link<T>& k2) mutable -> detail::step<T> {
            // `t1` is computed: this runs on its link.
            const Cell<T>& c1 = *std::get_if<1>(&Lazy_m::force(t1));
            const Cell<T>* c2 = std::get_if<1>(&k2);
            if (c2 == nullptr) {
                return t1;
            }
            if (c(c1.head, c2->head) > 0) {
                return detail::cell<T>(c2->head, Lazy_list::merge(c, t1, c2->tail));
            }
            return detail::cell<T>(c1.head, Lazy_list::merge(c, c1.tail, t2));
        });
    });
}

// Two lists sorted by c aligned into `Left`, `Right` and `Both` items. `c` must answer -1, 0
// or 1; any other answer fails the force of that link with Assert_failure.
template <typename A, typename B, typename C>
t<unified<A, B>> unify(C c, const t<A>& t1, const t<B>& t2) {
    using item = unified<A, B>;
    return detail::after<item>(t1, [c, t1, t2](const link<A>& k1) -> detail::step<item, A> {
        if (k1.index() == 0) {
            return Lazy_list::map(t2, [](const B& y) { return item(Right<B>{y}); });
        }
        return detail::after<item>(
            t2, [c, t1, t2](const link<B>& k2) mutable -> detail::step<item, B> {
                // `t1` is computed: this runs on its link.
                const Cell<A>& c1 = *std::get_if<1>(&Lazy_m::force(t1));
                const Cell<B>* c2 = std::get_if<1>(&k2);
                if (c2 == nullptr) {
                    return Lazy_list::map(t1, [](const A& x) { return item(Left<A>{x}); });
                }
                switch (c(c1.head, c2->head)) {
                case -1:
                    return detail::cell<item>(item(Left<A>{c1.head}),
                                              Lazy_list::unify(c, c1.tail, t2));
                case 0:
                    return detail::cell<item>(item(Both<A, B>{c1.head, c2->head}),
                                              Lazy_list::unify(c, c1.tail, c2->tail));
                case 1:
                    return detail::cell<item>(item(Right<B>{c2->head}),
                                              Lazy_list::unify(c, t1, c2->tail));
                default:
                    throw parenlib::Assert_failure("lazy_list", __LINE__, 0);
                }
            });
    });
}

namespace detail {
// One pass over the runs: pairs from the front merged (the second first when `flag` is set),
// the new runs in the reverse of the order they were made.
template <typename T, typename C>
std::vector<t<T>> merge_pairs(const C& c, bool flag, const std::vector<t<T>>& runs) {
    std::vector<t<T>> made;
    made.reserve(runs.size() / 2 + 1);
    size_t i = 0;
    for (; i + 1 < runs.size(); i += 2) {
        const t<T>& a = runs[i];
        const t<T>& b = runs[i + 1];
        made.push_back(flag ? Lazy_list::merge(c, b, a) : Lazy_list::merge(c, a, b));
    }
    if (i < runs.size()) {
        made.push_back(runs[i]);
    }
    return std::vector<t<T>>(made.rbegin(), made.rend());
}
}  // namespace detail

// Forces the whole input now and compares nothing: a balanced tree of pending merges whose
// comparisons happen as the result is read (n - 1 for the first element). Stable.
template <typename T, typename C>
t<T> lazy_sort(C c, const t<T>& l) {
    // One-element runs, the last element's first.
    std::vector<t<T>> runs;
    iter(l, [&](const T& x) { runs.push_back(Lazy_list::return_(x)); });
    std::reverse(runs.begin(), runs.end());
    bool flag = true;
    while (runs.size() > 1) {
        runs = detail::merge_pairs(c, flag, runs);
        flag = !flag;
    }
    return runs.empty() ? empty<T>() : runs.front();
}

// Sorts at once through an array (a heap sort: equal elements in any order). An empty list is
// returned itself; a list too long for an array is sorted by `lazy_sort`.
template <typename T, typename C>
t<T> sort(C c, const t<T>& l) {
    const link<T>& k = Lazy_m::force(l);
    const Cell<T>* first = std::get_if<1>(&k);
    if (first == nullptr) {
        return l;
    }
    std::vector<T> a;
    try {
        a = plinth::Plinth_array::create(length(l), first->head);
    } catch (const parenlib::Invalid_argument&) {
        return lazy_sort(std::move(c), l);
    }
    size_t i = 1;
    iter(first->tail, [&](const T& x) { a[i++] = x; });
    plinth::Plinth_array::sort(a, c);
    return of_array(std::make_shared<const std::vector<T>>(std::move(a)));
}

// Every combination taking one element of each list, the first list varying slowest. Forces
// the first link of `ls` now.
template <typename T>
t<t<T>> cartesian_product(const t<t<T>>& ls) {
    const link<t<T>>& k = Lazy_m::force(ls);
    const Cell<t<T>>* c = std::get_if<1>(&k);
    if (c == nullptr) {
        return Lazy_list::return_(empty<T>());
    }
    t<t<T>> rest = c->tail;
    return Lazy_list::bind(c->head, [rest](const T& y) {
        return Lazy_list::bind(cartesian_product(rest),
                               [y](const t<T>& z) { return Lazy_list::return_(cons<T>(y, z)); });
    });
}

// ---- lists of other containers ----

namespace From_container {
// `D` gives `t`, `elt` and `lazy_fold_right(container, step, final)`, where
// `step(const elt&, Lazy_m::t<R>)` gets the fold of the rest as a lazy value.
template <typename D>
struct Make {
    static Lazy_list::t<typename D::elt> lazy_list_of_t(const typename D::t& container) {
        using E = typename D::elt;
        return Lazy_m::of_fun([container]() -> link<E> {
            return D::lazy_fold_right(
                container,
                [](const E& x, const Lazy_m::t<link<E>>& rest) { return detail::cell<E>(x, rest); },
                detail::nil<E>());
        });
    }
};
}  // namespace From_container

// ---- cursors ----

namespace Cursor {
// The part of a list not visited yet; copies share the position.
template <typename T>
using t = std::shared_ptr<Lazy_list::t<T>>;

template <typename T>
t<T> create(const Lazy_list::t<T>& l) {
    return std::make_shared<Lazy_list::t<T>>(l);
}
// The next element, moving past it; at the end absent, and the cursor stays.
template <typename T>
std::optional<T> next(const t<T>& cursor) {
    const link<T>& k = Lazy_m::force(*cursor);
    const Cell<T>* c = std::get_if<1>(&k);
    if (c == nullptr) {
        return std::nullopt;
    }
    T x = c->head;
    *cursor = Lazy_list::t<T>(c->tail);
    return x;
}
// f on every remaining element, the cursor already past it.
template <typename T, typename F>
void iter(const t<T>& cursor, F&& f) {
    while (std::optional<T> x = next(cursor)) {
        f(*x);
    }
}
}  // namespace Cursor

}  // namespace plinth_extended::Lazy_list
