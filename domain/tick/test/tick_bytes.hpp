#pragma once

// Ticks and trade exchanges have no equality of their own: tests compare their binary forms,
// which hold every field bit for bit (a NaN time equal to itself).

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "domain/tick/tick_bin.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"

namespace tick_test {

inline bin_test::Bytes bytes(const tolvar::Tick::t& x) {
    return bin_test::dump<tolvar::Tick::Bin_io>(x);
}

inline bin_test::Bytes bytes(const tolvar::Tick_trade_exchange::t& x) {
    return bin_test::dump<tolvar::Tick_trade_exchange::Bin_io>(x);
}

}  // namespace tick_test
