#pragma once

// Turns bytes that arrive in arbitrary chunks into a sequence of values. The caller feeds
// chunks and asks for the values the bytes fed so far hold; an unpacker (`Unpack_one::t`)
// decides what a value looks like in bytes. `create_wirepack` reads values framed by an
// 8-byte little-endian length and encoded in the binary format.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/wirepack/lib/read_ml.hpp"
#include "base/wirepack/lib/type_class.hpp"

namespace plinth::Unpack_one {

// A whole value read from the first `n` bytes offered (1 <= n <= bytes offered).
template <typename V>
struct Ok {
    V value;
    int64_t n;
};
// No whole value yet: the first `n` bytes were taken into `partial`, handed back next time.
template <typename P>
struct Not_enough_data {
    P partial;
    int64_t n;
};
// The bytes can never form a value.
struct Invalid_data {
    Error::t error;
};
template <typename V, typename P>
using result = std::variant<Ok<V>, Not_enough_data<P>, Invalid_data>;

// Given the partial state, an optional position and length, and the buffer, answers for the
// bytes of that range. Must be deterministic.
template <typename V, typename P>
using t = std::function<result<V, P>(const std::optional<P>& partial, std::optional<int64_t> pos,
                                     std::optional<int64_t> len, const Bigstring::t& buf)>;

// `u` with `f` applied to the values it reads.
template <typename V, typename P, typename F>
auto map(t<V, P> u, F f) -> t<std::invoke_result_t<F, V>, P>;

struct wirepack_options {
    // A frame announcing a longer body is invalid: without it a peer can make the buffer
    // wait for, and grow towards, any length.
    std::optional<int64_t> max_element_length = std::nullopt;
};
// The framed unpacker over `reader`: an 8-byte header holding the body's length, then the
// body, which `reader.read` must consume exactly.
template <typename V>
t<V, unit> create_wirepack(wirepack::Type_class::reader<V> reader, wirepack_options o = {});

namespace detail {
Error::t negative_element_length(int64_t len);
Error::t element_length_exceeds(int64_t len, int64_t max);
Error::t pos_ref_mismatch(int64_t reached, int64_t pos, int64_t len);
}  // namespace detail

}  // namespace plinth::Unpack_one

namespace plinth::Unpack_buffer {

// The unpacker protocol is part of this module: `Unpack_buffer::Unpack_one::map`.
namespace Unpack_one = ::plinth::Unpack_one;

template <typename V, typename P>
struct alive {
    std::optional<P> partial_unpack;
    Unpack_one::t<V, P> unpack_one;
    Bigstring::t buf;
    int64_t pos = 0;
    int64_t len = 0;
};
template <typename V, typename P>
struct Alive {
    alive<V, P> a;
};
struct Dead {
    Error::t error;
};
template <typename V, typename P>
struct t {
    std::variant<Alive<V, P>, Dead> state;
};

// When set, `feed`, `feed_string` and `unpack` check the invariant first.
extern bool debug;

template <typename V, typename P>
void invariant(const t<V, P>& b);

template <typename V, typename P>
t<V, P> create(Unpack_one::t<V, P> unpack_one, std::optional<P> partial_unpack = std::nullopt);
template <typename V>
t<V, unit> create_wirepack(wirepack::Type_class::reader<V> reader,
                           Unpack_one::wirepack_options o = {});

// True when no partial state is pending and no byte is left unconsumed.
template <typename V, typename P>
Or_error::t<bool> is_empty(const t<V, P>& b);

using pos_len = Ordered_collection_common::pos_len;
// Appends the range to the unconsumed bytes; a bad range raises and changes nothing.
template <typename V, typename P>
Or_error::t<unit> feed(t<V, P>& b, const Bigstring::t& src, pos_len r = {});
template <typename V, typename P>
Or_error::t<unit> feed_string(t<V, P>& b, std::string_view src, pos_len r = {});

// The values the unconsumed bytes hold, first unpacked first. A failure kills the buffer;
// values unpacked before it in the same call are returned, the error by the next call.
template <typename V, typename P>
Or_error::t<Plinth_queue::t<V>> unpack(t<V, P>& b);

// The buffer's record form; "buf" shows only the unconsumed bytes.
template <typename V, typename P, typename FV, typename FP>
parenlib::Sexp::t sexp_of_t(FV&& sexp_of_value, FP&& sexp_of_partial, const t<V, P>& b);

namespace detail {
parenlib::Sexp::t sexp_of_alive(parenlib::Sexp::t partial_unpack, const Bigstring::t& buf,
                                int64_t pos, int64_t len);
parenlib::Sexp::t sexp_of_dead(const Error::t& e);
[[noreturn]] void invariant_failed(const std::exception_ptr& e, parenlib::Sexp::t buffer);
// Raises a Failure naming the first condition of a live buffer's invariant that fails.
void check_alive(int64_t pos, int64_t len, int64_t buf_length);
Error::t unpack_error(const std::exception_ptr& e);
Error::t consumed_invalid_amount(int64_t n);
Error::t partial_consumed_invalid_amount(int64_t n);
Error::t invalid_data(const Error::t& e);
}  // namespace detail

}  // namespace plinth::Unpack_buffer

// ---- implementation ----

namespace plinth::Unpack_one {

template <typename V, typename P, typename F>
auto map(t<V, P> u, F f) -> t<std::invoke_result_t<F, V>, P> {
    using W = std::invoke_result_t<F, V>;
    return [u = std::move(u),
            f = std::move(f)](const std::optional<P>& partial, std::optional<int64_t> pos,
                              std::optional<int64_t> len, const Bigstring::t& buf) -> result<W, P> {
        result<V, P> r = u(partial, pos, len, buf);
        if (auto* ok = std::get_if<Ok<V>>(&r)) {
            return Ok<W>{f(std::move(ok->value)), ok->n};
        }
        if (auto* more = std::get_if<Not_enough_data<P>>(&r)) {
            return std::move(*more);
        }
        return std::get<Invalid_data>(std::move(r));
    };
}

template <typename V>
t<V, unit> create_wirepack(wirepack::Type_class::reader<V> reader, wirepack_options o) {
    // Reads one value at `pos` that must end exactly at pos + len.
    auto checked_read = [](auto read, const Bigstring::t& buf, int64_t pos,
                           int64_t len) -> std::variant<decltype(read(buf, pos)), Invalid_data> {
        int64_t cell = pos;
        auto v = read(buf, cell);
        if (cell != pos + len) {
            return Invalid_data{detail::pos_ref_mismatch(cell, pos, len)};
        }
        return v;
    };
    return [reader, o, checked_read](const std::optional<unit>&, std::optional<int64_t> pos_opt,
                                     std::optional<int64_t> len_opt,
                                     const Bigstring::t& buf) -> result<V, unit> {
        auto [pos, len] = Ordered_collection_common::get_pos_len_exn(
            Bigstring::length(buf), {.pos = pos_opt, .len = len_opt});
        constexpr int64_t header_length = 8;
        if (len < header_length) {
            return Not_enough_data<unit>{unit{}, 0};
        }
        auto header = checked_read(wirepack::Read_ml::bin_read_int_64bit, buf, pos, header_length);
        if (auto* bad = std::get_if<Invalid_data>(&header)) {
            return std::move(*bad);
        }
        int64_t element_length = std::get<0>(header);
        if (element_length < 0) {
            return Invalid_data{detail::negative_element_length(element_length)};
        }
        if (o.max_element_length && element_length > *o.max_element_length) {
            return Invalid_data{
                detail::element_length_exceeds(element_length, *o.max_element_length)};
        }
        if (element_length > len - header_length) {
            return Not_enough_data<unit>{unit{}, 0};
        }
        // The reader sees the buffer only up to the frame's end: the bytes after it belong to
        // the next frame or are left over from earlier feeds, and must not decide the outcome.
        const Bigstring::t framed =
            Bigstring::sub_shared(buf, {.pos = 0, .len = pos + header_length + element_length});
        auto body = checked_read(reader.read, framed, pos + header_length, element_length);
        if (auto* bad = std::get_if<Invalid_data>(&body)) {
            return std::move(*bad);
        }
        return Ok<V>{std::get<0>(std::move(body)), header_length + element_length};
    };
}

}  // namespace plinth::Unpack_one

namespace plinth::Unpack_buffer {

template <typename V, typename P, typename FV, typename FP>
parenlib::Sexp::t sexp_of_t(FV&&, FP&& sexp_of_partial, const t<V, P>& b) {
    if (const auto* d = std::get_if<Dead>(&b.state)) {
        return detail::sexp_of_dead(d->error);
    }
    const alive<V, P>& a = std::get<Alive<V, P>>(b.state).a;
    return detail::sexp_of_alive(parenlib::Conv::sexp_of_option(sexp_of_partial, a.partial_unpack),
                                 a.buf, a.pos, a.len);
}

template <typename V, typename P>
void invariant(const t<V, P>& b) {
    const auto* live = std::get_if<Alive<V, P>>(&b.state);
    if (live == nullptr) {
        return;
    }
    try {
        detail::check_alive(live->a.pos, live->a.len, Bigstring::length(live->a.buf));
    } catch (...) {
        auto hidden = [](const auto&) { return parenlib::Sexp::atom("<VALUE>"); };
        detail::invariant_failed(std::current_exception(), sexp_of_t(hidden, hidden, b));
    }
}

template <typename V, typename P>
t<V, P> create(Unpack_one::t<V, P> unpack_one, std::optional<P> partial_unpack) {
    return t<V, P>{Alive<V, P>{
        alive<V, P>{std::move(partial_unpack), std::move(unpack_one), Bigstring::create(1), 0, 0}}};
}

template <typename V>
t<V, unit> create_wirepack(wirepack::Type_class::reader<V> reader, Unpack_one::wirepack_options o) {
    return create<V, unit>(Unpack_one::create_wirepack(reader, o));
}

template <typename V, typename P>
Or_error::t<bool> is_empty(const t<V, P>& b) {
    if (const auto* d = std::get_if<Dead>(&b.state)) {
        return Result::Error(d->error);
    }
    const alive<V, P>& a = std::get<Alive<V, P>>(b.state).a;
    return Result::Ok(!a.partial_unpack.has_value() && a.len == 0);
}

namespace detail {

// Room for `n` more bytes after the unconsumed ones, growing to at least twice the size.
template <typename V, typename P>
void ensure_available(alive<V, P>& a, int64_t n) {
    int64_t size = Bigstring::length(a.buf);
    if (size - (a.pos + a.len) >= n) {
        return;
    }
    Bigstring::t grown = Bigstring::create(std::max(a.len + n, 2 * size));
    Bigstring::blit(a.buf, grown, {.src_pos = a.pos, .src_len = a.len, .dst_pos = 0});
    a.buf = std::move(grown);
    a.pos = 0;
}

template <typename V, typename P, typename Length, typename Blit, typename Src>
Or_error::t<unit> feed_gen(t<V, P>& b, const Src& src, pos_len r, Length length, Blit blit) {
    if (debug) {
        invariant(b);
    }
    if (const auto* d = std::get_if<Dead>(&b.state)) {
        return Result::Error(d->error);
    }
    auto [pos, len] = Ordered_collection_common::get_pos_len_exn(length(src), r);
    alive<V, P>& a = std::get<Alive<V, P>>(b.state).a;
    ensure_available(a, len);
    blit(src, pos, len, a.buf, a.pos + a.len);
    a.len += len;
    return Result::Ok(unit{});
}

}  // namespace detail

template <typename V, typename P>
Or_error::t<unit> feed(t<V, P>& b, const Bigstring::t& src, pos_len r) {
    return detail::feed_gen(
        b, src, r, [](const Bigstring::t& s) { return Bigstring::length(s); },
        [](const Bigstring::t& s, int64_t pos, int64_t len, Bigstring::t& dst, int64_t at) {
            Bigstring::blit(s, dst, {.src_pos = pos, .src_len = len, .dst_pos = at});
        });
}

template <typename V, typename P>
Or_error::t<unit> feed_string(t<V, P>& b, std::string_view src, pos_len r) {
    return detail::feed_gen(
        b, src, r, [](std::string_view s) { return static_cast<int64_t>(s.size()); },
        [](std::string_view s, int64_t pos, int64_t len, Bigstring::t& dst, int64_t at) {
            Bigstring::blit_string_bigstring(s.substr(pos, len), dst, {.dst_pos = at});
        });
}

template <typename V, typename P>
Or_error::t<Plinth_queue::t<V>> unpack(t<V, P>& b) {
    if (debug) {
        invariant(b);
    }
    if (const auto* d = std::get_if<Dead>(&b.state)) {
        return Result::Error(d->error);
    }
    alive<V, P>& a = std::get<Alive<V, P>>(b.state).a;
    Plinth_queue::t<V> values;
    auto fail = [&](Error::t e) -> Or_error::t<Plinth_queue::t<V>> {
        b.state = Dead{e};
        if (Plinth_queue::is_empty(values)) {
            return Result::Error(std::move(e));
        }
        return Result::Ok(std::move(values));
    };
    for (;;) {
        if (a.len == 0) {
            a.pos = 0;
            return Result::Ok(std::move(values));
        }
        std::optional<Unpack_one::result<V, P>> r;
        try {
            r.emplace(a.unpack_one(a.partial_unpack, a.pos, a.len, a.buf));
        } catch (...) {
            return fail(detail::unpack_error(std::current_exception()));
        }
        if (auto* ok = std::get_if<Unpack_one::Ok<V>>(&*r)) {
            if (ok->n <= 0 || ok->n > a.len) {
                return fail(detail::consumed_invalid_amount(ok->n));
            }
            a.pos += ok->n;
            a.len -= ok->n;
            a.partial_unpack.reset();
            Plinth_queue::enqueue(values, std::move(ok->value));
        } else if (auto* more = std::get_if<Unpack_one::Not_enough_data<P>>(&*r)) {
            if (more->n < 0 || more->n > a.len) {
                return fail(detail::partial_consumed_invalid_amount(more->n));
            }
            a.pos += more->n;
            a.len -= more->n;
            a.partial_unpack = std::move(more->partial);
            if (a.len > 0) {
                std::memmove(a.buf.data(), a.buf.data() + a.pos, static_cast<size_t>(a.len));
            }
            a.pos = 0;
            return Result::Ok(std::move(values));
        } else {
            return fail(detail::invalid_data(std::get<Unpack_one::Invalid_data>(*r).error));
        }
    }
}

}  // namespace plinth::Unpack_buffer
