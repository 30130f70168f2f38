#pragma once

// Ordered maps in which a key holds an accumulated value: adding a datum folds it into the
// key's value, starting from the description's initial value. Keys of any type, ordered by
// structural comparison; the map is the base library's own, so a folding map and a map of
// accumulated values are the same value.
//
// `Make<D>`: D gives `using acc`, `using data`, `static acc init()` and
// `static acc f(const acc&, const data&)`. `Make2<D>`: the accumulated type has a parameter A:
// `template <typename A> using acc`, `template <typename A> static acc<A> init()` and
// `template <typename A> static acc<A> f(const acc<A>&, const A&)`. The sexpable forms add
// the accumulated type's converters, `sexp_of_acc` and `acc_of_sexp`, for `Make2_sexpable`
// taking the parameter's converter first.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Fold_map {

namespace detail {
using Poly = plinth::Plinth_map::Poly;

// The map's own operations, applied to the accumulated values. Those that call back hold the
// map they were given, so the function may drop the caller's, the very one `m` may refer to.
struct map_ops {
    static bool is_empty(const auto& m) { return plinth::Plinth_map::is_empty(m); }
    static int64_t length(const auto& m) { return plinth::Plinth_map::length(m); }
    static auto remove(const auto& m, const auto& key) {
        return plinth::Plinth_map::remove(m, key);
    }
    // Binds the accumulated value as it is, without folding.
    static auto set(const auto& m, const auto& key, const auto& value) {
        return plinth::Plinth_map::add(m, key, value);
    }
    static bool mem(const auto& m, const auto& key) { return plinth::Plinth_map::mem(m, key); }
    // f(key, value), keys increasing.
    static void iter(const auto& m, auto f) {
        const auto held = m;
        plinth::Plinth_map::iter(held, std::move(f));
    }
    // f(key, value, acc), keys increasing.
    static auto fold(const auto& m, auto init, auto f) {
        const auto held = m;
        return plinth::Plinth_map::fold(held, std::move(init), std::move(f));
    }
    // Keeps the bindings for which f(key, value) holds.
    static auto filter(const auto& m, auto f) {
        const auto held = m;
        return plinth::Plinth_map::filter(held, std::move(f));
    }
    static auto keys(const auto& m) { return plinth::Plinth_map::keys(m); }
    static auto data(const auto& m) { return plinth::Plinth_map::data(m); }
    static auto to_alist(const auto& m) { return plinth::Plinth_map::to_alist(m); }
    // f(value) for every value.
    static bool for_all(const auto& m, auto f) {
        const auto held = m;
        return plinth::Plinth_map::for_all(held, std::move(f));
    }
    static bool exists(const auto& m, auto f) {
        const auto held = m;
        return plinth::Plinth_map::exists(held, std::move(f));
    }
    static const auto& to_map(const auto& m) { return m; }
    static const auto& of_map(const auto& m) { return m; }
};

// The folding operations over maps from K to Acc, with `init` and `f` given.
template <typename K, typename Acc, typename Datum, typename Init, typename F>
struct folding {
    using t = Poly::map<K, Acc>;
    static t singleton(const K& key, const Datum& data) {
        return Poly::singleton<K, Acc>(key, F{}(Init{}(), data));
    }
    static t add(const t& m, const K& key, const Datum& data) {
        std::optional<Acc> cur = plinth::Plinth_map::find(m, key);
        return plinth::Plinth_map::add(m, key, F{}(cur ? *cur : Init{}(), data));
    }
    static Acc find(const t& m, const K& key) {
        std::optional<Acc> cur = plinth::Plinth_map::find(m, key);
        return cur ? std::move(*cur) : Init{}();
    }
    // Repeated keys fold in list order.
    static t of_list(const std::vector<std::pair<K, Datum>>& l) {
        t m = Poly::empty<K, Acc>();
        for (const auto& [k, d] : l) {
            m = add(m, k, d);
        }
        return m;
    }
};
}  // namespace detail

template <typename D>
struct Make : detail::map_ops {
    using acc = typename D::acc;
    using data_t = typename D::data;
    template <typename K>
    using t = detail::Poly::map<K, acc>;

private:
    struct init_fn {
        acc operator()() const { return D::init(); }
    };
    struct f_fn {
        acc operator()(const acc& a, const data_t& x) const { return D::f(a, x); }
    };
    template <typename K>
    using folding = detail::folding<K, acc, data_t, init_fn, f_fn>;

public:
    template <typename K>
    static const t<K>& empty() {
        return detail::Poly::empty<K, acc>();
    }
    template <typename K>
    static t<K> singleton(const K& key, const data_t& data) {
        return folding<K>::singleton(key, data);
    }
    // Folds `data` into the key's value (the initial value when absent).
    template <typename K>
    static t<K> add(const t<K>& m, const std::type_identity_t<K>& key, const data_t& data) {
        return folding<K>::add(m, key, data);
    }
    // The key's value, the initial value when absent.
    template <typename K>
    static acc find(const t<K>& m, const std::type_identity_t<K>& key) {
        return folding<K>::find(m, key);
    }
    template <typename K>
    static t<K> of_list(const std::vector<std::pair<K, data_t>>& l) {
        return folding<K>::of_list(l);
    }
};

template <typename D>
struct Make_sexpable : Make<D> {
    // ((key value) ...), keys increasing.
    template <typename K, typename FK>
    static parenlib::Sexp::t sexp_of_t(FK sexp_of_key, const typename Make<D>::template t<K>& m) {
        return detail::Poly::sexp_of_t(std::move(sexp_of_key), D::sexp_of_acc, m);
    }
    // Values are read as accumulated values, not folded.
    template <typename RK>
    static auto t_of_sexp(RK key_of_sexp, const parenlib::Sexp::t& s) {
        return detail::Poly::t_of_sexp(std::move(key_of_sexp), D::acc_of_sexp, s);
    }
};

template <typename D>
struct Make2 : detail::map_ops {
    template <typename A>
    using acc = typename D::template acc<A>;
    template <typename K, typename A>
    using t = detail::Poly::map<K, acc<A>>;

private:
    template <typename A>
    struct init_fn {
        acc<A> operator()() const { return D::template init<A>(); }
    };
    template <typename A>
    struct f_fn {
        acc<A> operator()(const acc<A>& a, const A& x) const { return D::f(a, x); }
    };
    template <typename K, typename A>
    using folding = detail::folding<K, acc<A>, A, init_fn<A>, f_fn<A>>;

public:
    template <typename K, typename A>
    static const t<K, A>& empty() {
        return detail::Poly::empty<K, acc<A>>();
    }
    template <typename K, typename A>
    static t<K, A> singleton(const K& key, const A& data) {
        return folding<K, A>::singleton(key, data);
    }
    template <typename K, typename A>
    static t<K, A> add(const t<K, A>& m, const std::type_identity_t<K>& key,
                       const std::type_identity_t<A>& data) {
        return folding<K, A>::add(m, key, data);
    }
    template <typename K, typename A>
    static acc<A> find(const t<K, A>& m, const std::type_identity_t<K>& key) {
        return folding<K, A>::find(m, key);
    }
    template <typename K, typename A>
    static t<K, A> of_list(const std::vector<std::pair<K, A>>& l) {
        return folding<K, A>::of_list(l);
    }
};

template <typename D>
struct Make2_sexpable : Make2<D> {
    template <typename K, typename A, typename FK, typename FA>
    static parenlib::Sexp::t sexp_of_t(FK sexp_of_key, FA sexp_of_a,
                                       const typename Make2<D>::template t<K, A>& m) {
        return detail::Poly::sexp_of_t(
            std::move(sexp_of_key),
            [&](const typename Make2<D>::template acc<A>& x) {
                return D::sexp_of_acc(sexp_of_a, x);
            },
            m);
    }
    // Values are read as accumulated values, not folded.
    template <typename RK, typename RA>
    static auto t_of_sexp(RK key_of_sexp, RA a_of_sexp, const parenlib::Sexp::t& s) {
        return detail::Poly::t_of_sexp(
            std::move(key_of_sexp),
            [&](const parenlib::Sexp::t& x) { return D::acc_of_sexp(a_of_sexp, x); }, s);
    }
};

// A key's value in `Cons`: a shared immutable list, the most recent datum first. A datum goes
// in one new cell in front of the list already there, so adding copies the datum alone and
// older maps keep their lists. It reads as the vector of its elements: it converts to one and
// compares equal to one.
template <typename A>
class cons_list {
public:
    using value_type = A;
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = A;
        using difference_type = std::ptrdiff_t;
        using pointer = const A*;
        using reference = const A&;
        const_iterator() = default;
        const A& operator*() const { return rest_.head(); }
        const A* operator->() const { return &rest_.head(); }
        const_iterator& operator++() {
            rest_ = rest_.tail();
            --left_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        // Iterators of one list are equal when as many elements are left.
        bool operator==(const const_iterator& o) const { return left_ == o.left_; }

    private:
        friend class cons_list;
        const_iterator(plinth::Fqueue::detail::plist<A> rest, int64_t left)
            : rest_(std::move(rest)), left_(left) {}
        plinth::Fqueue::detail::plist<A> rest_;
        int64_t left_ = 0;
    };
    using iterator = const_iterator;

    cons_list() = default;
    static cons_list of_vector(const std::vector<A>& xs) {
        return cons_list(plinth::Fqueue::detail::plist<A>::of_vector(xs),
                         static_cast<int64_t>(xs.size()));
    }
    // `x` in front; this list is shared, not copied.
    cons_list cons(A x) const { return cons_list(cells_.cons(std::move(x)), size_ + 1); }
    bool empty() const { return size_ == 0; }
    int64_t size() const { return size_; }
    const A& front() const { return cells_.head(); }
    const_iterator begin() const { return const_iterator(cells_, size_); }
    const_iterator end() const { return const_iterator(); }
    std::vector<A> to_vector() const { return cells_.to_vector(); }
    operator std::vector<A>() const { return to_vector(); }  // NOLINT(google-explicit-constructor)
    friend bool operator==(const cons_list& a, const cons_list& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const cons_list& a, const std::vector<A>& b) {
        return a.size_ == static_cast<int64_t>(b.size()) &&
               std::equal(a.begin(), a.end(), b.begin());
    }

private:
    cons_list(plinth::Fqueue::detail::plist<A> cells, int64_t size)
        : cells_(std::move(cells)), size_(size) {}
    plinth::Fqueue::detail::plist<A> cells_;
    int64_t size_ = 0;
};

namespace detail {
struct cons_desc {
    template <typename A>
    using acc = cons_list<A>;
    template <typename A>
    static acc<A> init() {
        return {};
    }
    // The datum in front: newest first.
    template <typename A>
    static acc<A> f(const acc<A>& l, const A& x) {
        return l.cons(x);
    }
    template <typename FA, typename A>
    static parenlib::Sexp::t sexp_of_acc(FA& sexp_of_a, const acc<A>& l) {
        std::vector<parenlib::Sexp::t> items;
        items.reserve(static_cast<size_t>(l.size()));
        for (const A& x : l) {
            items.push_back(sexp_of_a(x));
        }
        return parenlib::Sexp::list(std::move(items));
    }
    template <typename RA>
    static auto acc_of_sexp(RA& a_of_sexp, const parenlib::Sexp::t& s) {
        auto xs = parenlib::Conv::list_of_sexp(a_of_sexp, s);
        return acc<typename decltype(xs)::value_type>::of_vector(xs);
    }
};
struct sum_desc {
    using acc = int64_t;
    using data = int64_t;
    static acc init() { return 0; }
    static acc f(acc a, data x) { return plinth::Int::add(a, x); }
    static parenlib::Sexp::t sexp_of_acc(const acc& a) { return parenlib::Conv::sexp_of_int(a); }
    static acc acc_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
};
struct product_desc : sum_desc {
    static acc init() { return 1; }
    static acc f(acc a, data x) { return plinth::Int::mul(a, x); }
};
}  // namespace detail

// A key's value is every datum added under it, the most recent first, as a `cons_list`.
using Cons = Make2_sexpable<detail::cons_desc>;
// Integers added up, from 0.
using Sum = Make_sexpable<detail::sum_desc>;
// Integers multiplied, from 1.
using Product = Make_sexpable<detail::product_desc>;

}  // namespace plinth_extended::Fold_map
