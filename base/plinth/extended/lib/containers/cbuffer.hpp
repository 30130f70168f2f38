#pragma once

// A growable circular buffer. New elements go in at index 0 (the front); the highest index
// holds the oldest element, so old elements leave from the back. The storage doubles when an
// addition finds it full and halves when removals leave it less than a quarter full (unless
// the buffer never shrinks). Slots that hold no element hold the buffer's `dummy`, so a
// dropped element is not kept alive. Any element type works, `bool` included: the ring stores
// real objects, never packed bits.
//
// A buffer accepts its own elements: `add` and `set` take their element by value, and the
// operations that call back (`iter`, `iterr`, `drop_old`, `cb_compare`, `sexp_of_t`) hand the
// callback a copy and read the buffer again after each call, so a callback may add to the
// buffer or remove from it.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/lists/detail/element_array.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Cbuffer {

namespace detail {
template <typename T>
using storage = plinth::detail::element_array<T>;
}  // namespace detail

template <typename T>
struct t {
    detail::storage<T> data;  // the ring; its size is the capacity
    int64_t start = 0;        // the slot of index 0
    int64_t length = 0;
    bool never_shrink = false;
    T dummy;
};

struct create_options {
    bool never_shrink = false;
};

// The capacity is the larger of 10 and `len`; a capacity beyond the largest array length
// raises Invalid_argument "Array.create ~len:%d: invalid length".
template <typename T>
t<T> create(T dummy, int64_t len, create_options o = {});
template <typename T>
int64_t length(const t<T>& b) {
    return b.length;
}
template <typename T>
int64_t phys_length(const t<T>& b) {
    return static_cast<int64_t>(b.data.size());
}
template <typename T>
bool is_full(const t<T>& b) {
    return b.length >= phys_length(b);
}
// Invalid_argument "Cbuffer.NAME: index I is not between 0 and LENGTH-1" unless 0 <= i <
// length.
template <typename T>
inline void check_index(const char* name, const t<T>& b, int64_t i);
template <typename T>
inline const T& get(const t<T>& b, int64_t i);
template <typename T>
inline void set(t<T>& b, int64_t i, std::type_identity_t<T> x);
// Copies `count` elements of the ring `src` from slot `start` on, wrapping at its end, to
// slots 0 .. count-1 of `dst` (a buffer's storage or a vector).
template <typename T, typename Dst>
void copy_data(const detail::storage<T>& src, Dst& dst, int64_t start, int64_t count);
// New storage of `len` slots, the elements at its front in index order. Refused
// (Invalid_argument) below the length or below one slot, and beyond the largest array length
// as `create` refuses it.
template <typename T>
void swap_array(t<T>& b, int64_t len);
template <typename T>
void expand(t<T>& b) {
    swap_array(b, 2 * phys_length(b));
}
// Halves the capacity, keeping at least one slot; Invalid_argument "Cbuffer.shrink: buffer
// is too big (L > H)" when the length exceeds the half.
template <typename T>
void shrink(t<T>& b);
// The elements, newest first.
template <typename T>
std::vector<T> to_array(const t<T>& b);
template <typename T>
inline void add(t<T>& b, std::type_identity_t<T> x);
// Keeps indices 0 .. p-1; p must be a valid index.
template <typename T>
void drop_from(t<T>& b, int64_t p);
// `drop_from` at length - 1, written out since it is the common removal.
template <typename T>
inline void drop_last(t<T>& b);
// f(index, element), index 0 first, over the indices the buffer has when the call starts;
// the walk stops early when `f` removes the indices it has not reached.
template <typename T, typename F>
void iter(const t<T>& b, F f) {
    for (int64_t i = 0, n = b.length; i < n && i < b.length; ++i) {
        const T x = get(b, i);
        f(i, x);
    }
}
// f(index, element), the highest index first; indices that `f` removes are skipped.
template <typename T, typename F>
void iterr(const t<T>& b, F f) {
    for (int64_t i = b.length - 1; i >= 0; --i) {
        if (i < b.length) {
            const T x = get(b, i);
            f(i, x);
        }
    }
}
// Index i holds a[i]; the dummy is a[0]. Invalid_argument "Cbuffer.of_array: empty array
// argument" for an empty array.
template <typename T>
t<T> of_array(const std::vector<T>& a);
// Whether f(b1[s1 + k], b2[s2 + k]) holds for k = 0 .. n-1; false when either buffer has
// fewer than n elements from its start on. A negative start fails in `get`.
template <typename T, typename F>
bool cb_compare(F f, const t<T>& b1, const t<T>& b2, int64_t s1, int64_t s2, int64_t n);

template <typename T, typename K>
struct drop_old_options {
    std::function<int(const K&, const K&)> compare = plinth::Polymorphic_compare::compare<K>;
    std::function<void(const T&)> free;
};
// Removes the oldest elements whose key f(x) compares at most `cutoff`, stopping at the first
// newer one; `free` sees each removed element, oldest first, before it leaves. The number
// removed. The callbacks may change the buffer: the walk looks at no more elements than the
// buffer held at the start, each time at the oldest one not yet counted in the buffer as it
// then is, and removes at most what is left.
template <typename T, typename F, typename K>
int64_t drop_old(t<T>& b, F f, const K& cutoff,
                 const drop_old_options<T, std::type_identity_t<K>>& o = {});

// The record ((data (...)) (start s) (length n) (never_shrink b) (dummy d)), the storage slot
// by slot. The reader refuses an empty `data`, a `start` outside it and a `length` above its
// size, with a conversion error carrying the record.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const t<T>& b);
template <typename F>
auto t_of_sexp(F elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::remove_cvref_t<decltype(elt_of_sexp(s))>>;

namespace detail {
// `len` slots of `dummy`; Invalid_argument as the array module's creation beyond its largest
// length.
template <typename T>
storage<T> make_storage(int64_t len, const T& dummy) {
    if (len > plinth::Plinth_array::max_length) {
        plinth::Plinth_array::detail::raise_create(len);
    }
    return storage<T>(static_cast<size_t>(len), dummy);
}
// Whether fewer than `n` elements lie from `start` on in `length`; `start` may be any value.
inline bool fewer_than(int64_t length, int64_t start, int64_t n) {
    if (start >= 0) {
        return length - start < n;
    }
    // length - start exceeds length here, and may exceed the integers.
    return n > 0 && n + start > length;
}
[[noreturn]] void index_error(const char* name, int64_t i, int64_t length);
[[noreturn]] void too_big(int64_t length, int64_t half);
[[noreturn]] void empty_array();
[[noreturn]] void bad_capacity(int64_t len, int64_t length);
struct record_form {
    std::vector<parenlib::Sexp::t> data;
    int64_t start = 0;
    int64_t length = 0;
    bool never_shrink = false;
    parenlib::Sexp::t dummy;
};
parenlib::Sexp::t sexp_of_record_form(const record_form& r);
// Reads the record and checks that it describes a usable ring.
record_form read_record_form(const parenlib::Sexp::t& s);

// The slot of index i (0 <= i < length).
template <typename T>
inline int64_t slot(const t<T>& b, int64_t i) {
    int64_t s = b.start + i;
    int64_t cap = phys_length(b);
    return s >= cap ? s - cap : s;
}
// Halves the storage once when less than a quarter of it is in use.
template <typename T>
inline void shrink_if_sparse(t<T>& b);
// Kept out of line so that the common paths of `add` and `drop_last` inline.
template <typename T>
[[gnu::noinline]] void shrink_cold(t<T>& b) {
    shrink(b);
}
template <typename T>
[[gnu::noinline]] void expand_cold(t<T>& b) {
    expand(b);
}
}  // namespace detail

// ---- implementation ----

template <typename T>
t<T> create(T dummy, int64_t len, create_options o) {
    int64_t cap = len > 10 ? len : 10;
    return {detail::make_storage(cap, dummy), 0, 0, o.never_shrink, std::move(dummy)};
}

template <typename T>
inline void check_index(const char* name, const t<T>& b, int64_t i) {
    if (i < 0 || i >= b.length) {
        detail::index_error(name, i, b.length);
    }
}

template <typename T>
inline const T& get(const t<T>& b, int64_t i) {
    check_index("get", b, i);
    return b.data[detail::slot(b, i)];
}

template <typename T>
inline void set(t<T>& b, int64_t i, std::type_identity_t<T> x) {
    check_index("set", b, i);
    b.data[detail::slot(b, i)] = std::move(x);
}

template <typename T, typename Dst>
void copy_data(const detail::storage<T>& src, Dst& dst, int64_t start, int64_t count) {
    int64_t src_len = static_cast<int64_t>(src.size());
    auto from = src.begin() + start;
    if (start + count <= src_len) {
        std::copy(from, from + count, dst.begin());
        return;
    }
    auto next = std::copy(from, src.end(), dst.begin());
    std::copy(src.begin(), src.begin() + (count - (src_len - start)), next);
}

template <typename T>
void swap_array(t<T>& b, int64_t len) {
    if (len < b.length || len < 1) {
        detail::bad_capacity(len, b.length);
    }
    detail::storage<T> data = detail::make_storage(len, b.dummy);
    if (b.length > 0) {
        copy_data(b.data, data, b.start, b.length);
    }
    b.data = std::move(data);
    b.start = 0;
}

template <typename T>
void shrink(t<T>& b) {
    int64_t half = phys_length(b) / 2;
    if (b.length > half) {
        detail::too_big(b.length, half);
    }
    // Never down to no slot at all: `add` doubles, and twice nothing has no room.
    swap_array(b, half > 0 ? half : 1);
}

template <typename T>
inline void detail::shrink_if_sparse(t<T>& b) {
    if (b.length < static_cast<int64_t>(b.data.size() / 4) && !b.never_shrink) [[unlikely]] {
        shrink_cold(b);
    }
}

template <typename T>
std::vector<T> to_array(const t<T>& b) {
    std::vector<T> out(static_cast<size_t>(b.length), b.dummy);
    if (b.length > 0) {
        copy_data(b.data, out, b.start, b.length);
    }
    return out;
}

template <typename T>
inline void add(t<T>& b, std::type_identity_t<T> x) {
    // Every field read before the element is stored: a store of an element of the field
    // type could otherwise be taken to change them, and they would be read again after it.
    int64_t cap = phys_length(b);
    int64_t len = b.length;
    int64_t s = b.start;
    if (len >= cap) [[unlikely]] {
        detail::expand_cold(b);
        cap = phys_length(b);
        s = b.start;
    }
    s = (s == 0 ? cap : s) - 1;
    b.start = s;
    b.length = len + 1;
    b.data[s] = std::move(x);
}

template <typename T>
void drop_from(t<T>& b, int64_t p) {
    check_index("drop_from", b, p);
    int64_t cap = phys_length(b);
    for (int64_t i = p, s = detail::slot(b, p); i < b.length; ++i) {
        b.data[s] = b.dummy;
        s = s + 1 == cap ? 0 : s + 1;
    }
    b.length = p;
    detail::shrink_if_sparse(b);
}

template <typename T>
inline void drop_last(t<T>& b) {
    int64_t p = b.length - 1;
    check_index("drop_from", b, p);
    b.data[detail::slot(b, p)] = b.dummy;
    b.length = p;
    detail::shrink_if_sparse(b);
}

template <typename T>
t<T> of_array(const std::vector<T>& a) {
    if (a.empty()) {
        detail::empty_array();
    }
    t<T> b = create(a[0], static_cast<int64_t>(a.size()));
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        add(b, *it);
    }
    return b;
}

template <typename T, typename F>
bool cb_compare(F f, const t<T>& b1, const t<T>& b2, int64_t s1, int64_t s2, int64_t n) {
    if (n == 0) {
        return true;
    }
    if (detail::fewer_than(b1.length, s1, n) || detail::fewer_than(b2.length, s2, n)) {
        return false;
    }
    for (int64_t k = 0; k < n; ++k) {
        const T x = get(b1, s1 + k);
        const T y = get(b2, s2 + k);
        if (!f(x, y)) {
            return false;
        }
    }
    return true;
}

template <typename T, typename F, typename K>
int64_t drop_old(t<T>& b, F f, const K& cutoff,
                 const drop_old_options<T, std::type_identity_t<K>>& o) {
    // The cutoff may be an element of the buffer, which the callbacks may move.
    const K cut = cutoff;
    const int64_t n = b.length;
    int64_t counted = 0;
    while (counted < n && counted < b.length) {
        const T x = b.data[detail::slot(b, b.length - 1 - counted)];
        if (o.compare(f(x), cut) > 0) {
            break;
        }
        if (o.free) {
            o.free(x);
        }
        ++counted;
    }
    int64_t dropped = std::min(counted, b.length);
    if (dropped > 0) {
        drop_from(b, b.length - dropped);
    }
    return dropped;
}

template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const t<T>& b) {
    detail::record_form r;
    r.start = b.start;
    r.length = b.length;
    r.never_shrink = b.never_shrink;
    const T dummy = b.dummy;
    const size_t capacity = b.data.size();
    r.data.reserve(capacity);
    for (size_t i = 0; i < capacity && i < b.data.size(); ++i) {
        const T x = b.data[i];
        r.data.push_back(sexp_of_elt(x));
    }
    r.dummy = sexp_of_elt(dummy);
    return detail::sexp_of_record_form(r);
}

template <typename F>
auto t_of_sexp(F elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::remove_cvref_t<decltype(elt_of_sexp(s))>> {
    using T = std::remove_cvref_t<decltype(elt_of_sexp(s))>;
    detail::record_form r = detail::read_record_form(s);
    std::vector<T> data;
    data.reserve(r.data.size());
    for (const parenlib::Sexp::t& x : r.data) {
        data.push_back(elt_of_sexp(x));
    }
    T dummy = elt_of_sexp(r.dummy);
    return {detail::storage<T>(std::make_move_iterator(data.begin()), data.size()), r.start,
            r.length, r.never_shrink, std::move(dummy)};
}

}  // namespace plinth_extended::Cbuffer
