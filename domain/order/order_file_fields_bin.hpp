#pragma once

// The binary forms of the order-file field vocabularies: the constructor's index byte, then
// the argument (a trading symbol or a text as a length-prefixed string).

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/identifier_field_bin.hpp"
#include "domain/order/order_file_fields.hpp"

namespace tolvar::Order_file {
namespace Halt_resume_data {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Dir_marking {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Time_in_force {
using Bin_io = wirepack::Binable::S<t>;
}
}  // namespace tolvar::Order_file
