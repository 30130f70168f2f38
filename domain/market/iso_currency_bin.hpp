#pragma once

// The binary form of ISO currencies: the position as one byte, 0 (AED) to 59 (ZAR).

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/iso_currency.hpp"

namespace tolvar::ISO_currency {
using Bin_io = wirepack::Binable::S<t>;
namespace T {
using ISO_currency::Bin_io;
}
}  // namespace tolvar::ISO_currency
