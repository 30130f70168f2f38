#pragma once

// Ticks have no equality of their own: tests compare their binary forms, which hold every
// field bit for bit (a NaN time equal to itself).

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "domain/tick/tick_bin.hpp"

namespace tick_test {

inline bin_test::Bytes bytes(const tolvar::Tick::t& x) {
    return bin_test::dump<tolvar::Tick::Bin_io>(x);
}

}  // namespace tick_test
