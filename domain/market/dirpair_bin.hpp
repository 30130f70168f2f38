#pragma once

// The binary form of per-direction pairs: the buy value's form, then the sell value's; no tag.

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/market/dirpair.hpp"

namespace tolvar::Dirpair {

namespace detail {
template <typename El, typename Access, const std::string_view& Name>
struct form {
    using value_type = any<typename El::value_type, Access>;
    static constexpr std::string_view name = Name;
    static int64_t size(const value_type& p) { return El::size(p.buy()) + El::size(p.sell()); }
    static wirepack::sptr write(wirepack::sptr ptr, wirepack::eptr end, const value_type& p) {
        return El::write(El::write(ptr, end, p.buy()), end, p.sell());
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr end) {
        auto buy = El::read(c, end);
        auto sell = El::read(c, end);
        return value_type(std::move(buy), std::move(sell));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

// The converters of `any` and of the access modules ("dirpair.any"), over an element form.
template <typename A, typename Access = immutable, typename El = wirepack::Bin<A>>
using Bin_io = wirepack::Binable::S<any<A, Access>, detail::form<El, Access, detail::any_location>>;

// Each access module's converters, those of `any` at its access.
namespace Immutable {
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = Dirpair::Bin_io<A, immutable, El>;
}  // namespace Immutable
namespace Read_only {
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = Dirpair::Bin_io<A, read_only, El>;
}  // namespace Read_only
namespace Read_write {
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = Dirpair::Bin_io<A, read_write, El>;
}  // namespace Read_write

namespace Stable::V1 {
template <typename A, typename Access = immutable, typename El = wirepack::Bin<A>>
using Bin_io =
    wirepack::Binable::S<any<A, Access>, detail::form<El, Access, detail::stable_location>>;
}  // namespace Stable::V1

}  // namespace tolvar::Dirpair
