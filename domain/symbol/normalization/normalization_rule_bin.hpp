#pragma once

// The binary forms of normalisation actions (an index byte, the factor of `Multiplier` in the
// variable-length code) and rules (market, book, the price as an option of 8 bytes).

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/normalization/normalization_rule.hpp"

namespace tolvar::Symbol::Normalization::Rule {
using Action_bin_io = wirepack::Binable::S<action>;
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Normalization::Rule
