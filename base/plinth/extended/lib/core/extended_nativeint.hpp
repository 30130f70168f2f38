#pragma once

// The verified types of the base library's Nativeint values: Pos, Pos0, Neg, Neg0 and Make_bounded.

#include "base/plinth/extended/lib/core/detail/int_number.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"

namespace plinth_extended::Extended_nativeint {

PLINTH_EXTENDED_INT_NUMBER(plinth::Nativeint, "Nativeint", wirepack::Form::nativeint)

using Std = Number::Make_verified_std<number>;
using Pos = Std::Pos;
using Pos0 = Std::Pos0;
using Neg = Std::Neg;
using Neg0 = Std::Neg0;
template <typename B>
using Make_bounded = Std::Make_bounded<B>;

}  // namespace plinth_extended::Extended_nativeint
