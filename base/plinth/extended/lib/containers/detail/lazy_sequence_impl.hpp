#pragma once

// Template bodies of base/plinth/extended/lib/containers/lazy_sequence.hpp.

#include <exception>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/option.hpp"

namespace plinth_extended::Lazy_sequence {

namespace detail {

template <typename A, typename F>
t<A> make_delayed(F f) {
    return t<A>(Delayed<A>{std::move(f)});
}

// The rest of a shared list from index i, then what `after` produces. Indices rather than a
// chain of nodes, so a long list never makes a deep chain of handles.
template <typename A>
struct Rest_of_list {
    std::shared_ptr<const std::vector<A>> list;
    size_t i;
    thunk<A> after;
    t<A> operator()() const {
        if (i == list->size()) {
            return after();
        }
        return t<A>(Cons<A>{(*list)[i], Rest_of_list{list, i + 1, after}});
    }
};

template <typename F>
struct Init_from {
    using A = typename std::invoke_result_t<F&, int64_t>::value_type;
    F f;
    int64_t i;
    t<A> operator()() {
        std::optional<A> x = f(i);
        if (!x.has_value()) {
            return empty<A>();
        }
        return t<A>(Cons<A>{std::move(*x), Init_from{f, i + 1}});
    }
};

// Runs `step` on each element until it answers true, under the traversal's finaliser list: the
// loop every consumer shares.
template <typename A, typename Step>
void traverse(const t<A>& s, Step&& step) {
    std::vector<finaliser> finallys;
    plinth::Exn::protect(
        [&] {
            t<A> n = s;
            for (;;) {
                const auto& v = n.view();
                if (const auto* d = std::get_if<Delayed<A>>(&v)) {
                    n = d->f();
                } else if (const auto* c = std::get_if<Cons<A>>(&v)) {
                    if (step(c->x)) {
                        return;
                    }
                    n = c->tail();
                } else if (const auto* p = std::get_if<Protected<A>>(&v)) {
                    finallys.push_back(p->finally);
                    t<A> rest = p->rest;
                    n = std::move(rest);
                } else {
                    return;
                }
            }
        },
        [&] { execute_finallys(std::exchange(finallys, {})); });
}

// The node rule of every transformation: `Delayed` stays `Delayed`, `Protected` keeps its
// finaliser, and only a `Cons` node goes to `on_cons(x, tail)`.
template <typename B, typename A, typename OnCons>
t<B> transform(const t<A>& s, OnCons on_cons) {
    const auto& v = s.view();
    if (const auto* d = std::get_if<Delayed<A>>(&v)) {
        return make_delayed<B>([g = d->f, on_cons] { return transform<B>(g(), on_cons); });
    }
    if (const auto* c = std::get_if<Cons<A>>(&v)) {
        return on_cons(c->x, c->tail);
    }
    if (const auto* p = std::get_if<Protected<A>>(&v)) {
        return t<B>(Protected<B>{p->finally, make_delayed<B>([rest = p->rest, on_cons] {
                                     return transform<B>(rest, on_cons);
                                 })});
    }
    return empty<B>();
}

template <typename A>
struct Concat_reading {
    // The inner iterator of the traversal; replaced as each inner sequence ends.
    std::shared_ptr<Iterator::t<A>> inner;
    Iterator::t<t<A>> outer;
    t<A> operator()() const {
        for (;;) {
            if (std::optional<A> x = Iterator::get(*inner)) {
                return t<A>(Cons<A>{std::move(*x), *this});
            }
            Iterator::close(*inner);
            std::optional<t<A>> s = Iterator::get(outer);
            if (!s.has_value()) {
                return empty<A>();
            }
            *inner = Iterator::create(std::move(*s));
        }
    }
};

}  // namespace detail

// ---- constructors ----

template <typename A>
t<A> empty() {
    return t<A>(Empty{});
}

template <typename A, typename F>
t<A> cons(A x, F f) {
    return t<A>(Cons<A>{std::move(x), std::move(f)});
}

template <typename A, typename F>
t<A> prepend_list(std::vector<A> xs, F f) {
    if (xs.empty()) {
        return detail::make_delayed<A>(std::move(f));
    }
    return detail::Rest_of_list<A>{std::make_shared<const std::vector<A>>(std::move(xs)), 0,
                                   std::move(f)}();
}

template <typename F>
auto initialize(F f) -> std::invoke_result_t<F&> {
    using S = std::invoke_result_t<F&>;
    return S(Delayed<typename S::element>{std::move(f)});
}

template <typename Fin, typename F>
auto protect(Fin finally, F f) -> std::invoke_result_t<F&> {
    using S = std::invoke_result_t<F&>;
    return S(Protected<typename S::element>{std::move(finally), initialize(std::move(f))});
}

template <typename A>
t<A> of_list(std::vector<A> l) {
    return detail::make_delayed<A>(detail::Rest_of_list<A>{
        std::make_shared<const std::vector<A>>(std::move(l)), 0, [] { return empty<A>(); }});
}

template <typename F>
auto init(F f) -> t<typename std::invoke_result_t<F&, int64_t>::value_type> {
    using A = typename std::invoke_result_t<F&, int64_t>::value_type;
    return detail::make_delayed<A>(detail::Init_from<F>{std::move(f), 0});
}

// ---- consumers ----

template <typename A, typename F>
void iter(const t<A>& s, F&& f) {
    detail::traverse(s, [&f](const A& x) {
        f(x);
        return false;
    });
}

template <typename A, typename Acc, typename F>
Acc fold(const t<A>& s, Acc init, F&& f) {
    detail::traverse(s, [&](const A& x) {
        init = f(std::move(init), x);
        return false;
    });
    return init;
}

template <typename A, typename F>
auto find_map(const t<A>& s, F&& f) -> std::invoke_result_t<F&, const A&> {
    std::invoke_result_t<F&, const A&> found;
    detail::traverse(s, [&](const A& x) {
        found = f(x);
        return found.has_value();
    });
    return found;
}

template <typename A, typename F>
std::optional<A> find(const t<A>& s, F&& f) {
    return find_map(s, [&f](const A& x) { return f(x) ? std::optional<A>(x) : std::nullopt; });
}

template <typename A, typename F>
bool exists(const t<A>& s, F&& f) {
    return find_map(s,
                    [&f](const A& x) {
                        return f(x) ? std::optional<std::monostate>(std::monostate{})
                                    : std::nullopt;
                    })
        .has_value();
}

template <typename A, typename F>
bool for_all(const t<A>& s, F&& f) {
    return !exists(s, [&f](const A& x) { return !f(x); });
}

template <typename A>
bool is_empty(const t<A>& s) {
    return !exists(s, [](const A&) { return true; });
}

template <typename A>
bool mem(const t<A>& s, const A& x) {
    return exists(s, [&x](const A& y) { return y == x; });
}

template <typename A, typename Eq>
bool mem(const t<A>& s, const A& x, Eq&& equal) {
    return exists(s, [&](const A& y) { return equal(y, x); });
}

template <typename A>
int64_t length(const t<A>& s) {
    return fold(s, int64_t{0}, [](int64_t n, const A&) { return n + 1; });
}

template <typename A, typename F>
int64_t count(const t<A>& s, F&& f) {
    return fold(s, int64_t{0}, [&f](int64_t n, const A& x) { return f(x) ? n + 1 : n; });
}

template <typename A>
std::vector<A> to_list(const t<A>& s) {
    std::vector<A> l;
    iter(s, [&l](const A& x) { l.push_back(x); });
    return l;
}

template <typename A>
std::vector<A> to_array(const t<A>& s) {
    return to_list(s);
}

template <typename A>
std::optional<int64_t> length_if_at_most(const t<A>& s, int64_t max) {
    if (max < 0) {
        return std::nullopt;
    }
    int64_t n = 0;
    bool over = false;
    detail::traverse(s, [&](const A&) {
        over = n + 1 > max;
        n += over ? 0 : 1;
        return over;
    });
    return over ? std::nullopt : std::optional<int64_t>(n);
}

template <typename A>
bool length_bounded_by(const t<A>& s, length_bounds bounds) {
    if (!bounds.max.has_value()) {
        return !bounds.min.has_value() || *bounds.min <= 0 ||
               !length_if_at_most(s, *bounds.min - 1).has_value();
    }
    std::optional<int64_t> n = length_if_at_most(s, *bounds.max);
    return n.has_value() && (!bounds.min.has_value() || *n >= *bounds.min);
}

// ---- transformations ----

template <typename A, typename F>
auto map(const t<A>& s, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const A&>>;
    return detail::transform<B>(s, [f](const A& x, const thunk<A>& tail) mutable {
        B y = f(x);
        return t<B>(Cons<B>{std::move(y), [tail, f] { return map(tail(), f); }});
    });
}

template <typename A, typename F>
auto filter_map(const t<A>& s, F f) -> t<typename std::invoke_result_t<F&, const A&>::value_type> {
    using B = typename std::invoke_result_t<F&, const A&>::value_type;
    return detail::transform<B>(s, [f](const A& x, const thunk<A>& tail) mutable {
        std::optional<B> y = f(x);
        thunk<B> rest = [tail, f] { return filter_map(tail(), f); };
        return y.has_value() ? t<B>(Cons<B>{std::move(*y), std::move(rest)})
                             : detail::make_delayed<B>(std::move(rest));
    });
}

template <typename A, typename F>
t<A> filter(const t<A>& s, F f) {
    return filter_map(
        s, [f](const A& x) mutable { return f(x) ? std::optional<A>(x) : std::nullopt; });
}

template <typename A, typename S, typename F>
auto filter_fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type::value_type> {
    using B = typename std::invoke_result_t<F&, const S&, const A&>::second_type::value_type;
    return detail::transform<B>(
        s, [state = std::move(init), f](const A& x, const thunk<A>& tail) mutable {
            auto [next_state, y] = f(static_cast<const S&>(state), x);
            thunk<B> rest = [tail, next = std::move(next_state), f] {
                return filter_fold_map(tail(), next, f);
            };
            return y.has_value() ? t<B>(Cons<B>{std::move(*y), std::move(rest)})
                                 : detail::make_delayed<B>(std::move(rest));
        });
}

template <typename A, typename S, typename F>
auto fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type> {
    using B = typename std::invoke_result_t<F&, const S&, const A&>::second_type;
    return filter_fold_map(s, std::move(init), [f](const S& state, const A& x) mutable {
        auto [next_state, y] = f(state, x);
        return std::pair<S, std::optional<B>>(std::move(next_state), std::move(y));
    });
}

template <typename A, typename F>
auto filter_map_partial(const t<A>& s, F f)
    -> t<typename detail::continue_value<std::invoke_result_t<F&, const A&>>::type> {
    using B = typename detail::continue_value<std::invoke_result_t<F&, const A&>>::type;
    return detail::transform<B>(s, [f](const A& x, const thunk<A>& tail) mutable {
        stop_or_continue<B> r = f(x);
        if (std::holds_alternative<Stop>(r)) {
            return empty<B>();
        }
        std::optional<B>& y = std::get<Continue<B>>(r).value;
        thunk<B> rest = [tail, f] { return filter_map_partial(tail(), f); };
        return y.has_value() ? t<B>(Cons<B>{std::move(*y), std::move(rest)})
                             : detail::make_delayed<B>(std::move(rest));
    });
}

template <typename A, typename B>
t<std::pair<std::optional<A>, std::optional<B>>> zip_full(const t<A>& a, const t<B>& b) {
    using P = std::pair<std::optional<A>, std::optional<B>>;
    const auto& va = a.view();
    const auto& vb = b.view();
    if (const auto* d = std::get_if<Delayed<A>>(&va)) {
        return detail::make_delayed<P>([g = d->f, b] { return zip_full(g(), b); });
    }
    if (const auto* p = std::get_if<Protected<A>>(&va)) {
        return t<P>(Protected<P>{p->finally, detail::make_delayed<P>([rest = p->rest, b] {
                                     return zip_full(rest, b);
                                 })});
    }
    if (const auto* d = std::get_if<Delayed<B>>(&vb)) {
        return detail::make_delayed<P>([a, g = d->f] { return zip_full(a, g()); });
    }
    if (const auto* p = std::get_if<Protected<B>>(&vb)) {
        return t<P>(Protected<P>{p->finally, detail::make_delayed<P>([a, rest = p->rest] {
                                     return zip_full(a, rest);
                                 })});
    }
    const auto* ca = std::get_if<Cons<A>>(&va);
    const auto* cb = std::get_if<Cons<B>>(&vb);
    if (ca == nullptr && cb == nullptr) {
        return empty<P>();
    }
    if (ca == nullptr) {
        return t<P>(Cons<P>{P(std::nullopt, cb->x),
                            [tail = cb->tail] { return zip_full(empty<A>(), tail()); }});
    }
    if (cb == nullptr) {
        return t<P>(Cons<P>{P(ca->x, std::nullopt),
                            [tail = ca->tail] { return zip_full(tail(), empty<B>()); }});
    }
    return t<P>(Cons<P>{P(ca->x, cb->x), [tail_a = ca->tail, tail_b = cb->tail] {
                            t<B> next_b = tail_b();
                            t<A> next_a = tail_a();
                            return zip_full(next_a, next_b);
                        }});
}

template <typename A, typename F>
auto concat_map(const t<A>& s, F f) -> t<typename std::invoke_result_t<F&, const A&>::value_type> {
    using B = typename std::invoke_result_t<F&, const A&>::value_type;
    return detail::transform<B>(s, [f](const A& x, const thunk<A>& tail) mutable {
        std::vector<B> l = f(x);
        return prepend_list(std::move(l), thunk<B>([tail, f] { return concat_map(tail(), f); }));
    });
}

template <typename A>
t<A> concat_list_seq(const t<std::vector<A>>& s) {
    return concat_map(s, [](const std::vector<A>& l) { return l; });
}

// ---- the iterator ----

namespace Iterator {

template <typename A>
t<A> create(Lazy_sequence::t<A> s) {
    return t<A>(std::move(s));
}

template <typename A>
void close(const t<A>& it) {
    auto& st = it.fields();
    st.rest = empty<A>();
    detail::execute_finallys(std::exchange(st.finallys, {}));
}

template <typename A, typename F>
auto with_sequence(Lazy_sequence::t<A> s, F&& f) -> std::invoke_result_t<F&, t<A>&> {
    return plinth::Exn::protectx(f, create(std::move(s)), [](const t<A>& it) { close(it); });
}

}  // namespace Iterator

namespace detail {

template <typename A>
std::pair<std::optional<A>, thunk<A>> next(const Iterator::t<A>& it) {
    auto& st = it.fields();
    for (;;) {
        const auto& v = st.rest.view();
        if (const auto* d = std::get_if<Delayed<A>>(&v)) {
            std::optional<Lazy_sequence::t<A>> r;
            try {
                r.emplace(d->f());
            } catch (...) {
                // The producer's failure goes on once the iterator is closed.
                std::exception_ptr e = std::current_exception();
                Iterator::close(it);
                std::rethrow_exception(e);
            }
            st.rest = std::move(*r);
        } else if (const auto* c = std::get_if<Cons<A>>(&v)) {
            return {c->x, c->tail};
        } else if (const auto* p = std::get_if<Protected<A>>(&v)) {
            st.finallys.push_back(p->finally);
            Lazy_sequence::t<A> rest = p->rest;
            st.rest = std::move(rest);
        } else {
            Iterator::close(it);
            return {std::nullopt, [] { return empty<A>(); }};
        }
    }
}

}  // namespace detail

namespace Iterator {

template <typename A>
std::optional<A> peek(const t<A>& it) {
    return detail::next(it).first;
}

template <typename A>
bool has_next(const t<A>& it) {
    return peek(it).has_value();
}

template <typename A>
std::optional<A> get(const t<A>& it) {
    auto [x, tail] = detail::next(it);
    it.fields().rest = detail::make_delayed<A>(std::move(tail));
    return std::move(x);
}

template <typename A>
A get_exn(const t<A>& it) {
    return plinth::Option::value_exn(get(it));
}

template <typename A, typename F>
void iter(const t<A>& it, F&& f) {
    plinth::Exn::protect(
        [&] {
            while (std::optional<A> x = get(it)) {
                f(*x);
            }
        },
        [&] { close(it); });
}

template <typename A, typename Acc, typename F>
Acc fold(const t<A>& it, Acc init, F&& f) {
    iter(it, [&](const A& x) { init = f(std::move(init), x); });
    return init;
}

}  // namespace Iterator

template <typename A>
t<A> concat(const t<t<A>>& seqs) {
    return detail::make_delayed<A>([seqs]() -> t<A> {
        Iterator::t<t<A>> outer = Iterator::create(seqs);
        std::optional<t<A>> first = Iterator::get(outer);
        if (!first.has_value()) {
            Iterator::close(outer);
            return empty<A>();
        }
        auto inner = std::make_shared<Iterator::t<A>>(Iterator::create(std::move(*first)));
        // The outer iterator is closed even when closing the inner one fails.
        finaliser close_both = [inner, outer] {
            plinth::Exn::protect([&] { Iterator::close(*inner); }, [&] { Iterator::close(outer); });
        };
        return t<A>(Protected<A>{std::move(close_both),
                                 detail::make_delayed<A>(detail::Concat_reading<A>{inner, outer})});
    });
}

template <typename A>
t<A> concat_seq_list(std::vector<t<A>> seqs) {
    return concat(of_list(std::move(seqs)));
}

}  // namespace plinth_extended::Lazy_sequence
