#pragma once

// The nine binary converters of a type, in their order: `bin_size_t`, `bin_write_t`,
// `bin_write_t_`, `bin_read_t`, `bin_read_t_`, `bin_read_t__`, `bin_writer_t`, `bin_reader_t`,
// `bin_t`. `Binable::S<T>` makes them from T's form (base/wirepack/lib/bin.hpp); a module offers
// them as `using Bin_io = wirepack::Binable::S<t>;`.
//
// The safe writer checks the position once (negative: "index out of bounds", beyond the
// length: `Buffer_short`) and writes through raw addresses. The safe reader does the same and
// reports a read-error code as `Read_error` at the cursor (the tag's first byte for `Variant`),
// any other exception, `Buffer_short` included, as `Read_exc` with the cursor's position; its
// cell changes only on success. A form with a safe reader of its own (`F::safe_read`) uses it;
// one with `F::record_read_after_tag` puts that in the reader record instead of its own
// after-tag reader.

#include "base/wirepack/lib/type_class.hpp"

namespace wirepack::Binable {

namespace detail {
// The after-tag reader of the reader record: the form's own, unless the form gives its record
// another (`F::record_read_after_tag`).
template <typename T, typename F>
constexpr Unsafe_read_c::after_tag_reader<T>
record_after_tag(Unsafe_read_c::after_tag_reader<T> own) {
    if constexpr (requires { F::record_read_after_tag; }) {
        return F::record_read_after_tag;
    } else {
        return own;
    }
}
}  // namespace detail

template <typename T, typename F = Bin<T>>
struct S {
    static int64_t bin_size_t(const T& v) { return F::size(v); }
    static Common::pos bin_write_t(Common::buf& b, Common::pos p, const T& v) {
        return Write_c::make(F::write, b, p, v);
    }
    static sptr bin_write_t_(sptr p, eptr e, const T& v) { return F::write(p, e, v); }
    static T bin_read_t(const Common::buf& b, Common::pos_ref p) {
        if constexpr (requires { F::safe_read(b, p); }) {
            return F::safe_read(b, p);
        } else if constexpr (requires { requires !F::wraps_read_exceptions; }) {
            return Read_c::make(F::read, b, p);
        } else {
            return Read_c::make_wrapping(F::read, b, p);
        }
    }
    static T bin_read_t_(sptr_ptr c, eptr e) { return F::read(c, e); }
    static T bin_read_t__(sptr_ptr c, eptr e, int64_t hash) {
        return F::read_after_tag(c, e, hash);
    }
    static constexpr Type_class::writer<T> bin_writer_t{bin_size_t, bin_write_t, bin_write_t_};
    static constexpr Type_class::reader<T> bin_reader_t{
        bin_read_t, bin_read_t_, detail::record_after_tag<T, F>(bin_read_t__)};
    static constexpr Type_class::t<T> bin_t{bin_writer_t, bin_reader_t};
};

}  // namespace wirepack::Binable

namespace wirepack::Type_class {
// The records of any type with a binary form.
template <typename T>
constexpr const Type_class::t<T>& of_bin() {
    return Binable::S<T>::bin_t;
}
}  // namespace wirepack::Type_class
