#pragma once

// Memoisation of a recursive function whose recursive calls go through the memo too.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <variant>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Extended_memo {

// The memoised function of `f(self, x)`, where `self` is that memoised function. Each distinct
// argument is computed at most once for the life of the result: its value or its exception is
// kept (all but `Sys::Break`, which passes through). Arguments are keys of an ordered table,
// so A needs `<`. The recursion must be well founded; it is the caller's, on the stack.
template <typename A, typename B, typename F>
std::function<B(const A&)> general_rec(F f) {
    struct State {
        F f;
        std::map<A, std::variant<B, std::exception_ptr>> table;
        // Made once and handed to every call of `f`: a level of the recursion builds no
        // function of its own on the stack.
        std::function<B(const A&)> self;

        B call(const A& x) {
            auto it = table.find(x);
            if (it == table.end()) {
                std::variant<B, std::exception_ptr> outcome;
                try {
                    outcome.template emplace<0>(f(self, x));
                } catch (const parenlib::Sys::Break&) {
                    throw;
                } catch (...) {
                    outcome.template emplace<1>(std::current_exception());
                }
                it = table.emplace(x, std::move(outcome)).first;
            }
            if (const auto* e = std::get_if<std::exception_ptr>(&it->second)) {
                std::rethrow_exception(*e);
            }
            return std::get<B>(it->second);
        }
    };
    auto state = std::make_shared<State>(State{std::move(f), {}, {}});
    // The state outlives every call of `self`: only the returned function owns it.
    state->self = [s = state.get()](const A& x) { return s->call(x); };
    return [state](const A& x) { return state->call(x); };
}

}  // namespace plinth_extended::Extended_memo
