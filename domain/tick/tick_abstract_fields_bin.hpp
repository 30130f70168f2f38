#pragma once

// The binary form of the optional tick fields: the count of items, then each item's index byte
// (0 to 20) and payload; an update inside `Deltas` is its index byte (0 to 12) and payload.
// Prices are 8-byte floats, refused on writing and on reading when NaN or infinite; times of
// day are 8-byte floats of seconds since midnight, refused on reading outside the day. An index
// out of range is a `Sum_tag` error naming "tick_abstract_fields.item" or
// "tick_abstract_fields.Delta.t".

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/plinth/lib/prelude/common_bin.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/market/dir_bin.hpp"
#include "domain/tick/tick_abstract_fields.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Tick_abstract_fields::detail::decimal_conv,
                                        double> {
    using type = plinth::Common::Decimal_form;
};
template <>
struct wirepack::detail::converter_form<tolvar::Tick_abstract_fields::detail::opt_decimal_conv,
                                        std::optional<double>> {
    using type = Form::option<plinth::Common::Decimal_form>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Tick_abstract_fields::detail::exchange_conv,
                                        tolvar::Tick_trade_exchange::t> {
    using type = tolvar::Tick_trade_exchange::Bin_form;
};

namespace tolvar::Tick_abstract_fields {

struct Bin_form {
    using value_type = t;
    using Items = wirepack::Form::list<wirepack::Bin<detail::Item::t>>;
    static constexpr std::string_view name = "tick_abstract_fields.t";
    static int64_t size(const t& x) { return Items::size(detail::access::of(x)); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& x) {
        return Items::write(p, e, detail::access::of(x));
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return detail::access::make(Items::read(c, e));
    }
    [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

using Bin_io = wirepack::Binable::S<t, Bin_form>;

}  // namespace tolvar::Tick_abstract_fields
