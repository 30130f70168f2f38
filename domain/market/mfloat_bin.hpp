#pragma once

// The binary form of marked floats: the float's 8 bytes, unaffected by the mark. Offered as the
// type's own converters, so that maps, sets and records of marked floats have binary forms too.

#include "base/wirepack/lib/binable.hpp"
#include "domain/market/mfloat.hpp"

namespace tolvar::Mfloat {

inline int64_t bin_size_t(const t& x) {
    return wirepack::Bin<double>::size(x.value);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    return wirepack::Bin<double>::write(p, e, x.value);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    return t{wirepack::Bin<double>::read(c, e)};
}
inline t bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash, parenlib::tag<t> = {}) {
    return t{wirepack::Bin<double>::read_after_tag(c, e, hash)};
}
using Bin_io = wirepack::Binable::S<t>;

}  // namespace tolvar::Mfloat
