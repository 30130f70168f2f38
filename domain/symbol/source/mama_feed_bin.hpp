#pragma once

// The binary forms of feeds: the source's form, then the transport's position byte.

#include "base/wirepack/lib/derived.hpp"
#include "domain/symbol/source/mama_feed.hpp"
#include "domain/symbol/source/mama_feed_source_bin.hpp"

namespace tolvar::Symbol::Mama::Feed {
using Transport_bin_io = wirepack::Binable::S<transport>;
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Symbol::Mama::Feed
