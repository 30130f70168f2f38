#pragma once

// The binary forms of the memory statistics and settings: the fields in order, the three
// pretty floats as 8-byte floats.

#include "base/plinth/lib/system/plinth_gc.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"

template <>
struct wirepack::detail::converter_form<plinth::Plinth_gc::pretty_float, double> {
    using type = Bin<double>;
};

namespace plinth::Plinth_gc {
namespace Stat {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Stat
namespace Control {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Control
}  // namespace plinth::Plinth_gc
