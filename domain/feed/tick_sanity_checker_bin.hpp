#pragma once

// The binary form of a checker: the two optional ticks (byte 00, or 01 and the tick), the skip
// count as a variable-length integer and the version-2 configuration, with no header.

#include <cstdint>
#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/feed/tick_sanity_checker.hpp"

namespace tolvar::Tick_sanity {

struct Bin_form {
    using value_type = t;
    static constexpr std::string_view name = "tick_sanity.t";
    static int64_t size(const t& x);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x);
    static t read(wirepack::sptr_ptr c, wirepack::eptr e);
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

using Bin_io = wirepack::Binable::S<t, Bin_form>;

}  // namespace tolvar::Tick_sanity
