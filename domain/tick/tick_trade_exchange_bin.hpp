#pragma once

// The binary form of trade exchanges: the constructor's index byte (0 to 26), and for
// `Unknown_exchange` (25) its string. An index above 26 is a `Sum_tag` error.

#include "base/wirepack/lib/bin.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Tick_trade_exchange {

TOLVAR_BIN_FORM(t, "tick_trade_exchange.t")

}  // namespace tolvar::Tick_trade_exchange
