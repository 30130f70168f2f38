#pragma once

// Mapping, iterating, folding, counting and collecting over the parts of a nested value that a
// description selects. A description is a value whose type the compiler resolves: `_` is the
// whole value, `string` the characters of a string, and the container words wrap the
// description of what a container holds, in the order C++ writes the value's type:
// `list(list(_))` for the elements of a `std::vector<std::vector<T>>`, `list(option(_))`,
// `list(error(_))` for the error payloads of a list of results, `list(string)`. (`__`, the
// usual spelling of the whole value, is reserved in C++.) The traversal visits the parts
// depth first, list elements from first to last; every operation costs one rebuild of the
// value. An exception from the caller's function ends the traversal and passes on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Generic {

namespace detail {
// The base of every description.
struct description_base {};
}  // namespace detail

template <typename D>
concept description = std::is_base_of_v<detail::description_base, D>;

// The whole value.
struct whole : detail::description_base {
    template <typename V>
    using focus = V;
    template <typename F, typename V>
    auto apply(F& f, const V& v) const {
        return std::invoke(f, v);
    }
};
inline constexpr whole _{};

// The characters of a string, mapped to characters.
struct characters : detail::description_base {
    template <typename V>
    using focus = char;
    template <typename F>
    std::string apply(F& f, const std::string& s) const {
        return plinth::String::map(s, [&](char c) -> char { return std::invoke(f, c); });
    }
};
inline constexpr characters string{};

namespace detail {
// How each container word reaches its contents: their type, and the library's map over them.
struct list_contents {
    template <typename V>
    using type = typename V::value_type;
    template <typename T, typename G>
    static auto map(const std::vector<T>& l, G g) {
        return plinth::List::map(l, g);
    }
};
// An option's content: reached as a list's elements are, with the option's map.
struct option_contents : list_contents {
    template <typename A, typename G>
    static auto map(const std::optional<A>& o, G g) {
        return plinth::Option::map(o, g);
    }
};
// The payload of a result's one case: Ok's when `ok`, else Error's.
template <bool ok>
struct result_contents {
    template <typename V>
    using type = std::conditional_t<ok, typename V::ok_type, typename V::error_type>;
    template <typename A, typename E, typename G>
    static auto map(const plinth::Result::t<A, E>& r, G g) {
        if constexpr (ok) {
            return plinth::Result::map(r, g);
        } else {
            return plinth::Result::map_error(r, g);
        }
    }
};
using ok_contents = result_contents<true>;
using error_contents = result_contents<false>;
}  // namespace detail

// The inner description applied inside a container: to every element of a list, to the
// content of a present option (an absent one stays absent), to the payload of a successful
// result or of an error result (a result of the other case is rebuilt unchanged).
template <typename Contents, description D>
struct inside : detail::description_base {
    D inner;
    template <typename V>
    using focus = typename D::template focus<typename Contents::template type<V>>;
    template <typename F, typename C>
    auto apply(F& f, const C& c) const {
        return Contents::map(c, [&](const auto& x) { return inner.apply(f, x); });
    }
};

// The container words: list(d), option(d), ok(d), error(d).
template <typename Contents>
struct container_word {
    template <description D>
    constexpr inside<Contents, D> operator()(D inner) const {
        return {{}, inner};
    }
};
inline constexpr container_word<detail::list_contents> list{};
inline constexpr container_word<detail::option_contents> option{};
inline constexpr container_word<detail::ok_contents> ok{};
inline constexpr container_word<detail::error_contents> error{};

// A value paired with a description: called with f, it rebuilds the value with f applied to
// every focus. It holds its own copy of the value.
template <typename V, description D>
class focused {
public:
    using focus_type = typename D::template focus<V>;

    focused(V v, D d) : v_(std::move(v)), d_(d) {}
    template <typename F>
    auto operator()(F&& f) const {
        return d_.apply(f, v_);
    }

private:
    V v_;
    D d_;
};

// The focused value.
template <typename V, description D>
focused<std::decay_t<V>, D> on(V&& v, D d) {
    return {std::forward<V>(v), d};
}
// The value rebuilt with f applied to every focus.
template <typename V, description D, typename F>
auto on(const V& v, D d, F&& f) {
    return d.apply(f, v);
}

template <typename V, typename D, typename F>
auto map(const focused<V, D>& fv, F&& f) {
    return fv(std::forward<F>(f));
}
// f(accumulator, focus) over the foci in traversal order.
template <typename V, typename D, typename Acc, typename F>
Acc fold(const focused<V, D>& fv, Acc init, F&& f) {
    Acc acc = std::move(init);
    fv([&](const typename focused<V, D>::focus_type& x) {
        acc = std::invoke(f, std::move(acc), x);
        return x;
    });
    return acc;
}
template <typename V, typename D, typename F>
void iter(const focused<V, D>& fv, F&& f) {
    fv([&](const typename focused<V, D>::focus_type& x) {
        std::invoke(f, x);
        return x;
    });
}
// The number of foci.
template <typename V, typename D>
int64_t length(const focused<V, D>& fv) {
    return fold(fv, int64_t{0}, [](int64_t n, const auto&) { return n + 1; });
}
// The foci in traversal order.
template <typename V, typename D>
std::vector<typename focused<V, D>::focus_type> to_list(const focused<V, D>& fv) {
    std::vector<typename focused<V, D>::focus_type> out;
    iter(fv, [&](const auto& x) { out.push_back(x); });
    return out;
}
// `map`, infix.
template <typename V, typename D, typename F>
auto operator|(const focused<V, D>& fv, F&& f) {
    return fv(std::forward<F>(f));
}

}  // namespace plinth_extended::Generic
