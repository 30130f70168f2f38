#pragma once

// The binary form of ticks: the 20 fields in declaration order, each in its own form (the
// symbol as a string, sizes and volume as variable-length integers, times and times of day as
// 8-byte floats, the books as counts and elements). A time or time of day that its writers
// cannot show (field_conv.hpp) is refused by the reader with the time's own error, at the
// value's position, so that every tick read writes back.

#include <cstdint>
#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Tick {

struct Bin_form {
    using value_type = t;
    static constexpr std::string_view name = "tick.T.t";
    static int64_t size(const t& x);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x);
    static t read(wirepack::sptr_ptr c, wirepack::eptr e);
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

using Bin_io = wirepack::Binable::S<t, Bin_form>;

}  // namespace tolvar::Tick
