#pragma once

// The base library's S-expression module: the S-expression library's `Sexp` handed on
// (printers, parsers, loaders), its conversion error, the integer style switch, and on top of
// it the comparisons of the record-field types, lenient values that keep what failed to read,
// and `no_raise`, whose conversion never raises. Pure functions throughout. The structural
// order of S-expressions is not handed on: it is the module's own, for the lenient values.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/annotated.hpp"
#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parse_pos.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "base/sexp/io/loader.hpp"
#include "base/sexp/io/save.hpp"
#include "base/sexp/io/search.hpp"
#include "base/sexp/layout/pre_sexp.hpp"
#include "base/sexp/layout/sexp_with_layout.hpp"

namespace plinth::Plinth_sexp {

// Everything of `parenlib::Sexp` but its `compare`, under this module's name. Named one by one:
// handing on the whole namespace would hand on `compare` too.
using t = parenlib::Sexp::t;
using parenlib::Sexp::atom;
using parenlib::Sexp::elements;
using parenlib::Sexp::items_t;
using parenlib::Sexp::list;
using parenlib::Sexp::operator==;
using parenlib::Sexp::operator<=>;
using parenlib::Sexp::hash;
// Printers.
using parenlib::Sexp::append_escaped;
using parenlib::Sexp::hum_indent_default;
using parenlib::Sexp::maybe_esc_str;
using parenlib::Sexp::must_escape;
using parenlib::Sexp::output;
using parenlib::Sexp::output_hum;
using parenlib::Sexp::output_hum_indent;
using parenlib::Sexp::output_mach;
using parenlib::Sexp::pp;
using parenlib::Sexp::pp_hum;
using parenlib::Sexp::pp_hum_indent;
using parenlib::Sexp::pp_mach;
using parenlib::Sexp::pp_maybe_esc_str;
using parenlib::Sexp::size;
using parenlib::Sexp::to_buffer;
using parenlib::Sexp::to_buffer_gen;
using parenlib::Sexp::to_buffer_hum;
using parenlib::Sexp::to_buffer_mach;
using parenlib::Sexp::to_string;
using parenlib::Sexp::to_string_hum;
using parenlib::Sexp::to_string_mach;
// Parsers and readers.
namespace Parse_outcome = parenlib::Sexp::Parse_outcome;
namespace Parse_phase = parenlib::Sexp::Parse_phase;
namespace Parse_pos = parenlib::Sexp::Parse_pos;
using parenlib::Sexp::input_options;
using parenlib::Sexp::input_rev_sexps;
using parenlib::Sexp::input_sexp;
using parenlib::Sexp::input_sexps;
using parenlib::Sexp::of_bigstring;
using parenlib::Sexp::of_string;
using parenlib::Sexp::parse_bigstring;
using parenlib::Sexp::Parse_error;
using parenlib::Sexp::parse_options;
using parenlib::Sexp::parse_outcome;
using parenlib::Sexp::parse_str;
using parenlib::Sexp::Parser_kind;
using parenlib::Sexp::parser_state;
// Annotated values and the steps that build them.
namespace Annotated = parenlib::Sexp::Annotated;
using parenlib::Sexp::add_annot_pos;
using parenlib::Sexp::add_annot_pos1;
using parenlib::Sexp::get_annot_range;
using parenlib::Sexp::get_glob_ofs;
using parenlib::Sexp::init_annot_pstate;
using parenlib::Sexp::mk_annot_atom;
using parenlib::Sexp::mk_annot_list;
using parenlib::Sexp::mk_annot_pos;
using parenlib::Sexp::mk_annot_pos1;
// Loaders, savers and channels.
namespace Channel = parenlib::Sexp::Channel;
using parenlib::Sexp::load_options;
using parenlib::Sexp::load_rev_sexps;
using parenlib::Sexp::load_sexp;
using parenlib::Sexp::load_sexps;
using parenlib::Sexp::save;
using parenlib::Sexp::save_hum;
using parenlib::Sexp::save_mach;
using parenlib::Sexp::save_options;
using parenlib::Sexp::save_sexps;
using parenlib::Sexp::save_sexps_hum;
using parenlib::Sexp::save_sexps_mach;
// Conversions that locate their failures.
namespace Of_string_conv_exn = parenlib::Sexp::Of_string_conv_exn;
using parenlib::Sexp::converted_t;
using parenlib::Sexp::load_sexp_conv;
using parenlib::Sexp::load_sexp_conv_exn;
using parenlib::Sexp::load_sexps_conv;
using parenlib::Sexp::load_sexps_conv_exn;
using parenlib::Sexp::of_bigstring_conv;
using parenlib::Sexp::of_bigstring_conv_exn;
using parenlib::Sexp::of_string_conv;
using parenlib::Sexp::of_string_conv_exn;
using parenlib::Sexp::raise_conv_exn;
using parenlib::Sexp::register_reader_exceptions;
// Scanners, searches and the layout-preserving values.
namespace With_layout = parenlib::Sexp::With_layout;
using parenlib::Sexp::path;
using parenlib::Sexp::scan_fold_sexps;
using parenlib::Sexp::scan_iter_sexps;
using parenlib::Sexp::scan_rev_sexps;
using parenlib::Sexp::scan_sexp;
using parenlib::Sexp::scan_sexps;
using parenlib::Sexp::scan_sexps_conv;
using parenlib::Sexp::search_physical;
using parenlib::Sexp::subst_found;

using Of_sexp_error = parenlib::Conv::Of_sexp_error;
// The switch every integer `sexp_of_t` reads: the very cell of `Int_conversions`.
inline constexpr std::atomic<Int_conversions::sexp_style>& int_style =
    Int_conversions::int_sexp_style;

namespace detail {
// The structural order: the same node is 0 at once; atoms by unsigned bytes, a prefix first;
// atoms before lists; lists element by element, a prefix first. Returns -1, 0 or 1.
using parenlib::Sexp::compare;
}  // namespace detail

namespace Sexp_option {
template <typename A>
using t = std::optional<A>;
// A present value sorts before an absent one; two present values by `cmp`.
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const t<A>& a, const t<A>& b) {
    if (a.has_value() && b.has_value()) {
        return std::invoke(cmp, *a, *b);
    }
    if (a.has_value() == b.has_value()) {
        return 0;
    }
    return a.has_value() ? -1 : 1;
}
}  // namespace Sexp_option

namespace Sexp_list {
template <typename A>
using t = std::vector<A>;
// Element by element from the head; a proper prefix sorts first.
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const t<A>& a, const t<A>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (int c = std::invoke(cmp, a[i], b[i]); c != 0) {
            return c;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
}  // namespace Sexp_list

namespace Sexp_array {
template <typename A>
using t = std::vector<A>;
// The same array is 0; a shorter array sorts first whatever its contents; arrays of one
// length element by element from index 0.
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const t<A>& a, const t<A>& b) {
    if (&a == &b) {
        return 0;
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (int c = std::invoke(cmp, a[i], b[i]); c != 0) {
            return c;
        }
    }
    return 0;
}
}  // namespace Sexp_array

namespace Sexp_opaque {
template <typename A>
using t = A;
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const A& a, const A& b) {
    return std::invoke(cmp, a, b);
}
}  // namespace Sexp_opaque

// A value read from an S-expression, or the S-expression that failed to read with the error.
namespace Sexp_lenient {
template <typename A>
using t = Result::t<A, std::pair<parenlib::Sexp::t, Error::t>>;

namespace detail {
// The S-expression to read: the second element of (sexp_parse_error s old), else `s`.
const parenlib::Sexp::t& payload(const parenlib::Sexp::t& s);
// (sexp_parse_error s e), e being the error's S-expression.
parenlib::Sexp::t sexp_of_failure(const parenlib::Sexp::t& s, const Error::t& error);
// The order of two failed readings: their S-expressions, then their errors' S-expressions.
int compare_failures(const std::pair<parenlib::Sexp::t, Error::t>& a,
                     const std::pair<parenlib::Sexp::t, Error::t>& b);
}  // namespace detail

// Never raises: a failing reader gives `Error` of the S-expression read and its error.
template <typename A, typename R>
t<A> t_of_sexp(R&& a_of_sexp, const parenlib::Sexp::t& s) {
    const parenlib::Sexp::t& taken = detail::payload(s);
    try {
        return Result::Ok(A(std::invoke(a_of_sexp, taken)));
    } catch (...) {
        // Kept as the value's failure.
        return Result::Error(std::make_pair(taken, Info::of_exn(std::current_exception())));
    }
}
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& v) {
    if (v.is_ok()) {
        return std::invoke(sexp_of_a, v.ok_value());
    }
    return detail::sexp_of_failure(v.error_value().first, v.error_value().second);
}
// The same value is 0; `Ok` before `Error`; two values by `cmp`.
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const t<A>& a, const t<A>& b) {
    return Result::compare(std::forward<Cmp>(cmp), detail::compare_failures, a, b);
}
}  // namespace Sexp_lenient

namespace detail {
// (failure building sexp <exn>), or a fixed atom when the exception cannot be rendered.
parenlib::Sexp::t failure_building_sexp(const std::exception_ptr& e);
}  // namespace detail

// The type of a field whose S-expression conversion never fails: the value itself.
template <typename A>
using no_raise = A;

// `f(v)`, or the S-expression of the failure when `f` raises; never raises.
template <typename A, typename F>
parenlib::Sexp::t sexp_of_no_raise(F&& f, const A& v) {
    try {
        return std::invoke(f, v);
    } catch (...) {
        // Converted into the result.
        return detail::failure_building_sexp(std::current_exception());
    }
}
// `r(s)`; its errors pass through.
template <typename R>
auto no_raise_of_sexp(R&& r, const parenlib::Sexp::t& s) {
    return std::invoke(std::forward<R>(r), s);
}

}  // namespace plinth::Plinth_sexp
