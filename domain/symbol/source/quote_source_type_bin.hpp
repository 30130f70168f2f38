#pragma once

// The binary form of quote-source types: one byte, the position in declaration order.

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/source/quote_source_type.hpp"

namespace tolvar::Symbol::Quote_source_type {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Quote_source_type
