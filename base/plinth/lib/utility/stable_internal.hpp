#pragma once

// What the frozen-format modules bring into scope when they declare their types: the binary
// converters of the standard types, the S-expression converters of the base types, the
// optional record field with its comparison and binary form, and the S-expression type with a
// comparison and a binary form of its own. None of it may change: the frozen forms rest on it.

#include <optional>
#include <string_view>

#include "base/plinth/lib/core/ref.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/sexp_form.hpp"
#include "base/wirepack/lib/std.hpp"

namespace plinth::Stable_internal {

using namespace wirepack::Std;

using parenlib::Conv::array_of_sexp;
using parenlib::Conv::bool_of_sexp;
using parenlib::Conv::char_of_sexp;
using parenlib::Conv::float_of_sexp;
using parenlib::Conv::int32_of_sexp;
using parenlib::Conv::int64_of_sexp;
using parenlib::Conv::int_of_sexp;
using parenlib::Conv::list_of_sexp;
using parenlib::Conv::nativeint_of_sexp;
using parenlib::Conv::option_of_sexp;
using parenlib::Conv::ref_of_sexp;
using parenlib::Conv::sexp_of_array;
using parenlib::Conv::sexp_of_bool;
using parenlib::Conv::sexp_of_char;
using parenlib::Conv::sexp_of_exn;
using parenlib::Conv::sexp_of_float;
using parenlib::Conv::sexp_of_int;
using parenlib::Conv::sexp_of_int32;
using parenlib::Conv::sexp_of_int64;
using parenlib::Conv::sexp_of_list;
using parenlib::Conv::sexp_of_nativeint;
using parenlib::Conv::sexp_of_option;
using parenlib::Conv::sexp_of_ref;
using parenlib::Conv::sexp_of_string;
using parenlib::Conv::sexp_of_unit;
using parenlib::Conv::string_of_sexp;
using parenlib::Conv::unit_of_sexp;

// A record field that may be missing; in binary, the option form.
template <typename A>
using sexp_option = std::optional<A>;
// Both present: `cmp`; an absent value sorts after every present one.
template <typename A, typename Cmp>
int compare_sexp_option(Cmp&& cmp, const sexp_option<A>& a, const sexp_option<A>& b) {
    return Plinth_sexp::Sexp_option::compare(std::forward<Cmp>(cmp), a, b);
}
// The nine binary converters of `sexp_option<A>`.
template <typename A>
using bin_sexp_option = wirepack::Binable::S<sexp_option<A>>;

namespace Sexp {
using namespace parenlib::Sexp;
using t = parenlib::Sexp::t;
using parenlib::Sexp::compare;
inline constexpr std::string_view name = "stable_internal.ml.Sexp.t";
// Tag byte 0 and the atom's string, or 1 and the list; another tag fails with `Sum_tag`
// naming this module.
using Bin_io = wirepack::Binable::S<t, wirepack::Sexp_form::named<name>>;
}  // namespace Sexp

}  // namespace plinth::Stable_internal
