#pragma once

// The binary form of round-robin cursors: the elements as an array (count, then each element),
// then the position as an int. Read back as written, unchecked: an empty array or any position
// is accepted (the next advance brings a position into range).

#include <string_view>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/estimate/round_robin.hpp"
#include "domain/forms/bin_form.hpp"

namespace tolvar::Round_robin {

namespace detail {
inline constexpr std::string_view location = "round_robin.t";

using Bin_fields::slot;
template <typename El, typename R = t<typename El::value_type>>
using form = Bin_fields::form<R, location, slot<&R::elements, wirepack::Form::array<El>>,
                              slot<&R::idx, wirepack::Form::int_>>;
}  // namespace detail

// The nine converters over the element's form.
template <typename A, typename El = wirepack::Bin<A>>
using Bin_io = wirepack::Binable::S<t<A>, detail::form<El>>;

}  // namespace tolvar::Round_robin
