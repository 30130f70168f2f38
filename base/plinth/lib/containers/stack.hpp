#pragma once

// The mutable last-in, first-out stack: an immutable list of elements, top first, and the
// element count beside it. Push, pop and length are constant time; a copy shares the list, so
// it costs one small record, and a traversal walks the list it started with whatever its
// callback pushes or pops. Every traversal and conversion goes top first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_stack {

// `pop_exn` or `top_exn` on an empty stack.
class Empty : public parenlib::Exception {};

// Registers the S-expression forms of this module's exceptions; called by `plinth::init`.
void register_exceptions();

namespace detail {
// One cell of an immutable list; a long list is freed without recursion.
template <typename V>
struct cell {
    V value;
    std::shared_ptr<const cell> next;
    cell(V v, std::shared_ptr<const cell> n) : value(std::move(v)), next(std::move(n)) {}
    cell(const cell&) = delete;
    cell& operator=(const cell&) = delete;
    ~cell() {
        std::shared_ptr<const cell> n = std::move(next);
        while (n && n.use_count() == 1) {
            n = std::move(const_cast<cell&>(*n).next);
        }
    }
};
}  // namespace detail

template <typename V>
class t {
public:
    // Internal representation: use the module's operations.
    using list = std::shared_ptr<const detail::cell<V>>;
    list elts_;
    int64_t length_ = 0;
};

namespace detail {
// Every change of a stack sets its list and its length together.
template <typename V>
void set(t<V>& s, typename t<V>::list elts, int64_t length) {
    s.elts_ = std::move(elts);
    s.length_ = length;
}
}  // namespace detail

template <typename V>
t<V> create() {
    return t<V>();
}
template <typename V>
int64_t length(const t<V>& s) noexcept {
    return s.length_;
}
template <typename V>
bool is_empty(const t<V>& s) noexcept {
    return s.length_ == 0;
}
template <typename V>
void push(t<V>& s, V v) {
    detail::set(s, std::make_shared<const detail::cell<V>>(std::move(v), s.elts_), s.length_ + 1);
}
// Raises `Empty` when the list is empty; the stack is then unchanged.
template <typename V>
V pop_exn(t<V>& s) {
    if (!s.elts_) {
        throw Empty();
    }
    V v = s.elts_->value;  // a copy that raises leaves the stack as it was
    detail::set(s, s.elts_->next, s.length_ - 1);
    return v;
}
template <typename V>
std::optional<V> pop(t<V>& s) {
    if (!s.elts_) {
        return std::nullopt;
    }
    return pop_exn(s);
}
// Raises `Empty` when the list is empty.
template <typename V>
const V& top_exn(const t<V>& s) {
    if (!s.elts_) {
        throw Empty();
    }
    return s.elts_->value;
}
template <typename V>
std::optional<V> top(const t<V>& s) {
    return s.elts_ ? std::optional<V>(s.elts_->value) : std::nullopt;
}
template <typename V>
void clear(t<V>& s) {
    detail::set(s, nullptr, 0);
}
// A new stack sharing the list.
template <typename V>
t<V> copy(const t<V>& s) {
    return s;
}
// Pops and calls f on each element while the stored length is positive; f may push.
template <typename V, typename F>
void until_empty(t<V>& s, F&& f) {
    while (s.length_ > 0) {
        f(pop_exn(s));
    }
}

// f(acc, element), top to bottom.
template <typename V, typename Acc, typename F>
Acc fold(const t<V>& s, Acc init, F&& f) {
    for (auto c = s.elts_; c; c = c->next) {
        init = f(std::move(init), c->value);
    }
    return init;
}
template <typename V, typename F>
void iter(const t<V>& s, F&& f) {
    for (auto c = s.elts_; c; c = c->next) {
        f(c->value);
    }
}
template <typename V, typename F>
std::optional<V> find(const t<V>& s, F&& f) {
    for (auto c = s.elts_; c; c = c->next) {
        if (f(c->value)) {
            return c->value;
        }
    }
    return std::nullopt;
}
template <typename V, typename F>
auto find_map(const t<V>& s, F&& f) -> std::decay_t<std::invoke_result_t<F&, const V&>> {
    for (auto c = s.elts_; c; c = c->next) {
        if (auto r = f(c->value)) {
            return r;
        }
    }
    return {};
}
template <typename V, typename F>
bool exists(const t<V>& s, F&& f) {
    return find(s, f).has_value();
}
template <typename V, typename F>
bool for_all(const t<V>& s, F&& f) {
    return !find(s, [&f](const V& v) { return !f(v); }).has_value();
}
template <typename V, typename F>
int64_t count(const t<V>& s, F&& f) {
    return fold(s, int64_t{0}, [&f](int64_t n, const V& v) { return f(v) ? n + 1 : n; });
}
template <typename V, typename Eq = std::equal_to<>>
bool mem(const t<V>& s, const V& v, Eq&& equal = {}) {
    return exists(s, [&](const V& x) { return static_cast<bool>(equal(v, x)); });
}
// The elements, top first.
template <typename V>
std::vector<V> to_list(const t<V>& s) {
    // The stored length may come from outside (a binary form), so it never sizes the vector.
    std::vector<V> out;
    iter(s, [&out](const V& v) { out.push_back(v); });
    return out;
}
template <typename V>
std::vector<V> to_array(const t<V>& s) {
    return to_list(s);
}
// The first element of `l` becomes the top.
template <typename V>
t<V> of_list(const std::vector<V>& l) {
    t<V> s;
    typename t<V>::list elts;
    for (auto it = l.rbegin(); it != l.rend(); ++it) {
        elts = std::make_shared<const detail::cell<V>>(*it, std::move(elts));
    }
    detail::set(s, std::move(elts), static_cast<int64_t>(l.size()));
    return s;
}
// Raises Assert_failure ("plinth_stack") when the stored length is not the list's.
template <typename V>
void invariant(const t<V>& s) {
    int64_t n = 0;
    iter(s, [&n](const V&) { ++n; });
    if (n != s.length_) {
        throw parenlib::Assert_failure("plinth_stack", __LINE__, 0);
    }
}

// The list S-expression, top first.
template <typename V, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_elt, const t<V>& s) {
    return parenlib::Conv::sexp_of_list(sexp_of_elt, to_list(s));
}
// The first item becomes the top; an atom fails with "list_of_sexp: list needed".
template <typename Conv>
auto t_of_sexp(Conv&& elt_of_sexp, const parenlib::Sexp::t& s) {
    return of_list(parenlib::Conv::list_of_sexp(elt_of_sexp, s));
}

}  // namespace plinth::Plinth_stack
