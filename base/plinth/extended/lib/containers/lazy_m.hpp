#pragma once

// Lazy values: a handle to one shared cell that is pending (holding its computation), running,
// ready (holding the value) or raised (holding the exception). The first `force` releases the
// computation and then runs it; its outcome, value or exception, is kept, and every later
// force returns the value or raises the very same exception. A force while the computation
// runs raises `Undefined`. No locks: force a value from one thread at a time.
//
// The monad operations evaluate nothing; `bind` makes a pending cell that forces its argument,
// applies the function, and forces the lazy value the function returned. A force walks such
// chains with a loop and a stack of the cells waiting, so a value built by a million `bind`s or
// `map`s is forced, and dropped, in constant stack; only a function given to `of_fun` that
// forces other values itself nests one force in another.

#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/containers/detail/chain_ref.hpp"
#include "base/plinth/extended/lib/core/monad_functions.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Lazy_m {

// Printed "Lazy_m.Undefined"; a handler of the platform's `Lazy::Undefined` catches it too.
class Undefined : public parenlib::Lazy::Undefined {};

namespace detail {
namespace Chain_ref = plinth_extended::detail::Chain_ref;
void register_exceptions();
template <typename A>
class cell;
struct access;
}  // namespace detail

// Made and read by the module's operations only; copies share the cell.
template <typename A>
class t {
    explicit t(detail::Chain_ref::ref<detail::cell<A>> cell) noexcept : cell_(std::move(cell)) {}
    friend struct detail::access;
    detail::Chain_ref::ref<detail::cell<A>> cell_;
};

// A ready cell holding the value.
template <typename A>
t<std::decay_t<A>> of_val(A&& x);
// A pending cell holding `f`; nothing is called.
template <typename F>
auto of_fun(F f) -> t<std::decay_t<std::invoke_result_t<F&>>>;
// The value, computing it on the first force. The reference lives as long as the cell.
template <typename A>
const A& force(const t<A>& x);
// Whether the cell holds a value; evaluates nothing.
template <typename A>
bool is_val(const t<A>& x) noexcept;

template <typename A>
auto return_(A&& x) {
    return of_val(std::forward<A>(x));
}
// A pending cell: forces `m` and yields `f(value)`.
template <typename A, typename F>
auto map(const t<A>& m, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>>;

namespace detail {

// How a cell stands.
enum class phase : uint8_t { pending, running, ready, raised };
// What a computation asks of the forcing loop next: nothing (the cell has its outcome), the
// outcome of `awaited` to go on with (`resume`), or that outcome as the cell's own (`become`).
enum class request : uint8_t { done, resume, become };

// The part of a cell that the forcing loop sees, whatever the value's type.
class cell_base : public Chain_ref::object {
public:
    phase state = phase::pending;
    // Raised: the exception.
    std::exception_ptr exn;
    // Running: the cell whose outcome the computation waits for.
    Chain_ref::ref<cell_base> awaited;
    // Running: whether the awaited outcome becomes this cell's own.
    bool becoming = false;

    // Pending: moves to running and starts the computation. Catches what it raises.
    virtual request start() noexcept = 0;
    // Running: `awaited` has an outcome, or is itself running (which raises Undefined to this
    // computation). Catches what the computation raises.
    virtual request resume() noexcept = 0;
    // Running and becoming: takes the outcome of `awaited`, moving a value that nothing else
    // holds.
    virtual void take_over() noexcept = 0;

    // Raised with `e`; what the computation waited for is let go.
    void fail(std::exception_ptr e) noexcept;
    // What `awaited` raises to its waiter: its exception, Undefined while it runs, else null.
    std::exception_ptr awaited_failure() const;
};

// Runs the computation of a pending cell, and of the cells it waits for, to their outcomes.
void evaluate(cell_base& root) noexcept;

template <typename A>
class cell : public cell_base {
public:
    // Ready: the value.
    std::optional<A> value;

    void take_over() noexcept override;
    template <typename V>
    request settle(V&& v) noexcept;
};

// A cell made with its value: never pending, so never started.
template <typename A>
class ready_cell final : public cell<A> {
public:
    template <typename V>
    explicit ready_cell(V&& v) {
        this->value.emplace(std::forward<V>(v));
        this->state = phase::ready;
    }
    request start() noexcept override { return request::done; }
    request resume() noexcept override { return request::done; }
};

// `of_fun`: the function is let go of before it runs.
template <typename A, typename F>
class fun_cell final : public cell<A> {
public:
    explicit fun_cell(F f) : f_(std::move(f)) {}
    request start() noexcept override;
    // It never waits, so it is never resumed.
    request resume() noexcept override { return request::done; }

private:
    std::optional<F> f_;
};

// Besides the value itself, what the function of a chained cell may answer: a lazy value whose
// outcome becomes the cell's, or a further source whose value the function is called on next.
template <typename B>
struct again {
    t<B> source;
};
template <typename A, typename B>
using answer = std::variant<A, t<A>, again<B>>;

// A cell computed from the value of `source`: `f(value)` answers the cell's value (`map`), a
// lazy value whose outcome becomes the cell's (`bind`), or any of `answer<A, B>`.
template <typename A, typename B, typename F>
class chain_cell final : public cell<A> {
public:
    chain_cell(t<B> source, F f) : source_(std::move(source)), f_(std::move(f)) {}
    request start() noexcept override;
    request resume() noexcept override;

private:
    request become(t<A>&& m) noexcept;
    std::optional<t<B>> source_;
    std::optional<F> f_;
};

// A pending cell whose computation answers as `chain_cell`'s function does.
template <typename A, typename B, typename F>
t<A> chain(const t<B>& source, F f);

struct access {
    template <typename A>
    static t<A> make(Chain_ref::ref<cell<A>> c) noexcept {
        return t<A>(std::move(c));
    }
    template <typename A>
    static cell<A>* cell(const t<A>& x) noexcept {
        return x.cell_.get();
    }
    template <typename A>
    static const Chain_ref::ref<detail::cell<A>>& ref(const t<A>& x) noexcept {
        return x.cell_;
    }
};

template <typename L>
struct lazy_value;
template <typename A>
struct lazy_value<t<A>> {
    using type = A;
};

struct basis {
    // A pending cell: forces `m`, then `f(value)`, and yields that lazy value's value.
    template <typename A, typename F>
    static auto bind(const t<A>& m, F f) {
        using R = typename lazy_value<std::decay_t<std::invoke_result_t<F&, const A&>>>::type;
        return chain<R>(m, std::move(f));
    }
    template <typename A>
    static t<A> return_(A x) {
        return of_val(std::move(x));
    }
};
using monad = plinth::Monad::Make<t, basis>;

}  // namespace detail

PLINTH_EXTENDED_MONAD_FUNCTIONS()
// Forces the values in list order when forced itself. One loop, so a long list does not nest
// one force per element.
template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& ms);
t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms);

// ---- implementation ----

namespace detail {

template <typename A>
void cell<A>::take_over() noexcept {
    if (std::exception_ptr e = awaited_failure()) {
        fail(std::move(e));
        return;
    }
    auto& from = static_cast<cell<A>&>(*awaited);
    if (awaited->unique()) {
        settle(std::move(*from.value));
    } else {
        settle(*from.value);
    }
}

template <typename A>
template <typename V>
request cell<A>::settle(V&& v) noexcept {
    try {
        value.emplace(std::forward<V>(v));
        state = phase::ready;
        becoming = false;
        awaited = {};
    } catch (...) {
        // A value that fails to copy is the computation's failure.
        fail(std::current_exception());
    }
    return request::done;
}

template <typename A, typename F>
request fun_cell<A, F>::start() noexcept {
    this->state = phase::running;
    try {
        F f = std::move(*f_);
        f_.reset();
        return this->settle(f());
    } catch (...) {
        this->fail(std::current_exception());
    }
    return request::done;
}

template <typename A, typename B, typename F>
request chain_cell<A, B, F>::start() noexcept {
    this->state = phase::running;
    this->awaited = access::ref(*source_);
    source_.reset();
    return request::resume;
}

template <typename A, typename B, typename F>
request chain_cell<A, B, F>::become(t<A>&& m) noexcept {
    this->awaited = access::ref(m);
    this->becoming = true;
    return request::become;
}

template <typename A, typename B, typename F>
request chain_cell<A, B, F>::resume() noexcept {
    if (std::exception_ptr e = this->awaited_failure()) {
        f_.reset();
        this->fail(std::move(e));
        return request::done;
    }
    try {
        auto a = (*f_)(std::as_const(*static_cast<cell<B>&>(*this->awaited).value));
        using R = decltype(a);
        if constexpr (std::is_same_v<R, answer<A, B>>) {
            if (auto* next = std::get_if<2>(&a)) {
                this->awaited = access::ref(next->source);
                return request::resume;
            }
        }
        f_.reset();
        if constexpr (std::is_same_v<R, t<A>>) {
            return become(std::move(a));
        } else if constexpr (std::is_same_v<R, answer<A, B>>) {
            if (auto* m = std::get_if<1>(&a)) {
                return become(std::move(*m));
            }
            return this->settle(std::move(*std::get_if<0>(&a)));
        } else {
            return this->settle(std::move(a));
        }
    } catch (...) {
        f_.reset();
        this->fail(std::current_exception());
    }
    return request::done;
}

template <typename A, typename B, typename F>
t<A> chain(const t<B>& source, F f) {
    return access::make<A>(
        Chain_ref::ref<cell<A>>::template make<chain_cell<A, B, F>>(source, std::move(f)));
}

}  // namespace detail

template <typename A>
t<std::decay_t<A>> of_val(A&& x) {
    using V = std::decay_t<A>;
    return detail::access::make<V>(
        detail::Chain_ref::ref<detail::cell<V>>::template make<detail::ready_cell<V>>(
            std::forward<A>(x)));
}

template <typename F>
auto of_fun(F f) -> t<std::decay_t<std::invoke_result_t<F&>>> {
    using V = std::decay_t<std::invoke_result_t<F&>>;
    return detail::access::make<V>(
        detail::Chain_ref::ref<detail::cell<V>>::template make<detail::fun_cell<V, F>>(
            std::move(f)));
}

template <typename A>
const A& force(const t<A>& x) {
    detail::cell<A>& c = *detail::access::cell(x);
    if (c.state == detail::phase::ready) {
        return *c.value;
    }
    // The computation may drop every other handle to the cell.
    detail::Chain_ref::ref<detail::cell<A>> keep;
    if (c.state == detail::phase::pending) {
        keep = detail::access::ref(x);
        detail::evaluate(c);
    }
    if (c.state == detail::phase::raised) {
        std::rethrow_exception(c.exn);
    }
    if (c.state == detail::phase::running) {
        throw Undefined();
    }
    return *c.value;
}

template <typename A>
bool is_val(const t<A>& x) noexcept {
    return detail::access::cell(x)->state == detail::phase::ready;
}

template <typename A, typename F>
auto map(const t<A>& m, F f) -> t<std::decay_t<std::invoke_result_t<F&, const A&>>> {
    return detail::chain<std::decay_t<std::invoke_result_t<F&, const A&>>>(m, std::move(f));
}

template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& ms) {
    return of_fun([ms] {
        std::vector<A> out;
        out.reserve(ms.size());
        for (const t<A>& m : ms) {
            out.push_back(force(m));
        }
        return out;
    });
}

}  // namespace plinth_extended::Lazy_m
