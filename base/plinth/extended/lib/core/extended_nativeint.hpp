#pragma once

// The verified types of the base library's Nativeint values: Pos, Pos0, Neg, Neg0 and Make_bounded.

#include "base/plinth/extended/lib/core/detail/int_number.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"

namespace plinth_extended::Extended_nativeint {

PLINTH_EXTENDED_INT_NUMBER(plinth::Nativeint, "Nativeint", wirepack::Form::nativeint)

PLINTH_EXTENDED_VERIFIED_STD(number)

}  // namespace plinth_extended::Extended_nativeint
