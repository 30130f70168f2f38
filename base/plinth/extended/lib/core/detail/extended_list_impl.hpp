#pragma once

// Template bodies of base/plinth/extended/lib/core/extended_list.hpp.

#include <algorithm>

namespace plinth_extended::Extended_list {

namespace detail {
template <typename T>
int structural_compare(const T& a, const T& b) {
    if (a < b) {
        return -1;
    }
    return b < a ? 1 : 0;
}

// l2's elements, sorted for membership tests under the structural order.
template <typename T>
t<T> member_set(const t<T>& l2) {
    t<T> s = l2;
    std::sort(s.begin(), s.end());
    return s;
}
}  // namespace detail

template <typename T>
t<T> of_option(const std::optional<T>& o) {
    return o.has_value() ? t<T>{*o} : t<T>{};
}

template <typename T>
t<T> set_inter(const t<T>& l1, const t<T>& l2) {
    const t<T> s = detail::member_set(l2);
    return plinth::List::dedup(plinth::List::filter(
        l1, [&s](const T& x) { return std::binary_search(s.begin(), s.end(), x); }));
}

template <typename T>
t<T> set_diff(const t<T>& l1, const t<T>& l2) {
    const t<T> s = detail::member_set(l2);
    return plinth::List::filter(
        l1, [&s](const T& x) { return !std::binary_search(s.begin(), s.end(), x); });
}

template <typename T, typename F, typename Eq>
auto classify(const t<T>& l, F&& f, Eq&& equal) {
    using C = std::decay_t<std::invoke_result_t<F&, const T&>>;
    // Members are gathered oldest first and reversed once at the end.
    std::vector<std::pair<C, t<T>>> classes;
    for (const T& x : l) {
        C c = f(x);
        size_t k = 0;
        while (k < classes.size() && !equal(classes[k].first, c)) {
            ++k;
        }
        std::vector<std::pair<C, t<T>>> next;
        next.reserve(classes.size() + 1);
        if (k < classes.size()) {
            next.push_back(std::move(classes[k]));
            next.back().second.push_back(x);
        } else {
            next.emplace_back(std::move(c), t<T>{x});
        }
        for (size_t i = std::min(k, classes.size()); i-- > 0;) {
            next.push_back(std::move(classes[i]));
        }
        for (size_t i = k + 1; i < classes.size(); ++i) {
            next.push_back(std::move(classes[i]));
        }
        classes = std::move(next);
    }
    for (auto& entry : classes) {
        std::reverse(entry.second.begin(), entry.second.end());
    }
    return classes;
}

template <typename T, typename F>
auto classify(const t<T>& l, F&& f) {
    return Extended_list::classify(l, std::forward<F>(f),
                                   [](const auto& a, const auto& b) { return a == b; });
}

template <typename T, typename F>
t<T> take_while(const t<T>& l, F&& f) {
    return plinth::List::take_while(l, std::forward<F>(f));
}

template <typename T, typename F>
std::pair<t<T>, t<T>> split_while(const t<T>& l, F&& f) {
    t<T> prefix = plinth::List::take_while(l, std::forward<F>(f));
    t<T> rest(l.begin() + static_cast<std::ptrdiff_t>(prefix.size()), l.end());
    return {std::move(prefix), std::move(rest)};
}

template <typename T>
t<T> intersperse(const t<T>& l, const T& sep) {
    t<T> out;
    out.reserve(l.empty() ? 0 : 2 * l.size() - 1);
    for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) {
            out.push_back(sep);
        }
        out.push_back(l[i]);
    }
    return out;
}

template <typename T>
t<std::pair<T, int64_t>> with_index_from(int64_t start, const t<T>& l) {
    t<std::pair<T, int64_t>> out;
    out.reserve(l.size());
    for (const T& x : l) {
        out.emplace_back(x, start++);
    }
    return out;
}

template <typename T, typename A, typename F>
A fold_left_term(const t<T>& l, F&& f, A init) {
    for (const T& x : l) {
        step<A> s = f(std::move(init), x);
        if (auto* fin = std::get_if<Final<A>>(&s)) {
            return std::move(fin->value);
        }
        init = std::move(std::get<Continue<A>>(s).value);
    }
    return init;
}

template <typename T, typename Cmp>
std::optional<T> max(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) > 0 ? acc : x; });
}

template <typename T>
std::optional<T> max(const t<T>& l) {
    return Extended_list::max(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
std::optional<T> min(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) < 0 ? acc : x; });
}

template <typename T>
std::optional<T> min(const t<T>& l) {
    return Extended_list::min(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
T max_exn(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce_exn(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) > 0 ? acc : x; });
}

template <typename T>
T max_exn(const t<T>& l) {
    return Extended_list::max_exn(l, detail::structural_compare<T>);
}

template <typename T, typename Cmp>
T min_exn(const t<T>& l, Cmp&& cmp) {
    return plinth::List::reduce_exn(
        l, [&](const T& acc, const T& x) { return cmp(acc, x) < 0 ? acc : x; });
}

template <typename T>
T min_exn(const t<T>& l) {
    return Extended_list::min_exn(l, detail::structural_compare<T>);
}

template <typename T, typename Eq>
bool equal(const t<T>& l1, const t<T>& l2, Eq&& eq) {
    return plinth::List::equal(l1, l2, std::forward<Eq>(eq));
}

template <typename T, typename Cmp>
int compare(const t<T>& l1, const t<T>& l2, Cmp&& cmp) {
    return plinth::List::compare(l1, l2, std::forward<Cmp>(cmp));
}

}  // namespace plinth_extended::Extended_list
