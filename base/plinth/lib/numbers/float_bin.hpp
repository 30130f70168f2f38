#pragma once

// The binary form of a float class: one byte, the index of the class in declaration order.

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Float::Class {
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("float.Class.t", "Infinite", "Nan", "Normal", "Subnormal",
                                    "Zero");
}
using Bin_io = wirepack::Binable::S<t>;
}  // namespace plinth::Float::Class
