#pragma once

// The binary forms of the order-file field vocabularies: the constructor's index byte, then
// the argument (a trading symbol or a text as a length-prefixed string).

#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/order/order_file_fields.hpp"

namespace tolvar::Order_file {
TOLVAR_BIN_IO_OF(Halt_resume_data)
TOLVAR_BIN_IO_OF(Dir_marking)
TOLVAR_BIN_IO_OF(Time_in_force)
}  // namespace tolvar::Order_file
