#pragma once

// Values that only tests need: suspended until forced, computed at most once. A monad whose
// operations force nothing; only `force` computes.
//
// A value made by `bind` waits first on the value it binds, then on the value its function
// returns. Forcing follows those waits over an explicit stack, and a bound value lets go of
// what it waited on once it holds its result, so a chain of binds of any length, nested
// either way, is forced in constant stack depth; an unforced chain is released in a loop.
// Not synchronised: force a value from one thread at a time.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Only_in_test {

template <typename A>
class t;

namespace detail {
// The state a value shares with its copies.
class node_base {
public:
    node_base() = default;
    node_base(const node_base&) = delete;
    node_base& operator=(const node_base&) = delete;
    virtual ~node_base() = default;

    // `running` from the start of its forcing until it is settled.
    enum class phase { pending, running, done, failed };
    phase stage = phase::pending;
    std::exception_ptr error;

    bool settled() const noexcept { return stage == phase::done || stage == phase::failed; }
    // Advances the forcing of a running node: the node it must wait on next, or null once it
    // is settled. A failure of the caller's code settles it as failed; nothing else raises.
    virtual std::shared_ptr<node_base> step() = 0;
    // Settles it as failed with `e`, dropping what it holds.
    virtual void fail(std::exception_ptr e) noexcept = 0;
    // Moves out the values it holds, for a release in a loop.
    virtual void take_held(std::vector<std::shared_ptr<node_base>>& out) noexcept = 0;
};

// Drops `held`, taking apart in a loop the nodes whose last handle goes.
inline void release(std::vector<std::shared_ptr<node_base>> held) noexcept {
    while (!held.empty()) {
        std::shared_ptr<node_base> n = std::move(held.back());
        held.pop_back();
        if (n.use_count() == 1) {
            n->take_held(held);
        }
    }
}

template <typename A>
class node : public node_base {
public:
    std::optional<A> value;
};

// Already computed.
template <typename A>
class value_node final : public node<A> {
public:
    explicit value_node(A x) {
        this->value.emplace(std::move(x));
        this->stage = node_base::phase::done;
    }
    std::shared_ptr<node_base> step() override { return nullptr; }
    void fail(std::exception_ptr /*e*/) noexcept override {}
    void take_held(std::vector<std::shared_ptr<node_base>>& /*out*/) noexcept override {}
};

// `f()`, computed at the first forcing.
template <typename A, typename F>
class thunk_node final : public node<A> {
public:
    explicit thunk_node(F f) : f_(std::move(f)) {}
    std::shared_ptr<node_base> step() override {
        try {
            this->value.emplace((*f_)());
            this->stage = node_base::phase::done;
            f_.reset();
        } catch (...) {
            fail(std::current_exception());
        }
        return nullptr;
    }
    void fail(std::exception_ptr e) noexcept override {
        this->error = std::move(e);
        this->stage = node_base::phase::failed;
        f_.reset();
    }
    void take_held(std::vector<std::shared_ptr<node_base>>& /*out*/) noexcept override {}

private:
    std::optional<F> f_;
};

// The value of `f(value of source)`: waits on the source, then on what `f` returns.
template <typename A, typename B, typename F>
class bind_node final : public node<B> {
public:
    bind_node(std::shared_ptr<node<A>> source, F f)
        : source_(std::move(source)), f_(std::move(f)) {}
    ~bind_node() override {
        std::vector<std::shared_ptr<node_base>> held;
        take_held(held);
        release(std::move(held));
    }
    bind_node(const bind_node&) = delete;
    bind_node& operator=(const bind_node&) = delete;

    std::shared_ptr<node_base> step() override;
    void fail(std::exception_ptr e) noexcept override {
        this->error = std::move(e);
        this->stage = node_base::phase::failed;
        drop();
    }
    void take_held(std::vector<std::shared_ptr<node_base>>& out) noexcept override {
        if (source_ != nullptr) {
            out.push_back(std::move(source_));
        }
        if (result_ != nullptr) {
            out.push_back(std::move(result_));
        }
    }

private:
    // Each node releases what it holds in a loop as it goes.
    void drop() noexcept {
        source_.reset();
        f_.reset();
        result_.reset();
    }

    std::shared_ptr<node<A>> source_;
    std::optional<F> f_;
    std::shared_ptr<node<B>> result_;  // what `f` returned
};

// Forces `root` and what it waits on, innermost first; raises its failure.
inline void force_node(const std::shared_ptr<node_base>& root) {
    if (root->stage == node_base::phase::done) {
        return;
    }
    if (root->stage == node_base::phase::failed) {
        std::rethrow_exception(root->error);
    }
    if (root->stage == node_base::phase::running) {
        throw parenlib::Lazy::Undefined();  // forced from inside its own computation
    }
    std::vector<std::shared_ptr<node_base>> stack{root};
    root->stage = node_base::phase::running;
    try {
        while (!stack.empty()) {
            node_base& n = *stack.back();
            std::shared_ptr<node_base> wait = n.step();
            if (wait == nullptr) {
                stack.pop_back();
            } else if (wait->stage == node_base::phase::running) {
                n.fail(std::make_exception_ptr(parenlib::Lazy::Undefined()));
                stack.pop_back();
            } else if (!wait->settled()) {
                wait->stage = node_base::phase::running;
                stack.push_back(std::move(wait));
            }
        }
    } catch (...) {
        // Out of memory: the values not settled may be forced again.
        for (const std::shared_ptr<node_base>& n : stack) {
            if (n->stage == node_base::phase::running) {
                n->stage = node_base::phase::pending;
            }
        }
        throw;
    }
    if (root->stage == node_base::phase::failed) {
        std::rethrow_exception(root->error);
    }
}

template <typename A>
std::shared_ptr<node<A>> node_of(const t<A>& x);
}  // namespace detail

// A value computed at the first forcing; copies share it.
template <typename A>
class t {
public:
    // Computes the value on the first force and keeps the result; a kept failure is raised
    // again. The answer is a copy: the computation may rebind this very handle, and with it
    // drop the only owner of the value.
    A force() const {
        const std::shared_ptr<detail::node<A>> held = node_;
        detail::force_node(held);
        return *held->value;
    }

    explicit t(std::shared_ptr<detail::node<A>> n) noexcept : node_(std::move(n)) {}

private:
    friend std::shared_ptr<detail::node<A>> detail::node_of<A>(const t<A>& x);
    std::shared_ptr<detail::node<A>> node_;
};

namespace detail {
template <typename A>
std::shared_ptr<node<A>> node_of(const t<A>& x) {
    return x.node_;
}

template <typename A, typename B, typename F>
std::shared_ptr<node_base> bind_node<A, B, F>::step() {
    if (result_ == nullptr) {
        if (!source_->settled()) {
            return source_;
        }
        if (source_->stage == node_base::phase::failed) {
            fail(source_->error);
            return nullptr;
        }
        try {
            result_ = node_of((*f_)(*source_->value));
        } catch (...) {
            fail(std::current_exception());
            return nullptr;
        }
        source_.reset();
        f_.reset();
    }
    if (!result_->settled()) {
        return result_;
    }
    if (result_->stage == node_base::phase::failed) {
        fail(result_->error);
        return nullptr;
    }
    try {
        this->value.emplace(*result_->value);
    } catch (...) {
        fail(std::current_exception());
        return nullptr;
    }
    this->stage = node_base::phase::done;
    result_.reset();
    return nullptr;
}

struct basis {
    template <typename A, typename F>
    static auto bind(const t<A>& m, F f) {
        using R = std::invoke_result_t<F&, const A&>;
        using B = std::remove_cvref_t<decltype(std::declval<const R&>().force())>;
        return t<B>(std::make_shared<bind_node<A, B, F>>(node_of(m), std::move(f)));
    }
    template <typename A>
    static t<A> return_(A x) {
        return t<A>(std::make_shared<value_node<A>>(std::move(x)));
    }
};
using monad = Monad::Make<Only_in_test::t, basis>;
}  // namespace detail

namespace Monad_infix {
template <typename A, typename F>
auto operator>>=(const t<A>& m, F&& f) {
    return detail::monad::bind(m, std::forward<F>(f));
}
// `>>|`.
template <typename A, typename F>
auto operator|(const t<A>& m, F&& f) {
    return detail::monad::map(m, std::forward<F>(f));
}
}  // namespace Monad_infix

template <typename A, typename F>
auto bind(const t<A>& m, F&& f) {
    return detail::monad::bind(m, std::forward<F>(f));
}
template <typename A>
auto return_(A&& x) {
    return detail::monad::return_(std::forward<A>(x));
}
template <typename A, typename F>
auto map(const t<A>& m, F&& f) {
    return detail::monad::map(m, std::forward<F>(f));
}
template <typename A>
t<A> join(const t<t<A>>& m) {
    return detail::monad::join(m);
}
template <typename A>
t<std::monostate> ignore(const t<A>& m) {
    return detail::monad::ignore(m);
}
template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& ms) {
    return detail::monad::all(ms);
}
inline t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms) {
    return detail::monad::all_ignore(ms);
}

// The function is called on the first force.
template <typename F>
auto of_thunk(F f) {
    using A = std::invoke_result_t<F&>;
    return t<A>(std::make_shared<detail::thunk_node<A, F>>(std::move(f)));
}
// An exception of the computation is kept and raised again by every later force.
template <typename A>
A force(const t<A>& x) {
    return x.force();
}

}  // namespace plinth::Only_in_test
