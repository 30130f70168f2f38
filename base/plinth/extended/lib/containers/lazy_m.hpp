#pragma once

// Lazy values: a handle to one shared cell that is pending (holding its computation), running,
// ready (holding the value) or raised (holding the exception). The first `force` releases the
// computation and then runs it; its outcome, value or exception, is kept, and every later
// force returns the value or raises the very same exception. A force while the computation
// runs raises `Undefined`. No locks: force a value from one thread at a time.
//
// The monad operations evaluate nothing; `bind` makes a pending cell that forces its argument,
// applies the function, and forces the lazy value the function returned.

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/core/monad_functions.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Lazy_m {

// Printed "Lazy_m.Undefined"; a handler of the platform's `Lazy::Undefined` catches it too.
class Undefined : public parenlib::Lazy::Undefined {};

namespace detail {
void register_exceptions();
}  // namespace detail

namespace detail {
template <typename A>
struct pending {
    std::function<A()> compute;
};
struct running {};
struct raised {
    std::exception_ptr exn;
};
// Indices: 0 pending, 1 running, 2 ready, 3 raised.
template <typename A>
using state = std::variant<pending<A>, running, A, raised>;
struct access;
}  // namespace detail

// Made and read by the module's operations only; copies share the cell.
template <typename A>
class t {
    explicit t(std::shared_ptr<detail::state<A>> cell) noexcept : cell_(std::move(cell)) {}
    friend struct detail::access;
    std::shared_ptr<detail::state<A>> cell_;
};

namespace detail {
struct access {
    template <typename A>
    static t<A> make(std::shared_ptr<state<A>> cell) noexcept {
        return t<A>(std::move(cell));
    }
    template <typename A>
    static const std::shared_ptr<state<A>>& cell(const t<A>& x) noexcept {
        return x.cell_;
    }
};
}  // namespace detail

// A ready cell holding the value.
template <typename A>
t<std::decay_t<A>> of_val(A&& x) {
    using V = std::decay_t<A>;
    return detail::access::make<V>(
        std::make_shared<detail::state<V>>(std::in_place_index<2>, std::forward<A>(x)));
}
// A pending cell holding `f`; nothing is called.
template <typename F>
auto of_fun(F f) -> t<std::decay_t<std::invoke_result_t<F&>>> {
    using V = std::decay_t<std::invoke_result_t<F&>>;
    return detail::access::make<V>(std::make_shared<detail::state<V>>(
        std::in_place_index<0>, detail::pending<V>{std::function<V()>(std::move(f))}));
}

// The value, computing it on the first force. The reference lives as long as the cell.
template <typename A>
const A& force(const t<A>& x) {
    detail::state<A>& s = *detail::access::cell(x);
    switch (s.index()) {
    case 2:
        return *std::get_if<2>(&s);
    case 3:
        std::rethrow_exception(std::get_if<3>(&s)->exn);
    case 1:
        throw Undefined();
    default:
        break;
    }
    // The cell drops the computation before it runs; the computation may drop the last other
    // handle, so this one keeps the cell.
    std::shared_ptr<detail::state<A>> keep = detail::access::cell(x);
    std::function<A()> compute = std::move(std::get_if<0>(&s)->compute);
    s.template emplace<1>();
    try {
        A v = compute();
        s.template emplace<2>(std::move(v));
    } catch (...) {
        // Kept for every later force, and raised from this one.
        s.template emplace<3>(detail::raised{std::current_exception()});
        throw;
    }
    return *std::get_if<2>(&s);
}

// Whether the cell holds a value; evaluates nothing.
template <typename A>
bool is_val(const t<A>& x) noexcept {
    return detail::access::cell(x)->index() == 2;
}

namespace detail {
// The value of a ready cell that `x` alone refers to, else null. Lets a chain of cells be
// released by a loop instead of one nested destructor per cell.
template <typename A>
A* sole_value(t<A>& x) noexcept {
    const std::shared_ptr<state<A>>& cell = access::cell(x);
    if (cell == nullptr || cell.use_count() != 1) {
        return nullptr;
    }
    return std::get_if<2>(cell.get());
}

struct basis {
    template <typename A, typename F>
    static auto bind(const t<A>& m, F f) {
        using R = std::decay_t<std::invoke_result_t<F&, const A&>>;
        return of_fun([m, f]() mutable { return force(R(f(force(m)))); });
    }
    template <typename A>
    static t<A> return_(A x) {
        return of_val(std::move(x));
    }
};
using monad = plinth::Monad::Make<t, basis>;
}  // namespace detail

template <typename A>
auto return_(A&& x) {
    return of_val(std::forward<A>(x));
}
template <typename A, typename F>
auto map(const t<A>& m, F&& f) {
    return detail::monad::map(m, std::forward<F>(f));
}
PLINTH_EXTENDED_MONAD_FUNCTIONS()
// Forces the values in list order when forced itself. One loop, so a long list does not nest
// one force per element.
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
inline t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms) {
    return of_fun([ms] {
        for (const t<std::monostate>& m : ms) {
            force(m);
        }
        return std::monostate{};
    });
}

}  // namespace plinth_extended::Lazy_m
