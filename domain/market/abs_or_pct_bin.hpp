#pragma once

// The binary form of absolute-or-percentage amounts: tag byte 0 (Abs) or 1 (Pct), then the
// 8-byte double.

#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/abs_or_pct.hpp"

// Both arguments are 8-byte doubles, whatever their text converters.
template <>
struct wirepack::detail::converter_form<tolvar::Abs_or_pct::detail::decimal_conv, double> {
    using type = Bin<double>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Abs_or_pct::detail::percent_conv, double> {
    using type = Bin<double>;
};

namespace tolvar::Abs_or_pct {
TOLVAR_STABLE_BIN_IO(Abs_or_pct, t)
}  // namespace tolvar::Abs_or_pct
