#pragma once

// The binary form of round-robin cursors: the elements as an array (count, then each element),
// then the position as an int. Read back as written, unchecked: an empty array or any position
// is accepted (the next advance brings a position into range).

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/estimate/round_robin.hpp"

namespace tolvar::Round_robin {

namespace detail {
inline constexpr std::string_view location = "round_robin.t";

template <typename El>
struct form {
    using elt = typename El::value_type;
    using value_type = t<elt>;
    using elements_form = wirepack::Form::array<El>;
    static constexpr std::string_view name = location;
    static int64_t size(const value_type& r) {
        return elements_form::size(r.elements) + wirepack::Form::int_::size(r.idx);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& r) {
        return wirepack::Form::int_::write(elements_form::write(p, e, r.elements), e, r.idx);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        value_type r;
        r.elements = elements_form::read(c, e);
        r.idx = wirepack::Form::int_::read(c, e);
        return r;
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

// The nine converters over the element's form.
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = wirepack::Binable::S<t<A>, detail::form<El>>;

}  // namespace tolvar::Round_robin
