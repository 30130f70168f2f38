#pragma once

// The binary form of trade exchanges: the constructor's index byte (0 to 26), and for
// `Unknown_exchange` (25) its string. An index above 26 is a `Sum_tag` error.

#include <cstdint>
#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Tick_trade_exchange {

struct Bin_form {
    using value_type = t;
    static constexpr std::string_view name = "tick_trade_exchange.t";
    static int64_t size(const t& x);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x);
    static t read(wirepack::sptr_ptr c, wirepack::eptr e);
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

using Bin_io = wirepack::Binable::S<t, Bin_form>;

}  // namespace tolvar::Tick_trade_exchange
