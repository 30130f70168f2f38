#pragma once

// The bridges between pointer-level and position-checked converters: `Write_c` and `Read_c`
// turn an unsafe converter into a safe one (one position check, then raw addresses) and a safe
// element converter into an unsafe one for a container converter.

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/wirepack/lib/map_to_safe.hpp"
#include "base/wirepack/lib/unsafe_common.hpp"

namespace wirepack::Write_c {

using Common::buf;
using Common::pos;
using Unsafe_common::eptr;
using Unsafe_common::sptr;

struct init {
    sptr start;
    sptr at;
    eptr end;
};
// (start, address of p, end) after the checks: "index out of bounds" for p < 0, `Buffer_short`
// for p beyond the length.
inline init unsafe_get_init(buf& b, pos p) {
    if (p < 0) {
        Common::array_bound_error();
    }
    if (p > b.length()) {
        Common::raise_buffer_short();
    }
    return {b.data(), b.data() + p, Unsafe_common::get_eptr(b)};
}

// The safe writer of the unsafe writer w, applied.
template <typename W, typename T>
requires Map_to_safe::unsafe_writer<W, T> pos make(W w, buf& b, pos p, const T& v) {
    const init i = unsafe_get_init(b, p);
    return w(i.at, i.end, v) - i.start;
}

// An unsafe writer that writes through the safe writer `safe` into `b`, whose data address is
// `start`; the end address is ignored, the safe writer checks against the buffer itself.
template <typename Safe>
auto unmake(Safe safe, buf& b, sptr start) {
    return [safe, &b, start](sptr a, eptr, const auto& x) { return start + safe(b, a - start, x); };
}

namespace detail {
template <typename W, typename T, typename... Els>
pos make_n(W w, buf& b, pos p, const T& v, Els... els) {
    const init i = unsafe_get_init(b, p);
    return w(unmake(els, b, i.start)..., i.at, i.end, v) - i.start;
}
}  // namespace detail

// The safe writer of a container from its unsafe writer w (taking element writers first) and
// the safe element writers, applied.
template <typename W, typename E1, typename T>
pos make1(W w, E1 e1, buf& b, pos p, const T& v) {
    return detail::make_n(w, b, p, v, e1);
}
template <typename W, typename E1, typename E2, typename T>
pos make2(W w, E1 e1, E2 e2, buf& b, pos p, const T& v) {
    return detail::make_n(w, b, p, v, e1, e2);
}
template <typename W, typename E1, typename E2, typename E3, typename T>
pos make3(W w, E1 e1, E2 e2, E3 e3, buf& b, pos p, const T& v) {
    return detail::make_n(w, b, p, v, e1, e2, e3);
}

}  // namespace wirepack::Write_c

namespace wirepack::Read_c {

using Common::buf;
using Common::pos;
using Common::pos_ref;
using Unsafe_common::eptr;
using Unsafe_common::sptr_ptr;

// The value read, the position the cursor `at` reached stored into the cell `p`; the cursor
// is a local of the read, so there is nothing to release. The value is forwarded, not taken
// by value: a moved-from by-value parameter holding a variant made GCC 12 at -O2 report it as
// maybe uninitialised.
template <typename T>
std::remove_cvref_t<T> at_end(const buf& b, const unsigned char* at, pos_ref p, T&& v) {
    p = Unsafe_common::get_buf_pos(b, at);
    return std::forward<T>(v);
}

// Raises `e` again: the cursor is a local of the read, so there is nothing to release.
[[noreturn]] inline void handle_exc(const buf&, const unsigned char*, const std::exception_ptr& e) {
    std::rethrow_exception(e);
}

// Raises the `Read_error` of `code` found with the cursor at `at` (a `Variant` code points at
// the 4-byte tag before it).
[[noreturn]] inline void handle_error(const buf& b, const unsigned char* at,
                                      const Common::Read_error_code::t& code) {
    pos p = Unsafe_common::get_buf_pos(b, at);
    if (std::holds_alternative<Common::Read_error_code::Variant>(code)) {
        p -= 4;
    }
    Common::raise_read_error(code, p);
}

namespace detail {
// Runs r at the cell's position after the position checks; read errors become `Read_error` at
// the cursor, other exceptions pass unchanged or, with `Wrap`, as `Read_exc` at the cursor.
template <bool Wrap, typename R>
auto run(R r, const buf& b, pos_ref p) {
    auto [c, e] = Unsafe_common::get_read_init(b, p);
    try {
        auto v = r(&c, e);
        return at_end(b, c, p, std::move(v));
    } catch (const Unsafe_read_c::Error& x) {
        handle_error(b, c, x.code());
    } catch (...) {
        if constexpr (Wrap) {
            Common::raise_read_exc(std::current_exception(), Unsafe_common::get_buf_pos(b, c));
        } else {
            handle_exc(b, c, std::current_exception());
        }
    }
}
}  // namespace detail

// The safe reader of the unsafe reader r, applied. Read errors become `Read_error` with the
// cursor's position; other exceptions pass unchanged; the cell changes only on success.
template <Map_to_safe::unsafe_reader R>
auto make(R r, const buf& b, pos_ref p) {
    return detail::run<false>(r, b, p);
}

// As `make`, but any other exception, `Buffer_short` included, is wrapped in `Read_exc` with
// the cursor's position: the safe reader that every declared type derives.
template <Map_to_safe::unsafe_reader R>
auto make_wrapping(R r, const buf& b, pos_ref p) {
    return detail::run<true>(r, b, p);
}

// An unsafe reader that reads through the safe reader `safe` from `b`.
template <typename Safe>
auto unmake(Safe safe, const buf& b) {
    return [safe, &b](sptr_ptr c, eptr) {
        pos p = Unsafe_common::get_buf_pos(b, *c);
        auto v = safe(b, p);
        *c = Unsafe_common::get_buf_ptr(b, p);
        return v;
    };
}

// The safe reader of a container from its unsafe reader r (taking element readers first) and
// the safe element readers, applied.
template <typename R, typename E1>
auto make1(R r, E1 e1, const buf& b, pos_ref p) {
    return make([&](sptr_ptr c, eptr e) { return r(unmake(e1, b), c, e); }, b, p);
}
template <typename R, typename E1, typename E2>
auto make2(R r, E1 e1, E2 e2, const buf& b, pos_ref p) {
    return make([&](sptr_ptr c, eptr e) { return r(unmake(e1, b), unmake(e2, b), c, e); }, b, p);
}
template <typename R, typename E1, typename E2, typename E3>
auto make3(R r, E1 e1, E2 e2, E3 e3, const buf& b, pos_ref p) {
    return make(
        [&](sptr_ptr c, eptr e) { return r(unmake(e1, b), unmake(e2, b), unmake(e3, b), c, e); }, b,
        p);
}

}  // namespace wirepack::Read_c
