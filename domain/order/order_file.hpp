#pragma once

// The order-file unit in one include: its entries, their line format, and the symbol modules
// an order file names.

#include "domain/order/order_file_entry.hpp"
#include "domain/order/order_file_fields.hpp"
#include "domain/order/order_file_line.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace tolvar::Order_file {
using Trading = Symbol::Trading;
using Reuters = Symbol::Reuters;
namespace Currency = Symbol::Currency;
using Route = Symbol::Route;
}  // namespace tolvar::Order_file
