/*
 * Builds the binary converters of underlyings on top of those the symbol type S supplies, so the
 * symbol's own layout is left to S. The underlying's form handles its tag and passes an index's
 * record on to the record's form, and any other argument straight to S. Within each form, size,
 * write and read have to describe the same bytes in the same order, so a change to one needs the
 * matching change in the other two.
 */
#pragma once

// The binary forms of option underlyings: an index is its tag byte (0 to 3); an index record
// its tag byte and then the symbol; an underlying its tag byte (0 to 3) and then its argument.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/wirepack/lib/derived.hpp"
#include "domain/contract/options_underlying.hpp"

namespace tolvar::Options::Underlying {

namespace Index {
using Bin_io = wirepack::Binable::S<t>;
namespace T {
using Index::Bin_io;
}
}  // namespace Index

namespace Index_info {
template <symbol_traits S>
struct form {
    using value_type = t<S>;
    static constexpr std::string_view name = "options.Underlying.Index_info.t";
    // The 1 is the index's tag byte: a symbol of 5 bytes makes a record of 6, and an underlying of
    // 7 once its own tag is added.
    static int64_t size(const t<S>& i) { return 1 + S::bin_size_t(i.risk_pricing_symbol); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t<S>& i) {
        p = wirepack::Bin<Index::t>::write(p, e, i.index);
        return S::bin_write_t_(p, e, i.risk_pricing_symbol);
    }
    static t<S> read(wirepack::sptr_ptr c, wirepack::eptr e) {
        // Both reads advance the same cursor, so the index has to be taken before the symbol, in
        // the order write puts them.
        const Index::t index = wirepack::Bin<Index::t>::read(c, e);
        return {index, S::bin_read_t_(c, e)};
    }
    static t<S> read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
template <symbol_traits S>
using Bin_io = wirepack::Binable::S<t<S>, form<S>>;
}  // namespace Index_info

template <symbol_traits S>
struct form {
    using value_type = t<S>;
    static constexpr std::string_view name = "options.Underlying.t";
    static int64_t size(const t<S>& u) {
        return 1 + std::visit(
                       [](const auto& x) -> int64_t {
                           if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>,
                                                        Index_underlying<S>>) {
                               return Index_info::form<S>::size(x.info);
                           } else {
                               return S::bin_size_t(x.symbol);
                           }
                       },
                       u);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t<S>& u) {
        // The tag is the alternative's position in the variant `t`, so reordering the alternatives
        // would change the stored bytes and no longer match the cases in read. An index underlying
        // on TAIEX starts with the bytes 2, 2: its constructor, then the index.
        p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(u.index()));
        return std::visit(
            [&](const auto& x) {
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>,
                                             Index_underlying<S>>) {
                    return Index_info::form<S>::write(p, e, x.info);
                } else {
                    return S::bin_write_t_(p, e, x.symbol);
                }
            },
            u);
    }
    static t<S> read(wirepack::sptr_ptr c, wirepack::eptr e) {
        // The 4 is the number of constructors, and the default branch stands for tag 3; a fifth
        // constructor would need the count, a case here and a place in the variant.
        switch (wirepack::detail::read_index(c, e, 4, name)) {
        case 0:
            return Domestic_equity<S>{S::bin_read_t_(c, e)};
        case 1:
            return Foreign_equity<S>{S::bin_read_t_(c, e)};
        case 2:
            return Index_underlying<S>{Index_info::form<S>::read(c, e)};
        default:
            return Unspecified<S>{S::bin_read_t_(c, e)};
        }
    }
    static t<S> read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
template <symbol_traits S>
using Bin_io = wirepack::Binable::S<t<S>, form<S>>;

}  // namespace tolvar::Options::Underlying
