#pragma once

// The operations of a record field's descriptor (`Fields<R>::field<I>`): its name, its value
// in a record, a copy of a record with another value in it, and the setter of a mutable field.

#include "base/sexp/conv/record.hpp"

namespace plinth::Plinth_field {

using parenlib::Slotgen::Field::fset;
using parenlib::Slotgen::Field::get;
using parenlib::Slotgen::Field::name;
using parenlib::Slotgen::Field::setter;

}  // namespace plinth::Plinth_field
