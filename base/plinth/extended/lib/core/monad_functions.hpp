#pragma once

// The functions a module offers over its monad `t`, forwarding to its `detail::monad` (a
// `plinth::Monad::Make`). Macros, since the functions carry the module's own names; each
// expands in the module's namespace.

#include <utility>
#include <variant>
#include <vector>

// `bind`, `join`, `ignore`, and `Monad_infix`: `m >>= f` is `bind(m, f)`, `m | f` the monad's
// map.
#define PLINTH_EXTENDED_MONAD_FUNCTIONS()                                                          \
    template <typename A, typename F>                                                              \
    auto bind(const t<A>& m, F&& f) {                                                              \
        return detail::monad::bind(m, std::forward<F>(f));                                         \
    }                                                                                              \
    template <typename A>                                                                          \
    t<A> join(const t<t<A>>& m) {                                                                  \
        return detail::monad::join(m);                                                             \
    }                                                                                              \
    template <typename A>                                                                          \
    t<std::monostate> ignore(const t<A>& m) {                                                      \
        return detail::monad::ignore(m);                                                           \
    }                                                                                              \
    namespace Monad_infix {                                                                        \
    template <typename A, typename F>                                                              \
    auto operator>>=(const t<A>& m, F&& f) {                                                       \
        return detail::monad::bind(m, std::forward<F>(f));                                         \
    }                                                                                              \
    template <typename A, typename F>                                                              \
    auto operator|(const t<A>& m, F&& f) {                                                         \
        return detail::monad::map(m, std::forward<F>(f));                                          \
    }                                                                                              \
    }

// `all` and `all_ignore` as the monad sequences a list of values.
#define PLINTH_EXTENDED_MONAD_ALL()                                                                \
    template <typename A>                                                                          \
    t<std::vector<A>> all(const std::vector<t<A>>& ms) {                                           \
        return detail::monad::all(ms);                                                             \
    }                                                                                              \
    inline t<std::monostate> all_ignore(const std::vector<t<std::monostate>>& ms) {                \
        return detail::monad::all_ignore(ms);                                                      \
    }
