#pragma once

// The verified types of the base library's Int63 values: Pos, Pos0, Neg, Neg0 and Make_bounded.

#include "base/plinth/extended/lib/core/detail/int_number.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/lib/numbers/int63.hpp"

namespace plinth_extended::Extended_int63 {

PLINTH_EXTENDED_INT_NUMBER(plinth::Int63, "Int63", wirepack::Form::int_)

PLINTH_EXTENDED_VERIFIED_STD(number)

}  // namespace plinth_extended::Extended_int63
