#pragma once

// A monad's operations built from its `bind` and `return_`, plus mapping a list into the
// monad: the function runs on every element first, then the values are sequenced in order.

#include <type_traits>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"

namespace plinth_extended::Extended_monad {

namespace Plinth_list = plinth::List;

namespace detail {
template <typename T, typename F>
auto mapped(const std::vector<T>& l, F& f) {
    std::vector<std::decay_t<decltype(f(l.front()))>> ms;
    ms.reserve(l.size());
    for (const T& x : l) {
        ms.push_back(f(x));
    }
    return ms;
}
}  // namespace detail

// The operations of `Base` (a monad operation set), plus `map_monad` and `map_monad_ignore`.
template <typename Base>
struct With_map_monad : Base {
    template <typename T, typename F>
    static auto map_monad(const std::vector<T>& l, F f) {
        return Base::all(detail::mapped(l, f));
    }
    template <typename T, typename F>
    static auto map_monad_ignore(const std::vector<T>& l, F f) {
        return Base::all_ignore(detail::mapped(l, f));
    }
};

template <template <typename...> class M, typename B>
using Make = With_map_monad<plinth::Monad::Make<M, B>>;
template <template <typename...> class M, typename B>
using Make2 = With_map_monad<plinth::Monad::Make2<M, B>>;

}  // namespace plinth_extended::Extended_monad
