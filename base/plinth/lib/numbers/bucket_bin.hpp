#pragma once

// The binary form of a bucket: the level, then the size, each in the level type's form.

#include "base/plinth/lib/numbers/bucket.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Bucket {
template <typename D>
using Bin_io = wirepack::Binable::S<typename Make<D>::t>;
}  // namespace plinth::Bucket
