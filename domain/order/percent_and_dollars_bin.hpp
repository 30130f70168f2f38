#pragma once

// The binary form of percent-and-dollars pairs: the percentage's double, then the dollar
// amount's, 8 bytes each.

#include "base/wirepack/lib/derived.hpp"
#include "domain/order/percent_and_dollars.hpp"

namespace tolvar::Percent_and_dollars {
using Bin_io = wirepack::Binable::S<t>;
}
