#pragma once

// Binary forms of the zone-file records, from their declarations: a regime is its offset (a
// float), its daylight-saving flag (one byte) and its abbreviation (a string); a transition
// its two times and its regime; a leap-second record its two floats; a digest the string of
// its 16 raw bytes.

#include "base/plinth/lib/time/zone.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Zone::Stable::V1 {
namespace Regime {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Regime
namespace Transition {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Transition
namespace Leap_second {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Leap_second
namespace Digest {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Digest
}  // namespace plinth::Zone::Stable::V1
