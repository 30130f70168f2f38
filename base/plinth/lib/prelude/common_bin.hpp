#pragma once

// Binary forms of the prelude's types: a decimal is a float that is checked before it is sized
// or written and after it is read; the access types have no values, so every converter fails
// (naming "common.read_only" for all three).

#include <cmath>
#include <concepts>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Common {

struct Decimal_form {
    using value_type = decimal;
    static constexpr std::string_view name = wirepack::Form::names::float_;
    static decimal checked(decimal d) {
        if (!std::isfinite(d)) {
            throw detail::Decimal_nan_or_inf();
        }
        return d;
    }
    static int64_t size(const decimal& d) { return wirepack::Size::bin_size_float(checked(d)); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const decimal& d) {
        return wirepack::Unsafe_write_c::bin_write_float(p, e, checked(d));
    }
    static decimal read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return checked(wirepack::Unsafe_read_c::bin_read_float(c, e));
    }
    [[noreturn]] static decimal read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
using Decimal_bin = wirepack::Binable::S<decimal, Decimal_form>;

namespace detail {
inline constexpr std::string_view access_name = "common.read_only";
[[noreturn]] inline void no_access_value() {
    throw wirepack::Common::Empty_type(std::string(access_name));
}
[[noreturn]] inline void no_access_read() {
    throw wirepack::Unsafe_read_c::Error(
        wirepack::Common::Read_error_code::Empty_type{std::string(access_name)});
}
}  // namespace detail

template <typename T>
concept access_type =
    std::same_as<T, read_only> || std::same_as<T, immutable> || std::same_as<T, read_write>;

// The access types' converters.
template <access_type T>
[[noreturn]] int64_t bin_size_t(const T&) {
    detail::no_access_value();
}
template <access_type T>
[[noreturn]] wirepack::sptr bin_write_t_(wirepack::sptr, wirepack::eptr, const T&) {
    detail::no_access_value();
}
template <access_type T>
[[noreturn]] T bin_read_t_(wirepack::sptr_ptr, wirepack::eptr, parenlib::tag<T>) {
    detail::no_access_read();
}
template <access_type T>
[[noreturn]] T bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t, parenlib::tag<T>) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type(detail::access_name);
}

// Each access type's family (`bin_size_read_only` is `Read_only_bin::bin_size_t`, ...).
using Read_only_bin = wirepack::Binable::S<read_only>;
using Immutable_bin = wirepack::Binable::S<immutable>;
using Read_write_bin = wirepack::Binable::S<read_write>;

}  // namespace plinth::Common
