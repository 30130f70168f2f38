#pragma once

// The binary form of the domain's identifiers: their string's form, read back unchecked.

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/market/identifier.hpp"

namespace tolvar::Identifier {

template <typename Unit>
struct Bin_form {
    using value_type = typename Make<Unit>::t;
    using El = wirepack::Bin<std::string>;
    static constexpr std::string_view name = El::name;
    static int64_t size(const value_type& x) { return El::size(x.text()); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        return El::write(p, e, x.text());
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return value_type::unchecked(El::read(c, e));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

// The nine converters of a unit's identifier: Bin_io<Account>.
template <typename Unit>
using Bin_io = wirepack::Binable::S<typename Make<Unit>::t, Bin_form<Unit>>;

}  // namespace tolvar::Identifier
