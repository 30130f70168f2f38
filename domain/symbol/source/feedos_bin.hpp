#pragma once

// The binary form of Feedos symbols: the three strings in field order, no tag.

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/source/feedos.hpp"

namespace tolvar::Symbol::Feedos {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Feedos
