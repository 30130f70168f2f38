#pragma once

// Boolean expressions over base values of any type, always in normal form: `True` and `False`
// occur only as the whole expression. Nodes are built only by the constructors of `T`, which
// simplify constants away; everything else builds through them. `t<B>` is a handle to an
// immutable shared node: copies share it, sub-trees are shared between expressions.
//
// Conjunctions and disjunctions nest one level per operand, and trees come from outside
// through the readers, so no operation here recurses on the depth of a tree: each walks with
// an explicit stack, destruction included.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/lists/container.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Blang {

// The node kinds, numbered as in the binary form and ordered as by `compare`.
enum class kind : uint8_t { True, False, And, Or, Not, If, Base };

template <typename B>
class t;

namespace T::detail {
struct access;
}  // namespace T::detail

namespace detail {
template <typename B>
struct node;
template <typename B>
void destroy(node<B>* n) noexcept;
}  // namespace detail

template <typename B>
class t {
public:
    using value_type = B;

    t(const t& o) noexcept : n_(o.n_) { n_->refs.fetch_add(1, std::memory_order_relaxed); }
    t(t&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
    t& operator=(const t& o) noexcept {
        t copy(o);
        std::swap(n_, copy.n_);
        return *this;
    }
    t& operator=(t&& o) noexcept {
        t moved(std::move(o));
        std::swap(n_, moved.n_);
        return *this;
    }
    ~t() {
        if (n_ != nullptr && n_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            detail::destroy(n_);
        }
    }

    Blang::kind kind() const noexcept { return n_->k; }
    // `And` and `Or`: the operands.
    const t& left() const noexcept { return n_->sub[0]; }
    const t& right() const noexcept { return n_->sub[1]; }
    // `Not`: the negated expression.
    const t& operand() const noexcept { return n_->sub[0]; }
    // `If`: condition, then-branch and else-branch.
    const t& cond() const noexcept { return n_->sub[0]; }
    const t& then_() const noexcept { return n_->sub[1]; }
    const t& else_() const noexcept { return n_->sub[2]; }
    // `Base`: the base value.
    const B& value() const noexcept { return *n_->value; }
    // The sub-expression `i` in field order (0 to 2).
    const t& sub(int i) const noexcept { return n_->sub[i]; }
    // Whether both handles share the node.
    bool same_node(const t& o) const noexcept { return n_ == o.n_; }

private:
    friend struct T::detail::access;
    friend struct detail::node<B>;
    friend void detail::destroy<B>(detail::node<B>* n) noexcept;
    explicit t(detail::node<B>* n) noexcept : n_(n) {}
    detail::node<B>* n_;
};

namespace detail {
template <typename B>
struct node {
    std::atomic<int64_t> refs{1};
    kind k = kind::True;
    // Only the first arity entries are set; the others stay empty handles.
    t<B> sub[3] = {t<B>(nullptr), t<B>(nullptr), t<B>(nullptr)};
    std::optional<B> value;
};

template <typename B>
void destroy(node<B>* n) noexcept {
    std::vector<node<B>*> todo{n};
    while (!todo.empty()) {
        node<B>* x = todo.back();
        todo.pop_back();
        for (t<B>& s : x->sub) {
            node<B>* c = std::exchange(s.n_, nullptr);
            if (c != nullptr && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                todo.push_back(c);
            }
        }
        delete x;
    }
}

// The number of sub-expressions of a node of kind `k`.
constexpr int arity(kind k) {
    switch (k) {
    case kind::And:
    case kind::Or:
        return 2;
    case kind::Not:
        return 1;
    case kind::If:
        return 3;
    default:
        return 0;
    }
}
}  // namespace detail

// The only place where nodes are made. Every constructor takes expressions in normal form and
// returns one; the binary reader (blang_bin.hpp) alone builds nodes as it reads them. Callers
// see only the type: `Blang` offers the constructors they may use.
namespace T {

template <typename B>
using t = Blang::t<B>;

namespace detail {
struct access {
    template <typename B>
    static t<B> make(kind k, std::initializer_list<t<B>> subs, std::optional<B> value = {}) {
        auto* n = new Blang::detail::node<B>;
        n->k = k;
        int i = 0;
        for (const t<B>& s : subs) {
            n->sub[i++] = s;
        }
        n->value = std::move(value);
        return t<B>(n);
    }
};

template <typename B>
t<B> true_() {
    static const t<B> v = access::make<B>(kind::True, {});
    return v;
}
template <typename B>
t<B> false_() {
    static const t<B> v = access::make<B>(kind::False, {});
    return v;
}
template <typename B>
t<B> base(B v) {
    return access::make<B>(kind::Base, {}, std::move(v));
}
template <typename B>
t<B> not_(const t<B>& a) {
    switch (a.kind()) {
    case kind::True:
        return false_<B>();
    case kind::False:
        return true_<B>();
    default:
        return access::make<B>(kind::Not, {a});
    }
}
template <typename B>
t<B> andalso(const t<B>& a, const t<B>& b) {
    if (a.kind() == kind::False || b.kind() == kind::False) {
        return false_<B>();
    }
    if (b.kind() == kind::True) {
        return a;
    }
    if (a.kind() == kind::True) {
        return b;
    }
    return access::make<B>(kind::And, {a, b});
}
template <typename B>
t<B> orelse(const t<B>& a, const t<B>& b) {
    if (a.kind() == kind::True || b.kind() == kind::True) {
        return true_<B>();
    }
    if (b.kind() == kind::False) {
        return a;
    }
    if (a.kind() == kind::False) {
        return b;
    }
    return access::make<B>(kind::Or, {a, b});
}
template <typename B>
t<B> if_(const t<B>& a, const t<B>& b, const t<B>& c) {
    if (a.kind() == kind::True) {
        return b;
    }
    if (a.kind() == kind::False) {
        return c;
    }
    // `a` is no constant here, so its negation is the plain node.
    if (b.kind() == kind::True) {
        return orelse(a, c);
    }
    if (c.kind() == kind::True) {
        return orelse(access::make<B>(kind::Not, {a}), b);
    }
    if (c.kind() == kind::False) {
        return andalso(a, b);
    }
    if (b.kind() == kind::False) {
        return andalso(access::make<B>(kind::Not, {a}), c);
    }
    return access::make<B>(kind::If, {a, b, c});
}
}  // namespace detail

}  // namespace T

namespace detail {
// The immediate sub-expressions in field order.
template <typename B>
std::vector<t<B>> subterms(const t<B>& x) {
    std::vector<t<B>> r;
    for (int i = 0; i < arity(x.kind()); ++i) {
        r.push_back(x.sub(i));
    }
    return r;
}

// Raises `Assert_failure` when `True` or `False` occurs anywhere in `x`, the root included.
template <typename B>
void contains_no_constants(const t<B>& x) {
    std::vector<const t<B>*> todo{&x};
    while (!todo.empty()) {
        const t<B>* y = todo.back();
        todo.pop_back();
        if (y->kind() == kind::True || y->kind() == kind::False) {
            throw parenlib::Assert_failure("blang", __LINE__, 0);
        }
        for (int i = 0; i < arity(y->kind()); ++i) {
            todo.push_back(&y->sub(i));
        }
    }
}
}  // namespace detail

namespace T::detail {
// The normal form: no constant below the root.
template <typename B>
void invariant(const t<B>& x) {
    for (int i = 0; i < Blang::detail::arity(x.kind()); ++i) {
        Blang::detail::contains_no_constants(x.sub(i));
    }
}

// Orders by the root's kind, then by the fields from left to right, base values by
// `compare_base`. The same node compares equal without a look inside.
template <typename B, typename Cmp>
int compare(Cmp&& compare_base, const t<B>& a, const t<B>& b) {
    const t<B> held_a = a;
    const t<B> held_b = b;
    std::vector<std::pair<const t<B>*, const t<B>*>> todo{{&held_a, &held_b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->same_node(*y)) {
            continue;
        }
        if (x->kind() != y->kind()) {
            return x->kind() < y->kind() ? -1 : 1;
        }
        if (x->kind() == kind::Base) {
            const int c = std::invoke(compare_base, x->value(), y->value());
            if (c != 0) {
                return c;
            }
            continue;
        }
        for (int i = Blang::detail::arity(x->kind()); i > 0; --i) {
            todo.push_back({&x->sub(i - 1), &y->sub(i - 1)});
        }
    }
    return 0;
}
}  // namespace T::detail

using T::detail::base;
using T::detail::compare;
using T::detail::false_;
using T::detail::if_;
using T::detail::invariant;
using T::detail::not_;
using T::detail::true_;

template <typename B>
t<B> constant(bool b) {
    return b ? true_<B>() : false_<B>();
}

// The left fold of `andalso` from `true_`, stopping at the first `false_`.
template <typename B>
t<B> and_(const std::vector<t<B>>& xs) {
    t<B> acc = true_<B>();
    for (const t<B>& x : xs) {
        if (x.kind() == kind::False) {
            return x;
        }
        acc = T::detail::andalso(acc, x);
    }
    return acc;
}
// The left fold of `orelse` from `false_`, stopping at the first `true_`.
template <typename B>
t<B> or_(const std::vector<t<B>>& xs) {
    t<B> acc = false_<B>();
    for (const t<B>& x : xs) {
        if (x.kind() == kind::True) {
            return x;
        }
        acc = T::detail::orelse(acc, x);
    }
    return acc;
}

template <typename B>
std::optional<bool> constant_value(const t<B>& x) {
    switch (x.kind()) {
    case kind::True:
        return true;
    case kind::False:
        return false;
    default:
        return std::nullopt;
    }
}

namespace detail {
// The operands reached from `x` through nodes of kind `k` only, left to right, `dropped`
// left out.
template <typename B>
std::vector<t<B>> gather(const t<B>& x, kind k, kind dropped) {
    std::vector<t<B>> r;
    std::vector<const t<B>*> todo{&x};
    while (!todo.empty()) {
        const t<B>* y = todo.back();
        todo.pop_back();
        if (y->kind() == dropped) {
            continue;
        }
        if (y->kind() == k) {
            todo.push_back(&y->right());
            todo.push_back(&y->left());
        } else {
            r.push_back(*y);
        }
    }
    return r;
}
}  // namespace detail

template <typename B>
std::vector<t<B>> gather_conjuncts(const t<B>& x) {
    return detail::gather(x, kind::And, kind::True);
}
template <typename B>
std::vector<t<B>> gather_disjuncts(const t<B>& x) {
    return detail::gather(x, kind::Or, kind::False);
}

// ---- evaluation and substitution ----

// The walks that call back hold the expression they were given for the whole walk, so the
// function may drop or rebind the caller's, the very one `x` may refer to.

// The leaves' values from left to right, `acc = f(acc, v)`.
template <typename B, typename Acc, typename F>
Acc fold(const t<B>& x, Acc init, F&& f) {
    const t<B> held = x;
    std::vector<const t<B>*> todo{&held};
    while (!todo.empty()) {
        const t<B>* y = todo.back();
        todo.pop_back();
        if (y->kind() == kind::Base) {
            init = std::invoke(f, std::move(init), y->value());
            continue;
        }
        for (int i = detail::arity(y->kind()); i > 0; --i) {
            todo.push_back(&y->sub(i - 1));
        }
    }
    return init;
}

template <typename B>
std::vector<B> values(const t<B>& x) {
    return fold(x, std::vector<B>{}, [](std::vector<B> acc, const B& v) {
        acc.push_back(v);
        return acc;
    });
}

// The truth of `x` with `f` deciding each leaf; `f` sees only the leaves that the
// short-circuit order reaches, left operands first.
template <typename B, typename F>
bool eval(const t<B>& x, F&& f) {
    // The nodes whose left operand or condition is being evaluated, and the negations above it.
    const t<B> held = x;
    std::vector<const t<B>*> pending;
    const t<B>* cur = &held;
    while (true) {
        bool r = false;
        while (true) {
            const kind k = cur->kind();
            if (k == kind::True || k == kind::False) {
                r = k == kind::True;
                break;
            }
            if (k == kind::Base) {
                r = std::invoke(f, cur->value());
                break;
            }
            pending.push_back(cur);
            cur = &cur->sub(0);
        }
        cur = nullptr;
        while (cur == nullptr) {
            if (pending.empty()) {
                return r;
            }
            const t<B>* p = pending.back();
            pending.pop_back();
            switch (p->kind()) {
            case kind::Not:
                r = !r;
                break;
            case kind::And:
                if (r) {
                    cur = &p->right();
                }
                break;
            case kind::Or:
                if (!r) {
                    cur = &p->right();
                }
                break;
            default:
                cur = r ? &p->then_() : &p->else_();
                break;
            }
        }
    }
}

// `x` with every leaf replaced by `f` of its value, rebuilt through the simplifying
// constructors from the leaves up; `f` is called for every leaf, left to right.
template <typename B, typename F>
auto bind(const t<B>& x, F&& f) -> std::decay_t<std::invoke_result_t<F&, const B&>> {
    using R = std::decay_t<std::invoke_result_t<F&, const B&>>;
    using C = typename R::value_type;
    // A node to visit, or (built = true) a node whose rebuilt operands are the last results.
    struct task {
        const t<B>* node;
        bool built;
    };
    const t<B> held = x;
    std::vector<task> todo{{&held, false}};
    std::vector<R> done;
    while (!todo.empty()) {
        const task w = todo.back();
        todo.pop_back();
        const kind k = w.node->kind();
        if (!w.built) {
            if (k == kind::True || k == kind::False) {
                done.push_back(constant<C>(k == kind::True));
            } else if (k == kind::Base) {
                done.push_back(std::invoke(f, w.node->value()));
            } else {
                todo.push_back({w.node, true});
                for (int i = detail::arity(k); i > 0; --i) {
                    todo.push_back({&w.node->sub(i - 1), false});
                }
            }
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(detail::arity(k));
        R* a = done.data() + done.size() - n;
        R r = k == kind::And   ? T::detail::andalso(a[0], a[1])
              : k == kind::Or  ? T::detail::orelse(a[0], a[1])
              : k == kind::Not ? T::detail::not_(a[0])
                               : T::detail::if_(a[0], a[1], a[2]);
        done.erase(done.end() - static_cast<std::ptrdiff_t>(n), done.end());
        done.push_back(std::move(r));
    }
    return std::move(done.back());
}

// The answer of `specialize`'s function for one base value.
struct Known {
    bool value;
};
struct Unknown {};
using known = std::variant<Known, Unknown>;

// `x` with each leaf that `f` decides (`Known`) replaced by its constant, simplified.
template <typename B, typename F>
t<B> specialize(const t<B>& x, F&& f) {
    return bind(x, [&f](const B& v) {
        const known k = std::invoke(f, v);
        const Known* b = std::get_if<Known>(&k);
        return b != nullptr ? constant<B>(b->value) : base(v);
    });
}

// ---- container and monad operations over the leaves ----

namespace detail {
template <typename B>
struct container_desc {
    using t = Blang::t<B>;
    using elt = B;
    template <typename Acc, typename F>
    static Acc fold(const t& x, Acc init, F&& f) {
        return Blang::fold(x, std::move(init), std::forward<F>(f));
    }
};
template <typename B>
using container = Container::Make<container_desc<B>>;

struct monad_basis {
    template <typename A, typename F>
    static auto bind(const t<A>& x, F&& f) {
        return Blang::bind(x, std::forward<F>(f));
    }
    template <typename A>
    static t<A> return_(A v) {
        return base(std::move(v));
    }
};
template <typename A>
using leaf = t<A>;
using monad = Monad::Make<leaf, monad_basis>;
}  // namespace detail

template <typename B>
int64_t length(const t<B>& x) {
    return detail::container<B>::length(x);
}
template <typename B>
bool is_empty(const t<B>& x) {
    return detail::container<B>::is_empty(x);
}
template <typename B, typename F>
void iter(const t<B>& x, F&& f) {
    detail::container<B>::iter(x, std::forward<F>(f));
}
template <typename B, typename F>
int64_t count(const t<B>& x, F&& f) {
    return detail::container<B>::count(x, std::forward<F>(f));
}
template <typename B>
bool mem(const t<B>& x, const B& v) {
    return detail::container<B>::mem(x, v);
}
template <typename B, typename Eq>
bool mem(const t<B>& x, const B& v, Eq&& equal) {
    return detail::container<B>::mem(x, v, std::forward<Eq>(equal));
}
template <typename B, typename F>
bool exists(const t<B>& x, F&& f) {
    return detail::container<B>::exists(x, std::forward<F>(f));
}
template <typename B, typename F>
bool for_all(const t<B>& x, F&& f) {
    return detail::container<B>::for_all(x, std::forward<F>(f));
}
template <typename B, typename F>
std::optional<B> find(const t<B>& x, F&& f) {
    return detail::container<B>::find(x, std::forward<F>(f));
}
template <typename B, typename F>
auto find_map(const t<B>& x, F&& f) {
    return detail::container<B>::find_map(x, std::forward<F>(f));
}
template <typename B>
std::vector<B> to_list(const t<B>& x) {
    return detail::container<B>::to_list(x);
}
template <typename B>
std::vector<B> to_array(const t<B>& x) {
    return detail::container<B>::to_array(x);
}

template <typename B>
t<std::decay_t<B>> return_(B&& v) {
    return base(std::forward<B>(v));
}
// Each base value v replaced by `f(v)`.
template <typename B, typename F>
auto map(const t<B>& x, F&& f) {
    return detail::monad::map(x, std::forward<F>(f));
}
// Each leaf replaced by the expression it holds.
template <typename B>
t<B> join(const t<t<B>>& x) {
    return detail::monad::join(x);
}
template <typename B>
t<std::monostate> ignore(const t<B>& x) {
    return detail::monad::ignore(x);
}
template <typename B>
t<std::vector<B>> all(const std::vector<t<B>>& xs) {
    return detail::monad::all(xs);
}
inline t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& xs) {
    return detail::monad::all_ignore(xs);
}
// `x >>= f` is `bind(x, f)`, `x | f` is `map(x, f)`.
namespace Monad_infix {
template <typename B, typename F>
auto operator>>=(const t<B>& x, F&& f) {
    return Blang::bind(x, std::forward<F>(f));
}
template <typename B, typename F>
auto operator|(const t<B>& x, F&& f) {
    return Blang::map(x, std::forward<F>(f));
}
}  // namespace Monad_infix

// ---- S-expression form ----

namespace detail {
// Whether `text` is `word` (lower case) in any mix of ASCII letter case.
bool is_keyword(std::string_view text, std::string_view word) noexcept;
enum class connective { none, and_, or_, not_, if_ };
// The connective a list headed by the atom `head` spells, if any.
connective connective_of(std::string_view head) noexcept;
// Raises the arity failure of a "not" (`expected` 1) or "if" (3) list.
[[noreturn]] void arity_error(std::string_view name, int expected, std::size_t found,
                              const parenlib::Sexp::t& s);
}  // namespace detail

// Constants as the atoms true and false; chains of `And` (`Or`) as one list of "and" ("or") and
// the operands that `gather_conjuncts` (`gather_disjuncts`) gives; a leaf as `sexp_of_base`
// gives its value.
template <typename B, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_base, const t<B>& x) {
    using parenlib::Sexp::atom;
    // A node to write, or a list of `head` and the last `count` forms written.
    struct task {
        const t<B>* node;
        std::string_view head;
        std::size_t count;
    };
    const t<B> held = x;
    std::deque<t<B>> gathered;  // keeps gathered operands alive, in place, while tasks wait
    std::vector<task> todo{{&held, {}, 0}};
    std::vector<parenlib::Sexp::t> done;
    auto push_operands = [&](std::string_view head, std::vector<t<B>> ops) {
        todo.push_back({nullptr, head, ops.size()});
        const std::size_t first = gathered.size();
        for (t<B>& o : ops) {
            gathered.push_back(std::move(o));
        }
        for (std::size_t i = gathered.size(); i > first; --i) {
            todo.push_back({&gathered[i - 1], {}, 0});
        }
    };
    while (!todo.empty()) {
        const task w = todo.back();
        todo.pop_back();
        if (w.node == nullptr) {
            std::vector<parenlib::Sexp::t> items;
            items.reserve(w.count + 1);
            items.push_back(atom(w.head));
            for (std::size_t i = done.size() - w.count; i < done.size(); ++i) {
                items.push_back(std::move(done[i]));
            }
            done.resize(done.size() - w.count);
            done.push_back(parenlib::Sexp::list(std::move(items)));
            continue;
        }
        const t<B>& y = *w.node;
        switch (y.kind()) {
        case kind::True:
            done.push_back(atom("true"));
            break;
        case kind::False:
            done.push_back(atom("false"));
            break;
        case kind::Base:
            done.push_back(std::invoke(sexp_of_base, y.value()));
            break;
        case kind::And:
            push_operands("and", gather_conjuncts(y));
            break;
        case kind::Or:
            push_operands("or", gather_disjuncts(y));
            break;
        case kind::Not:
            push_operands("not", {y.operand()});
            break;
        case kind::If:
            push_operands("if", {y.cond(), y.then_(), y.else_()});
            break;
        }
    }
    return std::move(done.back());
}

// Reads the form `sexp_of_t` writes, through the simplifying constructors, so the result is in
// normal form: keywords in any letter case, constants folded, operands nested to the left. An
// atom or list that is no constant or connective goes whole to `base_of_sexp`.
template <typename F>
auto t_of_sexp(F&& base_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>> {
    using B = std::decay_t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>;
    using detail::connective;
    // A form to read, or (node == nullptr) a connective over the last `count` expressions read.
    struct task {
        const parenlib::Sexp::t* node;
        connective c;
        std::size_t count;
    };
    // Held: `base_of_sexp` may drop or rebind the caller's S-expression.
    const parenlib::Sexp::t held = s;
    std::vector<task> todo{{&held, connective::none, 0}};
    std::vector<t<B>> done;
    while (!todo.empty()) {
        const task w = todo.back();
        todo.pop_back();
        if (w.node == nullptr) {
            t<B>* a = done.data() + done.size() - w.count;
            t<B> r = w.c == connective::not_   ? not_(a[0])
                     : w.c == connective::if_  ? if_(a[0], a[1], a[2])
                     : w.c == connective::and_ ? and_(std::vector<t<B>>(a, a + w.count))
                                               : or_(std::vector<t<B>>(a, a + w.count));
            done.erase(done.end() - static_cast<std::ptrdiff_t>(w.count), done.end());
            done.push_back(std::move(r));
            continue;
        }
        const parenlib::Sexp::t& x = *w.node;
        if (x.is_atom()) {
            if (detail::is_keyword(x.text(), "true")) {
                done.push_back(true_<B>());
            } else if (detail::is_keyword(x.text(), "false")) {
                done.push_back(false_<B>());
            } else {
                done.push_back(base(std::invoke(base_of_sexp, x)));
            }
            continue;
        }
        const auto& items = x.items();
        const connective c = items.size() == 0 || !items[0].is_atom()
                                 ? connective::none
                                 : detail::connective_of(items[0].text());
        if (c == connective::none) {
            done.push_back(base(std::invoke(base_of_sexp, x)));
            continue;
        }
        const std::size_t n = items.size() - 1;
        if (c == connective::not_ && n != 1) {
            detail::arity_error("not", 1, n, x);
        }
        if (c == connective::if_ && n != 3) {
            detail::arity_error("if", 3, n, x);
        }
        todo.push_back({nullptr, c, n});
        for (std::size_t i = items.size(); i > 1; --i) {
            todo.push_back({&items[i - 1], connective::none, 0});
        }
    }
    return std::move(done.back());
}

}  // namespace plinth::Blang
