#pragma once

// The binary forms of order-file entries: records as their fields one after another (floats
// and the time stamp in 8 bytes, integers in the variable-length code, `show` as an option,
// texts and identifiers as length-prefixed strings), `Entry` as its index byte then the
// argument.

#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/order/order_file_entry.hpp"
#include "domain/order/order_file_fields_bin.hpp"

namespace tolvar::Order_file {
TOLVAR_BIN_IO_OF(Order)
TOLVAR_BIN_IO_OF(Cancel)
TOLVAR_BIN_IO_OF(Entry)
TOLVAR_BIN_IO_OF(Line)
}  // namespace tolvar::Order_file
