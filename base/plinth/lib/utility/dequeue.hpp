#pragma once

// A growable double-ended queue on a ring array whose capacity is a power of two. Elements
// keep their logical index while others come and go at either end, so a caller may remember
// an index and read or replace the element later. Every slot that holds no element holds the
// queue's dummy, so the array keeps no removed element alive. Any element type works, `bool`
// included: the ring stores real objects, never packed bits.
//
// Index arithmetic wraps around modulo 2^64, so a window may end at the largest index (or run on
// past it to the smallest) like any other. A push takes its element before the ring may grow,
// so an element of the queue itself can be pushed, and a push whose copy raises changes nothing;
// nor does a take, drop or clear whose copy raises (of the dummy into a vacated slot, or where a
// shrink moves the rest).
// The walks hand their function a copy of each element, valid whatever it does to the queue.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/detail/element_array.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Dequeue {

template <typename T>
struct t {
    plinth::detail::element_array<T> data;  // the ring; its length is the capacity
    int64_t min_index = 0;
    int64_t length = 0;
    bool never_shrink = false;
    T dummy;
};

struct create_options {
    bool never_shrink = false;
    int64_t initial_index = 0;
};

template <typename T>
t<T> create(std::type_identity_t<T> dummy, create_options options = {}) {
    return t<T>{plinth::detail::element_array<T>(8, dummy), options.initial_index, 0,
                options.never_shrink, std::move(dummy)};
}

template <typename T>
int64_t length(const t<T>& q) noexcept {
    return q.length;
}
template <typename T>
bool is_empty(const t<T>& q) noexcept {
    return q.length == 0;
}
template <typename T>
int64_t front_index(const t<T>& q) noexcept {
    return q.min_index;
}
namespace detail {
// i + n with wrap-around.
inline int64_t add_index(int64_t i, int64_t n) noexcept {
    return static_cast<int64_t>(static_cast<uint64_t>(i) + static_cast<uint64_t>(n));
}
// How far `i` lies past `from`, counted with wrap-around.
inline uint64_t distance(int64_t from, int64_t i) noexcept {
    return static_cast<uint64_t>(i) - static_cast<uint64_t>(from);
}
}  // namespace detail

template <typename T>
int64_t back_index(const t<T>& q) noexcept {
    return detail::add_index(q.min_index, q.length - 1);
}

namespace detail {
// The slot of a logical index; the mask works on the two's-complement form.
template <typename T>
size_t slot(const t<T>& q, int64_t i) noexcept {
    return static_cast<size_t>(static_cast<uint64_t>(i) & (q.data.size() - 1));
}
template <typename T>
void check_index(const t<T>& q, std::string_view op, int64_t i) {
    if (distance(q.min_index, i) >= static_cast<uint64_t>(q.length)) {
        Plinth_printf::invalid_argf("Dequeue.%s: index %i is not in [%d, %d]", op, i,
                                    front_index(q), back_index(q));
    }
}
inline bool is_power_2(uint64_t x) noexcept {
    return x != 0 && (x & (x - 1)) == 0;
}
// A ring of capacity `n` holding the `count` elements from index `from` on, each moved to its
// slot for the new capacity.
template <typename T>
plinth::detail::element_array<T> rebuilt_data(t<T>& q, size_t n, int64_t from, int64_t count) {
    size_t c = q.data.size();
    if (static_cast<size_t>(count) > n || !(n == 2 * c || c == 2 * n) || !is_power_2(c) ||
        !is_power_2(n)) {
        throw parenlib::Assert_failure("dequeue", __LINE__, 0);
    }
    plinth::detail::element_array<T> fresh(n, q.dummy);
    // Copied when a move may raise, so that a failure leaves the old ring whole.
    for (int64_t k = 0; k < count; ++k) {
        const int64_t i = add_index(from, k);
        fresh[static_cast<size_t>(static_cast<uint64_t>(i) & (n - 1))] =
            std::move_if_noexcept(q.data[slot(q, i)]);
    }
    return fresh;
}
template <typename T>
void maybe_expand(t<T>& q) {
    if (static_cast<size_t>(q.length) >= q.data.size()) {
        q.data = rebuilt_data(q, q.data.size() * 2, q.min_index, q.length);
    }
}
// What the removal of `n` elements at one end puts in place, made before the queue changes, so
// that a copy that raises (of the dummy, or of an element when moves may raise) leaves it as it
// was: the halved ring holding the rest, when the removal shrinks it, else a filler for each
// vacated slot.
template <typename T>
struct removal {
    int64_t n;
    bool front;
    bool shrinks;
    plinth::detail::element_array<T> ring;
};
template <typename T>
removal<T> prepare_removal(t<T>& q, int64_t n, bool front) {
    const int64_t rest = q.length - n;
    if (!q.never_shrink && static_cast<size_t>(rest) < (q.data.size() >> 2)) {
        const int64_t from = front ? add_index(q.min_index, n) : q.min_index;
        return {n, front, true, rebuilt_data(q, q.data.size() >> 1, from, rest)};
    }
    return {n, front, false, plinth::detail::element_array<T>(static_cast<size_t>(n), q.dummy)};
}
// Puts the prepared ring or fillers in place and moves the window; raises nothing when moves
// do not.
template <typename T>
void commit_removal(t<T>& q, removal<T>& r) {
    if (r.shrinks) {
        q.data = std::move(r.ring);
    } else {
        const int64_t from = r.front ? q.min_index : add_index(back_index(q), 1 - r.n);
        for (int64_t k = 0; k < r.n; ++k) {
            using std::swap;
            swap(q.data[slot(q, add_index(from, k))], r.ring[static_cast<size_t>(k)]);
        }
    }
    if (r.front) {
        q.min_index = add_index(q.min_index, r.n);
    }
    q.length -= r.n;
}
template <typename T>
void drop(t<T>& q, int64_t n, bool front) {
    if (n < 0 || n > q.length) {
        throw parenlib::Invalid_argument(front ? "Dequeue.drop_front_exn"
                                               : "Dequeue.drop_back_exn");
    }
    removal<T> r = prepare_removal(q, n, front);
    commit_removal(q, r);
}
// The element at one end, taken out once everything else the take needs is made.
template <typename T>
T take(t<T>& q, bool front) {
    const int64_t i = front ? front_index(q) : back_index(q);
    check_index(q, "get_exn", i);
    removal<T> r = prepare_removal(q, 1, front);
    T v(std::move_if_noexcept(q.data[slot(q, i)]));
    commit_removal(q, r);
    return v;
}
}  // namespace detail

template <typename T>
const T& get_exn(const t<T>& q, int64_t i) {
    detail::check_index(q, "get_exn", i);
    return q.data[detail::slot(q, i)];
}
template <typename T>
void set_exn(t<T>& q, int64_t i, std::type_identity_t<T> v) {
    detail::check_index(q, "set_exn", i);
    q.data[detail::slot(q, i)] = std::move(v);
}
template <typename T>
const T& get_front_exn(const t<T>& q) {
    return get_exn(q, front_index(q));
}
template <typename T>
const T& get_back_exn(const t<T>& q) {
    return get_exn(q, back_index(q));
}
template <typename T>
std::optional<T> get_front(const t<T>& q) {
    return is_empty(q) ? std::nullopt : std::optional<T>(get_front_exn(q));
}
template <typename T>
std::optional<T> get_back(const t<T>& q) {
    return is_empty(q) ? std::nullopt : std::optional<T>(get_back_exn(q));
}

// The window is fixed at the start: elements pushed meanwhile are not visited. `f` gets a copy,
// since it may push until the ring is replaced, or take the element.
template <typename T, typename F>
void iteri(F&& f, const t<T>& q) {
    const int64_t front = front_index(q);
    const int64_t n = q.length;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = detail::add_index(front, k);
        const T v = get_exn(q, i);
        f(i, v);
    }
}
template <typename T, typename F>
void iter(F&& f, const t<T>& q) {
    iteri([&f](int64_t, const T& v) { f(v); }, q);
}
template <typename T, typename Acc, typename F>
Acc foldi(F&& f, Acc acc, const t<T>& q) {
    iteri([&](int64_t i, const T& v) { acc = f(std::move(acc), i, v); }, q);
    return acc;
}
template <typename T, typename Acc, typename F>
Acc fold(F&& f, Acc acc, const t<T>& q) {
    iter([&](const T& v) { acc = f(std::move(acc), v); }, q);
    return acc;
}

// `v` is taken first: it may be an element of `q`, which growth moves.
template <typename T, typename V>
void push_front(t<T>& q, V&& v) {
    T value(std::forward<V>(v));
    detail::maybe_expand(q);
    const int64_t i = detail::add_index(q.min_index, -1);
    q.data[detail::slot(q, i)] = std::move(value);
    q.min_index = i;
    ++q.length;
}
template <typename T, typename V>
void push_back(t<T>& q, V&& v) {
    T value(std::forward<V>(v));
    detail::maybe_expand(q);
    q.data[detail::slot(q, detail::add_index(q.min_index, q.length))] = std::move(value);
    ++q.length;
}

template <typename T>
void drop_front_exn(t<T>& q, int64_t n = 1) {
    detail::drop(q, n, true);
}
template <typename T>
void drop_back_exn(t<T>& q, int64_t n = 1) {
    detail::drop(q, n, false);
}
template <typename T>
void clear(t<T>& q) {
    drop_front_exn(q, q.length);
}
// The element leaves its slot, which gets the dummy, then the window moves as a drop of one
// does. A copy that raises leaves the queue as it was.
template <typename T>
T take_front_exn(t<T>& q) {
    return detail::take(q, true);
}
template <typename T>
T take_back_exn(t<T>& q) {
    return detail::take(q, false);
}
// An index beyond the window's reach, however far, is the drop of a count outside [0, length].
template <typename T>
void drop_indices_less_than_exn(t<T>& q, int64_t i) {
    const uint64_t n = detail::distance(front_index(q), i);
    drop_front_exn(q, n <= static_cast<uint64_t>(q.length) ? static_cast<int64_t>(n) : -1);
}
template <typename T>
void drop_indices_greater_than_exn(t<T>& q, int64_t i) {
    const uint64_t n = detail::distance(i, back_index(q));
    drop_back_exn(q, n <= static_cast<uint64_t>(q.length) ? static_cast<int64_t>(n) : -1);
}

namespace detail {
// What makes a record from outside unusable, or null: with a power-of-two capacity and the
// window within it, every slot the operations reach lies in the array.
template <typename T>
const char* broken_invariant(const t<T>& q) noexcept {
    if (!is_power_2(q.data.size())) {
        return "capacity is not a power of two";
    }
    if (q.length < 0 || static_cast<size_t>(q.length) > q.data.size()) {
        return "length is not within the capacity";
    }
    return nullptr;
}
// A record field read as it stands, converted later with the caller's element reader.
struct sexp_itself {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};
struct sexp_form {
    parenlib::Sexp::t data;
    int64_t min_index = 0;
    int64_t length = 0;
    bool never_shrink = false;
    parenlib::Sexp::t dummy;
};
constexpr auto describe(parenlib::tag<sexp_form>) {
    using parenlib::field;
    return parenlib::record<sexp_form>(
        "dequeue.ml.t", field("data", &sexp_form::data).conv<sexp_itself>(),
        field("min_index", &sexp_form::min_index), field("length", &sexp_form::length),
        field("never_shrink", &sexp_form::never_shrink),
        field("dummy", &sexp_form::dummy).conv<sexp_itself>());
}
}  // namespace detail

template <typename T>
void invariant(const t<T>& q) {
    if (q.length < 0 || static_cast<size_t>(q.length) > q.data.size()) {
        throw parenlib::Assert_failure("dequeue", __LINE__, 0);
    }
}

// ((data (...all slots...)) (min_index i) (length n) (never_shrink b) (dummy d))
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_elt, const t<T>& q) {
    namespace Sexp = parenlib::Sexp;
    std::vector<Sexp::t> slots;
    slots.reserve(q.data.size());
    for (const T& v : q.data) {
        slots.push_back(sexp_of_elt(v));
    }
    auto field = [](const char* name, Sexp::t v) { return Sexp::list({Sexp::atom(name), v}); };
    return Sexp::list({field("data", Sexp::list(std::move(slots))),
                       field("min_index", parenlib::Conv::sexp_of_int(q.min_index)),
                       field("length", parenlib::Conv::sexp_of_int(q.length)),
                       field("never_shrink", parenlib::Conv::sexp_of_bool(q.never_shrink)),
                       field("dummy", sexp_of_elt(q.dummy))});
}

// The record form above. A record that breaks the invariants is rejected with a conversion
// error on `s`, so that no operation on the result reaches outside its array.
template <typename F>
auto t_of_sexp(F&& elt_of_sexp, const parenlib::Sexp::t& s) {
    using T = std::decay_t<decltype(elt_of_sexp(s))>;
    detail::sexp_form form = parenlib::derived_of_sexp<detail::sexp_form>(s);
    std::vector<T> data = parenlib::Conv::array_of_sexp(elt_of_sexp, form.data);
    t<T> q{plinth::detail::element_array<T>(std::make_move_iterator(data.begin()), data.size()),
           form.min_index, form.length, form.never_shrink, elt_of_sexp(form.dummy)};
    if (const char* broken = detail::broken_invariant(q)) {
        parenlib::Conv::of_sexp_error(std::string("dequeue.ml.t_of_sexp: ") + broken, s);
    }
    return q;
}

}  // namespace plinth::Dequeue
