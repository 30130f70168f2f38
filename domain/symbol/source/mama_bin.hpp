#pragma once

// The binary form of middleware symbols: the symbol's string, then the feed's form.

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/source/mama.hpp"
#include "domain/symbol/source/mama_feed_bin.hpp"

namespace tolvar::Symbol::Mama {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Mama
