#pragma once

// The library's umbrella for code that converts values (`using namespace parenlib::Std;`): the
// hash table and number modules with their converters (`Hashtbl`, `Big_int`, `Nat`, `Num`,
// `Ratio`, each with `t`, `sexp_of_t` and `t_of_sexp`), the lazy-value module, the base types'
// converters and `sexp_of_exn`.

#include <utility>

#include "base/sexp/conv/conv_hashtbl.hpp"
#include "base/sexp/conv/conv_num.hpp"
#include "base/sexp/conv/lazy.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace parenlib::Std {

namespace Hashtbl {
template <typename K, typename V>
using t = Conv::hashtbl<K, V>;
template <typename... A>
auto sexp_of_t(A&&... a) {
    return Conv::sexp_of_hashtbl(std::forward<A>(a)...);
}
template <typename... A>
auto t_of_sexp(A&&... a) {
    return Conv::hashtbl_of_sexp(std::forward<A>(a)...);
}
}  // namespace Hashtbl

namespace Big_int {
using t = Conv::big_int;
inline constexpr auto sexp_of_t = Conv::sexp_of_big_int;
inline constexpr auto t_of_sexp = Conv::big_int_of_sexp;
}  // namespace Big_int

// Natural numbers are held in the big_int type.
namespace Nat {
using t = Conv::big_int;
inline constexpr auto sexp_of_t = Conv::sexp_of_nat;
inline constexpr auto t_of_sexp = Conv::nat_of_sexp;
}  // namespace Nat

namespace Num {
using t = Conv::num;
inline constexpr auto sexp_of_t = Conv::sexp_of_num;
inline constexpr auto t_of_sexp = Conv::num_of_sexp;
}  // namespace Num

namespace Ratio {
using t = Conv::ratio;
inline constexpr auto sexp_of_t = Conv::sexp_of_ratio;
inline constexpr auto t_of_sexp = Conv::ratio_of_sexp;
}  // namespace Ratio

namespace Lazy = parenlib::Lazy;

using Conv::array_of_sexp;
using Conv::bool_of_sexp;
using Conv::char_of_sexp;
using Conv::float_of_sexp;
using Conv::int32_of_sexp;
using Conv::int64_of_sexp;
using Conv::int_of_sexp;
using Conv::lazy_t_of_sexp;
using Conv::list_of_sexp;
using Conv::nativeint_of_sexp;
using Conv::option_of_sexp;
using Conv::ref_of_sexp;
using Conv::sexp_of_array;
using Conv::sexp_of_bool;
using Conv::sexp_of_char;
using Conv::sexp_of_float;
using Conv::sexp_of_int;
using Conv::sexp_of_int32;
using Conv::sexp_of_int64;
using Conv::sexp_of_lazy_t;
using Conv::sexp_of_list;
using Conv::sexp_of_nativeint;
using Conv::sexp_of_option;
using Conv::sexp_of_ref;
using Conv::sexp_of_string;
using Conv::sexp_of_unit;
using Conv::string_of_sexp;
using Conv::unit_of_sexp;

using Conv::sexp_of_exn;

}  // namespace parenlib::Std
