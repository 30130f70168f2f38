#pragma once

// Framed values and binable constructors.
//
// A frame is the payload's length L as 8 raw little-endian bytes (the `int64_bits` form),
// then the L bytes of the value's binary form.
//
// `Make_binable<D>` is the form of a type serialised through a representation: D gives
//   using t; using Repr;                       // Repr: the representation's form (Bin<R>)
//   static R to_binable(const t&); static t of_binable(R);
// `Make_iterable_binable<D>` is the form of a container: its element count in the length code,
// then its elements in `iter` order; D gives
//   using t; using El;                         // El: the element's form (Bin<E>)
//   static constexpr std::string_view module_name = "...";  // "" when it has none
//   static int64_t length(const t&);
//   static void iter(const t&, F f);           // f(element) for every element
//   static Acc init(int64_t n); static Acc insert(Acc, E, int64_t i); static t finish(Acc);
// The forms of parameterised types instantiate these with a description of the instance, whose
// representation or element form already names the parameters' forms: `Make_binable1` and
// `Make_binable2` are `Make_binable` but for their reader record (below), and
// `Make_iterable_binable1` and `Make_iterable_binable2` are `Make_iterable_binable` itself.
// All give a type its nine converters through `Binable::S<t, Form>`.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/type_class.hpp"

namespace wirepack::Utils {

inline constexpr int64_t frame_header_length = 8;

struct dump_options {
    bool header = false;
};
// A new buffer of exactly the value's binary form, preceded by the frame header when asked.
template <typename T>
Common::buf bin_dump(const Type_class::writer<T>& w, const T& v, dump_options o = {}) {
    const int64_t n = w.size(v);
    const int64_t start = o.header ? frame_header_length : 0;
    Common::buf b(start + n);
    if (o.header) {
        Write_ml::bin_write_int64_bits(b, 0, n);
    }
    if (w.write(b, start, v) != start + n) {
        throw parenlib::Failure("Wirepack.Utils.bin_dump: size changed during writing");
    }
    return b;
}

struct stream_options {
    std::optional<int64_t> max_size = std::nullopt;
};

namespace detail {
// Payloads up to this size are read with one call; longer ones in chunks into a buffer that
// grows with what the stream delivers, so a forged header cannot size an allocation by itself.
inline constexpr int64_t chunk = int64_t{1} << 20;

// The payload of length n, read with `read_bytes` (buffer, pos, count).
template <typename Read_bytes>
Common::buf read_payload(Read_bytes& read_bytes, Common::buf header, int64_t n) {
    if (n <= frame_header_length) {
        read_bytes(header, 0, n);
        return header;
    }
    if (n <= chunk) {
        Common::buf b(n);
        read_bytes(b, 0, n);
        return b;
    }
    Common::buf b(chunk);
    int64_t got = 0;
    while (got < n) {
        if (got == b.length()) {
            Common::buf bigger(std::min(n, 2 * b.length()));
            Common::blit_buf(b, bigger, got);
            b = std::move(bigger);
        }
        const int64_t count = std::min(n, b.length()) - got;
        read_bytes(b, got, count);
        got += count;
    }
    return b;
}
}  // namespace detail

// One framed value from a stream; `read_bytes` (buffer, pos, count) must store exactly count
// bytes of the stream at pos.
template <typename T, typename Read_bytes>
T bin_read_stream(Read_bytes read_bytes, const Type_class::reader<T>& r, stream_options o = {}) {
    Common::buf header(frame_header_length);
    read_bytes(header, 0, frame_header_length);
    Common::pos p = 0;
    const int64_t n = Read_ml::bin_read_int64_bits(header, p);
    // A negative length can never frame a value: it fails here, before `read_bytes` sees it.
    if (n < 0 || n > Encoding::max_int) {
        throw parenlib::Failure(
            parenlib::format("Wirepack.Utils.bin_read_stream: size header overflow: %d", n));
    }
    if (o.max_size && n > *o.max_size) {
        throw parenlib::Failure(parenlib::format(
            "Wirepack.Utils.bin_read_stream: size exceeds max_size: %d > %d", n, *o.max_size));
    }
    Common::buf payload = detail::read_payload(read_bytes, std::move(header), n);
    p = 0;
    T v = r.read(payload, p);
    if (p != n) {
        throw parenlib::Failure(parenlib::format(
            "Wirepack.Utils.bin_read_stream: protocol lied about length of value: expected %d, "
            "received %d",
            n, p));
    }
    return v;
}

// The form of D::t through D's representation.
template <typename D>
struct Make_binable {
    using value_type = typename D::t;
    using Repr = typename D::Repr;
    static constexpr std::string_view name = Repr::name;
    static int64_t size(const value_type& v) { return Repr::size(D::to_binable(v)); }
    static sptr write(sptr p, eptr e, const value_type& v) {
        return Repr::write(p, e, D::to_binable(v));
    }
    static value_type read(sptr_ptr c, eptr e) { return D::of_binable(Repr::read(c, e)); }
    static value_type read_after_tag(sptr_ptr c, eptr e, int64_t hash) {
        return D::of_binable(Repr::read_after_tag(c, e, hash));
    }
    // The representation's safe reader, then the conversion.
    static value_type safe_read(const Common::buf& b, Common::pos_ref p) {
        return D::of_binable(Binable::S<typename Repr::value_type, Repr>::bin_read_t(b, p));
    }
};

namespace detail {
inline constexpr std::string_view make_binable1_reader =
    "Wirepack.Utils.Make_binable1.bin_reader_t";
inline constexpr std::string_view make_binable2_reader =
    "Wirepack.Utils.Make_binable2.bin_reader_t";

// `Make_binable` whose reader record refuses a variant tag, naming `Reader`, while the form's
// own after-tag reader still delegates to the representation's.
template <typename D, const std::string_view& Reader>
struct Make_binable_n : Make_binable<D> {
    static constexpr auto record_read_after_tag = Type_class::wrong_type<typename D::t, Reader>;
};
}  // namespace detail

// The form of a type with one (two) parameters through its representation.
template <typename D>
struct Make_binable1 : detail::Make_binable_n<D, detail::make_binable1_reader> {};
template <typename D>
struct Make_binable2 : detail::Make_binable_n<D, detail::make_binable2_reader> {};

// The form of the container D::t.
template <typename D>
struct Make_iterable_binable {
    using value_type = typename D::t;
    using El = typename D::El;
    static constexpr std::string_view name = "t";
    // Its safe reader lets exceptions other than read errors pass unchanged.
    static constexpr bool wraps_read_exceptions = false;

    static int64_t size(const value_type& v) {
        int64_t total = 0;
        int64_t count = 0;
        D::iter(v, [&](const auto& x) {
            total += El::size(x);
            ++count;
        });
        const int64_t n = D::length(v);
        if (count != n) {
            concurrent_modification("bin_size_t");
        }
        return Encoding::size_nat0(n) + total;
    }
    static sptr write(sptr p, eptr e, const value_type& v) {
        const int64_t n = D::length(v);
        p = Encoding::write_nat0(p, e, n);
        int64_t count = 0;
        D::iter(v, [&](const auto& x) {
            p = El::write(p, e, x);
            ++count;
        });
        if (count != n) {
            concurrent_modification("bin_write_t_");
        }
        return p;
    }
    // The count is trusted: exactly n elements are read, and a count beyond the data ends in
    // `Buffer_short` from the element reader. `init` sizes the container, so it is told no more
    // elements than bytes remain: the count alone must not size an allocation.
    static value_type read(sptr_ptr c, eptr e) {
        const int64_t n = Encoding::read_nat0<Encoding::rewind::start>(*c, e);
        auto acc = D::init(std::min<int64_t>(n, e - *c));
        for (int64_t i = 0; i < n; ++i) {
            acc = D::insert(std::move(acc), El::read(c, e), i);
        }
        return D::finish(std::move(acc));
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }

private:
    [[noreturn]] static void concurrent_modification(std::string_view op) {
        if (D::module_name.empty()) {
            Common::raise_concurrent_modification(op);
        }
        Common::raise_concurrent_modification(parenlib::format("%s.%s", D::module_name, op));
    }
};

// The form of a container with one (two) parameters.
template <typename D>
using Make_iterable_binable1 = Make_iterable_binable<D>;
template <typename D>
using Make_iterable_binable2 = Make_iterable_binable<D>;

}  // namespace wirepack::Utils
