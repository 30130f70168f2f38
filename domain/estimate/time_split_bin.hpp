#pragma once

// The binary form of time-split configurations: the salt as a string, the pairs as an array
// (each the slice's form, then the weight's integer code), the interval length as an 8-byte
// double, the daily flag as one byte. Read back without validating.

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/estimate/time_split.hpp"

namespace tolvar::Time_split::Config {

namespace detail {
template <typename Sf>
struct form {
    using slice = typename Sf::value_type;
    using value_type = t<slice>;
    using pairs_form = wirepack::Form::array<wirepack::Form::pair<Sf, wirepack::Bin<int64_t>>>;
    static constexpr std::string_view name = Time_split::detail::location;
    static int64_t size(const value_type& c) {
        return wirepack::Bin<std::string>::size(c.salt) + pairs_form::size(c.slices_and_weights) +
               wirepack::Bin<double>::size(c.interval_length) +
               wirepack::Bin<bool>::size(c.changes_daily);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& c) {
        p = wirepack::Bin<std::string>::write(p, e, c.salt);
        p = pairs_form::write(p, e, c.slices_and_weights);
        p = wirepack::Bin<double>::write(p, e, c.interval_length);
        return wirepack::Bin<bool>::write(p, e, c.changes_daily);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        value_type r;
        r.salt = wirepack::Bin<std::string>::read(c, e);
        r.slices_and_weights = pairs_form::read(c, e);
        r.interval_length = wirepack::Bin<double>::read(c, e);
        r.changes_daily = wirepack::Bin<bool>::read(c, e);
        return r;
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

// The nine converters over the slice's form.
template <typename S, typename Sf = wirepack::Bin<S>>
using Bin_io = wirepack::Binable::S<t<S>, detail::form<Sf>>;

}  // namespace tolvar::Time_split::Config

namespace tolvar::Time_split::Stable::V1::Config {
using Time_split::Config::Bin_io;
}  // namespace tolvar::Time_split::Stable::V1::Config
