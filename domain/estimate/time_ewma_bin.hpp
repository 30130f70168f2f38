#pragma once

// Binary forms of the moving average, derived field by field from its records: the
// configuration (`Config::Bin_io`: halflife and jitter as 8-byte doubles, the mode's 4-byte
// tag, the sample count's integer code, each optional span as its flag byte and double), then
// the state (value, weight, count, the optional pair of times, last value, last weight). Read
// back without checks; the after-tag readers fail naming the record.

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/estimate/time_ewma.hpp"
#include "domain/estimate/time_ewma_config.hpp"

namespace tolvar::Time_ewma {
template <typename D>
using Bin_io = wirepack::Binable::S<poly_t<D>>;
}  // namespace tolvar::Time_ewma
