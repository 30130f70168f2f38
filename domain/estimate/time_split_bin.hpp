#pragma once

// The binary form of time-split configurations: the salt as a string, the pairs as an array
// (each the slice's form, then the weight's integer code), the interval length as an 8-byte
// double, the daily flag as one byte. Read back without validating.

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/estimate/time_split.hpp"
#include "domain/forms/bin_form.hpp"

namespace tolvar::Time_split::Config {

namespace detail {
using Bin_fields::slot;
template <typename Sf, typename C = t<typename Sf::value_type>>
using form =
    Bin_fields::form<C, Time_split::detail::location, slot<&C::salt, wirepack::Bin<std::string>>,
                     slot<&C::slices_and_weights,
                          wirepack::Form::array<wirepack::Form::pair<Sf, wirepack::Bin<int64_t>>>>,
                     slot<&C::interval_length, wirepack::Bin<double>>,
                     slot<&C::changes_daily, wirepack::Bin<bool>>>;
}  // namespace detail

// The nine converters over the slice's form.
template <typename S, typename Sf = wirepack::Bin<S>>
using Bin_io = wirepack::Binable::S<t<S>, detail::form<Sf>>;

}  // namespace tolvar::Time_split::Config

namespace tolvar::Time_split::Stable::V1::Config {
using Time_split::Config::Bin_io;
}  // namespace tolvar::Time_split::Stable::V1::Config
