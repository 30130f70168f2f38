#pragma once

// The verified types of the base library's Int64 values (Pos, Pos0, Neg, Neg0, Make_bounded),
// and file sizes: byte counts written with a unit letter.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/core/detail/int_number.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth_extended::Extended_int64 {

PLINTH_EXTENDED_INT_NUMBER(plinth::Int64, "Int64", wirepack::Form::int64)

PLINTH_EXTENDED_VERIFIED_STD(number)

// A byte count. Its text is the grouped decimal number and one letter of "bkmgtpz", the powers
// of 1024 from 1 to 1024^6 ("1k", "1_536b"); its binary form is Int64's.
namespace Filesize {

using t = int64_t;

// Scaled by 1024 only while the count is an exact multiple of it; zero and negative counts
// keep the letter "b".
std::string to_string(t x);
// A text ending in a digit is an Int64 text; otherwise the number before the letter times the
// letter's multiplier. Raises Failure "Int.filsize_of_string: empty string", "int_of_string"
// (also when the product leaves the 64-bit range) or
// "file_size_of_string: unknown size suffix <c>".
t of_string(std::string_view s);
parenlib::Sexp::t sexp_of_t(t x);
// Of_sexp_error "Extended_int.Filesize.t_of_sexp:expectibg an atom" for a list, and
// "Extended_int.Filesize.t_of_sexp:<failure>" when `of_string` fails.
t t_of_sexp(const parenlib::Sexp::t& s);

using Bin_io = wirepack::Binable::S<int64_t, wirepack::Form::int64>;

}  // namespace Filesize

}  // namespace plinth_extended::Extended_int64
