#pragma once

// The binary form of a byte quantity: its preferred unit as a hashed-constructor tag (4 bytes),
// then the byte count as a float (8 bytes).

#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Byte_units {
inline int64_t bin_size_t(const t&) {
    return 12;
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    p = wirepack::Bin<Measure::t>::write(p, e, x.preferred_measure);
    return wirepack::Bin<double>::write(p, e, x.bytes);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    const Measure::t m = wirepack::Bin<Measure::t>::read(c, e);
    return {m, wirepack::Bin<double>::read(c, e)};
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("byte_units.T.t");
}
using Bin_io = wirepack::Binable::S<t>;

namespace Measure {
// The unit's tag, 4 bytes.
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Measure
}  // namespace plinth::Byte_units
