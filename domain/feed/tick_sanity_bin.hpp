#pragma once

// Binary forms of the tick-sanity configurations, derived from their records: fields in
// declaration order, an absent limit byte 00 and a present one 01 and the value (8-byte
// doubles for floats, spans and percentages, the integer code for the skipped-tick count),
// enumerations and trade-price tests as the 4-byte tag of their name (a `Both` holds its two
// members, each with its own tag). A tag that names no constructor is `Variant` naming the
// record, or the trade-price test inside one.

#include <optional>
#include <utility>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/feed/tick_sanity.hpp"
#include "domain/forms/bin_form.hpp"

template <>
struct wirepack::detail::converter_form<
    tolvar::Tick_sanity::Stable::V1::Config::Trade_price_test::detail::both_conv,
    std::pair<tolvar::Tick_sanity::Stable::V1::Config::Trade_price_test::trade_to_trade,
              tolvar::Tick_sanity::Stable::V1::Config::Trade_price_test::trade_through>> {
    using type = wirepack::Form::pair<
        wirepack::Bin<tolvar::Tick_sanity::Stable::V1::Config::Trade_price_test::trade_to_trade>,
        wirepack::Bin<tolvar::Tick_sanity::Stable::V1::Config::Trade_price_test::trade_through>>;
};

namespace tolvar::Tick_sanity {
namespace Stable::V1::Config {
TOLVAR_BIN_IO_OF(Trade_price_test)
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Stable::V1::Config
namespace Stable::V2::Config {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Stable::V2::Config
namespace Config {
using Bin_io_trade_price_test = Stable::V1::Config::Trade_price_test::Bin_io;
}  // namespace Config
}  // namespace tolvar::Tick_sanity
