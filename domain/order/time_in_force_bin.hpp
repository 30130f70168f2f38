#pragma once

// The binary form of order durations: one byte, 0 (Day) to 3 (IOC).

#include "base/wirepack/lib/derived.hpp"
#include "domain/order/time_in_force.hpp"

namespace tolvar::Time_in_force {
using Bin_io = wirepack::Binable::S<t>;
}
