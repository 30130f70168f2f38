#pragma once

// Template bodies of base/plinth/extended/lib/containers/lazy_sequence.hpp.

#include <cstddef>
#include <exception>
#include <new>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/option.hpp"

namespace plinth_extended::Lazy_sequence {

namespace detail {

template <typename A>
struct node_object final : Chain_ref::object {
    explicit node_object(typename t<A>::node v) : n(std::move(v)) {}
    typename t<A>::node n;
};

// A sequence of any element type.
using any_seq = Chain_ref::ref<const Chain_ref::object>;

// The function behind a thunk, whatever its element type. A call of it is a run of steps: each
// either ends with the function's sequence or asks the calling loop to call another function
// (kept alive by this one) first and to hand its sequence to `resume`.
class thunk_base : public Chain_ref::object {
public:
    struct step {
        any_seq done;
        const thunk_base* call = nullptr;
    };
    virtual step start() const = 0;
    // A function that never asks for a call is never resumed.
    virtual step resume(any_seq) const { return {}; }
    // The call it asked for raised: it lets go of what that call was for before the failure
    // goes on; a failure of its own takes the place of the first.
    virtual void abandon() const {}
};
// Calls `f` and the functions its steps ask for with a loop and a stack of the calls waiting.
any_seq call(const thunk_base& f);

template <typename A>
class thunk_object : public thunk_base {};

struct access {
    template <typename A>
    static any_seq erase(t<A> s) noexcept {
        return std::move(s.node_);
    }
    template <typename A>
    static t<A> recover(any_seq s) noexcept {
        return t<A>(Chain_ref::ref<const node_object<A>>::downcast(std::move(s)));
    }
    template <typename A>
    static thunk<A> make_thunk(Chain_ref::ref<const thunk_object<A>> f) noexcept {
        return thunk<A>(std::move(f));
    }
    // The shared function of `f`, or null when `f` keeps its function in place.
    template <typename A>
    static const thunk_base* shared(const thunk<A>& f) noexcept {
        return f.f_.get();
    }
};

// A caller's function.
template <typename A, typename F>
class fun_thunk final : public thunk_object<A> {
public:
    explicit fun_thunk(F f) : f_(std::move(f)) {}
    thunk_base::step start() const override { return {access::erase(t<A>(f_()))}; }

private:
    mutable F f_;
};

// How a transformation makes its result node from an input node, shared by every function it
// makes; calls no function of the input.
template <typename B, typename A>
class rule : public Chain_ref::object {
public:
    virtual t<B> operator()(const t<A>& s) const = 0;
};
template <typename B, typename A>
using rule_ref = Chain_ref::ref<const rule<B, A>>;

// Calls `below` and applies the rule to its result.
template <typename B, typename A>
class composed final : public thunk_object<B> {
public:
    composed(thunk<A> below, rule_ref<B, A> r) : below_(std::move(below)), rule_(std::move(r)) {}
    // A function kept in place is called here: it ends the chain.
    thunk_base::step start() const override {
        if (const thunk_base* f = access::shared(below_)) {
            return {{}, f};
        }
        return {access::erase((*rule_)(below_()))};
    }
    thunk_base::step resume(any_seq below) const override {
        return {access::erase((*rule_)(access::recover<A>(std::move(below))))};
    }

private:
    thunk<A> below_;
    rule_ref<B, A> rule_;
};

// Applies the rule to a sequence at hand.
template <typename B, typename A>
class applied final : public thunk_object<B> {
public:
    applied(t<A> s, rule_ref<B, A> r) : s_(std::move(s)), rule_(std::move(r)) {}
    thunk_base::step start() const override { return {access::erase((*rule_)(s_))}; }

private:
    t<A> s_;
    rule_ref<B, A> rule_;
};

template <typename B, typename A>
thunk<B> then(const thunk<A>& f, rule_ref<B, A> r) {
    return access::make_thunk<B>(
        Chain_ref::ref<const thunk_object<B>>::template make<composed<B, A>>(f, std::move(r)));
}
template <typename B, typename A>
t<B> delayed_on(const t<A>& s, rule_ref<B, A> r) {
    return t<B>(Delayed<B>{access::make_thunk<B>(
        Chain_ref::ref<const thunk_object<B>>::template make<applied<B, A>>(s, std::move(r)))});
}

// The node rule of every one-input transformation: `Delayed` stays `Delayed`, `Protected` keeps
// its finaliser, and only a `Cons` node goes to `on_cons`.
template <typename B, typename A>
class node_rule : public rule<B, A> {
public:
    t<B> operator()(const t<A>& s) const final {
        const auto& v = s.view();
        if (const auto* d = std::get_if<Delayed<A>>(&v)) {
            return t<B>(Delayed<B>{then(d->f)});
        }
        if (const auto* c = std::get_if<Cons<A>>(&v)) {
            return on_cons(c->x, c->tail);
        }
        if (const auto* p = std::get_if<Protected<A>>(&v)) {
            return t<B>(Protected<B>{p->finally, delayed_on(p->rest, self())});
        }
        return empty<B>();
    }
    // The new tail: calls `tail` and applies this rule to its result.
    thunk<B> then(const thunk<A>& tail) const { return detail::then(tail, self()); }

private:
    virtual t<B> on_cons(const A& x, const thunk<A>& tail) const = 0;
    rule_ref<B, A> self() const noexcept { return rule_ref<B, A>::share(this); }
};

// The transformation of `s` by a new rule `R` made from `args`.
template <typename R, typename A, typename... Args>
auto transform(const t<A>& s, Args&&... args) {
    auto r = Chain_ref::ref<const R>::make(std::forward<Args>(args)...);
    return (*r)(s);
}

// A present output gives `Cons`, an absent one `Delayed` of the rest.
template <typename B>
t<B> kept_or_passed(std::optional<B> y, thunk<B> rest) {
    if (y.has_value()) {
        return t<B>(Cons<B>{std::move(*y), std::move(rest)});
    }
    return t<B>(Delayed<B>{std::move(rest)});
}

// A transformation by a caller's function `f` alone: its `Cons` case is
// `Step::on_cons<B>(f, x, rest)`, where `rest()` makes the new tail.
template <typename B, typename A, typename F, typename Step>
class fn_rule final : public node_rule<B, A> {
public:
    explicit fn_rule(F f) : f_(std::move(f)) {}

private:
    t<B> on_cons(const A& x, const thunk<A>& tail) const override {
        return Step::template on_cons<B>(f_, x, [&] { return this->then(tail); });
    }
    mutable F f_;
};

struct map_step {
    template <typename B, typename F, typename A, typename Rest>
    static t<B> on_cons(F& f, const A& x, Rest rest) {
        B y = f(x);
        return t<B>(Cons<B>{std::move(y), rest()});
    }
};
struct filter_map_step {
    template <typename B, typename F, typename A, typename Rest>
    static t<B> on_cons(F& f, const A& x, Rest rest) {
        std::optional<B> y = f(x);
        return kept_or_passed<B>(std::move(y), rest());
    }
};
struct filter_map_partial_step {
    template <typename B, typename F, typename A, typename Rest>
    static t<B> on_cons(F& f, const A& x, Rest rest) {
        stop_or_continue<B> r = f(x);
        if (std::holds_alternative<Stop>(r)) {
            return empty<B>();
        }
        return kept_or_passed<B>(std::move(std::get<Continue<B>>(r).value), rest());
    }
};
struct concat_map_step {
    template <typename B, typename F, typename A, typename Rest>
    static t<B> on_cons(F& f, const A& x, Rest rest) {
        std::vector<B> l = f(x);
        return prepend_list(std::move(l), rest());
    }
};

// The state reached so far; every state shares the one function.
template <typename B, typename A, typename S, typename F>
class filter_fold_map_rule final : public node_rule<B, A> {
public:
    filter_fold_map_rule(std::shared_ptr<F> f, S state)
        : f_(std::move(f)), state_(std::move(state)) {}

private:
    t<B> on_cons(const A& x, const thunk<A>& tail) const override {
        auto [next_state, y] = (*f_)(state_, x);
        auto next = Chain_ref::ref<const filter_fold_map_rule>::make(f_, std::move(next_state));
        return kept_or_passed<B>(std::move(y), next->then(tail));
    }
    std::shared_ptr<F> f_;
    S state_;
};

// `zip_full` with one side fixed, applied to the other side's node.
template <typename A, typename B>
using zipped = std::pair<std::optional<A>, std::optional<B>>;
template <typename A, typename B>
class zip_with_right final : public rule<zipped<A, B>, A> {
public:
    explicit zip_with_right(t<B> b) : b_(std::move(b)) {}
    t<zipped<A, B>> operator()(const t<A>& a) const override { return zip_full(a, b_); }

private:
    t<B> b_;
};
template <typename A, typename B>
class zip_with_left final : public rule<zipped<A, B>, B> {
public:
    explicit zip_with_left(t<A> a) : a_(std::move(a)) {}
    t<zipped<A, B>> operator()(const t<B>& b) const override { return zip_full(a_, b); }

private:
    t<A> a_;
};

// The rest of a shared list from index i, then what `after` produces. Indices rather than a
// chain of nodes, so a long list never makes a deep chain of handles. The last element's tail
// is `after` itself, so a function that a transformation made stays a link of its chain.
template <typename A>
struct Rest_of_list {
    std::shared_ptr<const std::vector<A>> list;
    size_t i;
    thunk<A> after;
    t<A> operator()() const {
        if (i == list->size()) {
            return after();
        }
        thunk<A> rest = i + 1 == list->size() ? after : Rest_of_list{list, i + 1, after};
        return t<A>(Cons<A>{(*list)[i], std::move(rest)});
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

// `concat`'s reading step, one per traversal: reads the inner iterator, moving to the next inner
// sequence as each ends. A producer it meets is called by the calling loop (`call`), not from
// inside this step, so concatenations nested in one another read in constant stack.
template <typename A>
class concat_reading final : public thunk_object<A> {
public:
    concat_reading(std::shared_ptr<Iterator::t<A>> inner, Iterator::t<t<A>> outer)
        : inner_(std::move(inner)), outer_(std::move(outer)) {}
    thunk_base::step start() const override { return advance(); }
    thunk_base::step resume(any_seq produced) const override {
        if (on_outer_) {
            outer_.fields().rest = access::recover<t<A>>(std::move(produced));
        } else {
            inner_->fields().rest = access::recover<A>(std::move(produced));
        }
        return advance();
    }
    // As a reading step does when its producer fails.
    void abandon() const override {
        if (on_outer_) {
            Iterator::close(outer_);
        } else {
            Iterator::close(*inner_);
        }
    }

private:
    thunk_base::step advance() const {
        for (;;) {
            const thunk_base* producer = nullptr;
            if (!on_outer_) {
                if (!reach(*inner_, producer)) {
                    return {{}, producer};
                }
                if (std::optional<A> x = take(*inner_)) {
                    auto self = Chain_ref::ref<const thunk_object<A>>::share(this);
                    return {access::erase(t<A>(Cons<A>{std::move(*x), access::make_thunk(self)}))};
                }
                Iterator::close(*inner_);
                on_outer_ = true;
            } else {
                if (!reach(outer_, producer)) {
                    return {{}, producer};
                }
                std::optional<t<A>> s = take(outer_);
                if (!s.has_value()) {
                    return {access::erase(empty<A>())};
                }
                *inner_ = Iterator::create(std::move(*s));
                on_outer_ = false;
            }
        }
    }
    // Moves `it` to its next element or its end, or answers false with the shared producer to
    // call first in `producer`; a producer kept in place is called here.
    template <typename X>
    static bool reach(const Iterator::t<X>& it, const thunk_base*& producer) {
        while (const Delayed<X>* d = pass_protected(it)) {
            producer = access::shared(d->f);
            if (producer != nullptr) {
                return false;
            }
            // Held for the call, which may close the iterator (through a finaliser).
            const t<X> producing = it.fields().rest;
            it.fields().rest = produce(it, d->f);
        }
        return true;
    }
    // At an element: takes it, as `Iterator::get` does; at the end: none, the iterator closed.
    template <typename X>
    static std::optional<X> take(const Iterator::t<X>& it) {
        auto& rest = it.fields().rest;
        const auto* c = std::get_if<Cons<X>>(&rest.view());
        if (c == nullptr) {
            Iterator::close(it);
            return std::nullopt;
        }
        X x = c->x;
        thunk<X> tail = c->tail;
        rest = t<X>(Delayed<X>{std::move(tail)});
        return x;
    }

    std::shared_ptr<Iterator::t<A>> inner_;
    Iterator::t<t<A>> outer_;
    // Whether the producer called, or the iterator read next, is the outer one's.
    mutable bool on_outer_ = false;
};

}  // namespace detail

// ---- sequences and functions ----

template <typename A>
t<A>::t(node n) : node_(detail::Chain_ref::ref<const detail::node_object<A>>::make(std::move(n))) {}

template <typename A>
const typename t<A>::node& t<A>::view() const noexcept {
    return node_->n;
}

template <typename A>
t<A> thunk<A>::operator()() const {
    if (call_in_place_ != nullptr) {
        return call_in_place_(in_place_);
    }
    return detail::access::recover<A>(detail::call(*f_));
}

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
        return t<A>(Delayed<A>{std::move(f)});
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
    return t<A>(Delayed<A>{detail::Rest_of_list<A>{
        std::make_shared<const std::vector<A>>(std::move(l)), 0, [] { return empty<A>(); }}});
}

template <typename F>
auto init(F f) -> t<typename std::invoke_result_t<F&, int64_t>::value_type> {
    using A = typename std::invoke_result_t<F&, int64_t>::value_type;
    return t<A>(Delayed<A>{detail::Init_from<F>{std::move(f), 0}});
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
    return detail::transform<detail::fn_rule<B, A, F, detail::map_step>>(s, std::move(f));
}

template <typename A, typename F>
auto filter_map(const t<A>& s, F f) -> t<typename std::invoke_result_t<F&, const A&>::value_type> {
    using B = typename std::invoke_result_t<F&, const A&>::value_type;
    return detail::transform<detail::fn_rule<B, A, F, detail::filter_map_step>>(s, std::move(f));
}

template <typename A, typename F>
t<A> filter(const t<A>& s, F f) {
    return filter_map(s, [f = std::move(f)](const A& x) mutable {
        return f(x) ? std::optional<A>(x) : std::nullopt;
    });
}

template <typename A, typename S, typename F>
auto filter_fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type::value_type> {
    using B = typename std::invoke_result_t<F&, const S&, const A&>::second_type::value_type;
    return detail::transform<detail::filter_fold_map_rule<B, A, S, F>>(
        s, std::make_shared<F>(std::move(f)), std::move(init));
}

template <typename A, typename S, typename F>
auto fold_map(const t<A>& s, S init, F f)
    -> t<typename std::invoke_result_t<F&, const S&, const A&>::second_type> {
    using B = typename std::invoke_result_t<F&, const S&, const A&>::second_type;
    return filter_fold_map(
        s, std::move(init), [f = std::move(f)](const S& state, const A& x) mutable {
            auto [next_state, y] = f(state, x);
            return std::pair<S, std::optional<B>>(std::move(next_state), std::move(y));
        });
}

template <typename A, typename F>
auto filter_map_partial(const t<A>& s, F f)
    -> t<typename detail::continue_value<std::invoke_result_t<F&, const A&>>::type> {
    using B = typename detail::continue_value<std::invoke_result_t<F&, const A&>>::type;
    return detail::transform<detail::fn_rule<B, A, F, detail::filter_map_partial_step>>(
        s, std::move(f));
}

template <typename A, typename B>
t<std::pair<std::optional<A>, std::optional<B>>> zip_full(const t<A>& a, const t<B>& b) {
    using P = detail::zipped<A, B>;
    const auto& va = a.view();
    const auto& vb = b.view();
    auto with_b = [&b] {
        return detail::rule_ref<P, A>::template make<detail::zip_with_right<A, B>>(b);
    };
    auto with_a = [&a] {
        return detail::rule_ref<P, B>::template make<detail::zip_with_left<A, B>>(a);
    };
    if (const auto* d = std::get_if<Delayed<A>>(&va)) {
        return t<P>(Delayed<P>{detail::then(d->f, with_b())});
    }
    if (const auto* p = std::get_if<Protected<A>>(&va)) {
        return t<P>(Protected<P>{p->finally, detail::delayed_on(p->rest, with_b())});
    }
    if (const auto* d = std::get_if<Delayed<B>>(&vb)) {
        return t<P>(Delayed<P>{detail::then(d->f, with_a())});
    }
    if (const auto* p = std::get_if<Protected<B>>(&vb)) {
        return t<P>(Protected<P>{p->finally, detail::delayed_on(p->rest, with_a())});
    }
    const auto* ca = std::get_if<Cons<A>>(&va);
    const auto* cb = std::get_if<Cons<B>>(&vb);
    if (ca == nullptr && cb == nullptr) {
        return empty<P>();
    }
    if (ca == nullptr) {
        return t<P>(Cons<P>{P(std::nullopt, cb->x), detail::then(cb->tail, with_a())});
    }
    if (cb == nullptr) {
        return t<P>(Cons<P>{P(ca->x, std::nullopt), detail::then(ca->tail, with_b())});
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
    return detail::transform<detail::fn_rule<B, A, F, detail::concat_map_step>>(s, std::move(f));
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
const Delayed<A>* pass_protected(const Iterator::t<A>& it) {
    auto& st = it.fields();
    for (;;) {
        const auto& v = st.rest.view();
        if (const auto* p = std::get_if<Protected<A>>(&v)) {
            st.finallys.push_back(p->finally);
            Lazy_sequence::t<A> rest = p->rest;
            st.rest = std::move(rest);
        } else {
            return std::get_if<Delayed<A>>(&v);
        }
    }
}

template <typename A>
Lazy_sequence::t<A> produce(const Iterator::t<A>& it, const thunk<A>& f) {
    try {
        return f();
    } catch (...) {
        // The producer's failure goes on once the iterator is closed.
        std::exception_ptr e = std::current_exception();
        Iterator::close(it);
        std::rethrow_exception(e);
    }
}

template <typename A>
std::pair<std::optional<A>, thunk<A>> next(const Iterator::t<A>& caller) {
    // Held for the reading: a producer may drop the caller's handle.
    const Iterator::t<A> it = caller;
    auto& st = it.fields();
    while (const Delayed<A>* d = pass_protected(it)) {
        // The node is held for the call: a producer may close its own iterator, which drops it.
        const Lazy_sequence::t<A> producing = st.rest;
        st.rest = produce(it, d->f);
    }
    if (const auto* c = std::get_if<Cons<A>>(&st.rest.view())) {
        return {c->x, c->tail};
    }
    Iterator::close(it);
    return {std::nullopt, thunk<A>([] { return empty<A>(); })};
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
std::optional<A> get(const t<A>& caller) {
    const t<A> it = caller;
    auto [x, tail] = detail::next(it);
    it.fields().rest = Lazy_sequence::t<A>(Delayed<A>{std::move(tail)});
    return std::move(x);
}

template <typename A>
A get_exn(const t<A>& it) {
    return plinth::Option::value_exn(get(it));
}

template <typename A, typename F>
void iter(const t<A>& caller, F&& f) {
    // Held for the walk: `f` may drop or rebind the caller's handle.
    const t<A> it = caller;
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
    return t<A>(Delayed<A>{[seqs]() -> t<A> {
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
        auto reading = detail::Chain_ref::ref<const detail::thunk_object<A>>::template make<
            detail::concat_reading<A>>(inner, outer);
        return t<A>(Protected<A>{std::move(close_both),
                                 t<A>(Delayed<A>{detail::access::make_thunk(std::move(reading))})});
    }});
}

template <typename A>
t<A> concat_seq_list(std::vector<t<A>> seqs) {
    return concat(of_list(std::move(seqs)));
}

}  // namespace plinth_extended::Lazy_sequence
