#pragma once

// The binary form of trading currencies: the byte 0 and the ISO currency's byte, or the byte 1
// and the minor unit's byte (0 to 4). It does not go through the text form, so GBP, ILS and
// ZAR are stored like every other currency.

#include <cstdint>
#include <string_view>
#include <variant>

#include "base/wirepack/lib/derived.hpp"
#include "domain/market/iso_currency_bin.hpp"
#include "domain/symbol/currency.hpp"

namespace tolvar::Symbol::Currency {

namespace Minor {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Minor

namespace detail {
struct form {
    using value_type = t;
    static constexpr std::string_view name = "symbol.Currency.T.T'.t";
    static int64_t size(const t& c) {
        return 1 + std::visit([](auto v) { return wirepack::Bin<decltype(v)>::size(v); }, c);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& c) {
        p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(c.index()));
        return std::visit([&](auto v) { return wirepack::Bin<decltype(v)>::write(p, e, v); }, c);
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) {
        if (wirepack::detail::read_index(c, e, 2, name) == 0) {
            return wirepack::Bin<ISO_currency::t>::read(c, e);
        }
        return wirepack::Bin<Minor::t>::read(c, e);
    }
    static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;

}  // namespace tolvar::Symbol::Currency
