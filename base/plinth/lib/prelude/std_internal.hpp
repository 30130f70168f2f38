#pragma once

// The internal prelude that the base library's later modules open with
// `using namespace plinth::Std_internal;`: the arbitrary-precision numbers, the main modules
// under their short names with a few
// of their operators, the prelude, the tolerant float comparisons, string slicing and float
// rounding, the S-expression conversion functions, the printing and scanning families, the
// binary converters of the standard types, the record-field types with their comparisons and
// binary forms, and the list module extended with two deduplications.
//
// Modules are namespaces, so the short names are namespace aliases; operators C++ cannot
// spell are their named functions (`<|>` and `</>` are `slice`, `@` is `append`, `%` `/%` `//`
// are `modulo`, `floor_div`, `float_div`, `>=.` ... `<>.` are `robustly_ge` ... `robustly_ne`).
// The library's module table is the explicit initialisation order of `plinth::init`, in which
// each module's registrations run after those of every module it uses.

#include <optional>
#include <string_view>
#include <vector>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/set_tree_bulk.hpp"
#include "base/plinth/lib/containers/stack.hpp"
#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/plinth_scanf.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"
#include "base/plinth/lib/numbers/plinth_sexp_bin.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/std.hpp"
#include "base/wirepack/lib/std.hpp"

namespace plinth {
// The system module sits with the operating-system layer, above the prelude: `Sys` names it
// here, and its operations are there where base/plinth/lib/os/files/plinth_sys.hpp is included.
namespace Plinth_sys {}
}  // namespace plinth

namespace plinth::Std_internal {

// The arbitrary-precision numbers with their converters.
namespace Big_int = parenlib::Std::Big_int;
namespace Nat = parenlib::Std::Nat;
namespace Ratio = parenlib::Std::Ratio;
namespace Num = parenlib::Std::Num;

namespace Set = Plinth_set;
namespace Map = Plinth_map;
namespace Array = Plinth_array;
using Plinth_array::slice;
namespace Hashtbl = Plinth_hashtbl;
namespace String = ::plinth::String;

// The list module with two more operations.
namespace List {
using namespace Plinth_list;

// The list without later repeats under the structural comparison; first occurrences stay,
// in list order.
template <typename E>
std::vector<E> stable_dedup(const std::vector<E>& l) {
    return Plinth_set::Poly::stable_dedup_list(l);
}

// The deduplication of `stable_dedup` under `compare` (a comparison returning an int), as a
// function to apply to any number of lists.
template <typename Compare>
auto stable_dedup_involving_an_application_of_the_set_functor(Compare compare) {
    return [compare]<typename E>(const std::vector<E>& l) {
        return Plinth_set::Tree0::stable_dedup_list(l, compare);
    };
}
}  // namespace List
using Plinth_list::append;
namespace Queue = Plinth_queue;
namespace Random = Plinth_random;
namespace Stack = Plinth_stack;
namespace Sys = Plinth_sys;
namespace Char = ::plinth::Char;
namespace Bool = ::plinth::Bool;
namespace Int = ::plinth::Int;
using Int::float_div;
using Int::floor_div;
using Int::modulo;
namespace Int32 = ::plinth::Int32;
namespace Int64 = ::plinth::Int64;
namespace Nativeint = ::plinth::Nativeint;
namespace Lazy = Plinth_lazy;

using namespace Common;

using Float::robustly_compare;
using Float::robustly_eq;
using Float::robustly_ge;
using Float::robustly_gt;
using Float::robustly_le;
using Float::robustly_lt;
using Float::robustly_ne;
using Float::round;
using String::slice;

namespace Sexp = Plinth_sexp;

using namespace parenlib::Conv;

// The printing family of `Plinth_printf` and the scanning family of `Plinth_scanf`, both
// locale-independent (the platform's scanning family reads numbers in the process's locale).
using Plinth_printf::bprintf;
using Plinth_printf::eprintf;
using Plinth_printf::fprintf;
using Plinth_printf::ifprintf;
using Plinth_printf::kbprintf;
using Plinth_printf::kfprintf;
using Plinth_printf::ksprintf;
using Plinth_printf::printf;
using Plinth_printf::sprintf;
using Plinth_scanf::fscanf;
using Plinth_scanf::scanf;
using Plinth_scanf::sscanf;

using namespace wirepack::Std;

// The record-field types: their values are those of the underlying types; only the derived
// record converters treat them differently.
template <typename A>
using sexp_option = std::optional<A>;
template <typename A>
using sexp_list = std::vector<A>;
template <typename A>
using sexp_array = std::vector<A>;
template <typename A>
using sexp_opaque = A;

// The nine binary converters of each field type, from the element's form: those of an option,
// a list and an array (their after-tag readers fail naming "option", "list" and "array").
template <typename A, typename El = wirepack::Bin<A>>
using bin_sexp_option = wirepack::Binable::S<sexp_option<A>, wirepack::Form::option<El>>;
template <typename A, typename El = wirepack::Bin<A>>
using bin_sexp_list = wirepack::Binable::S<sexp_list<A>, wirepack::Form::list<El>>;
template <typename A, typename El = wirepack::Bin<A>>
using bin_sexp_array = wirepack::Binable::S<sexp_array<A>, wirepack::Form::array<El>>;

inline constexpr std::string_view sexp_opaque_name = "std_internal.sexp_opaque";
// The binary converters of a `sexp_opaque` field: the element's, except the reader after a
// variant's tag, which fails with `Silly_type`.
template <typename A, typename El = wirepack::Bin<A>>
using bin_sexp_opaque =
    wirepack::Binable::S<A, Plinth_sexp::plain_wrapper_form<El, sexp_opaque_name>>;

template <typename A, typename Cmp>
int compare_sexp_option(Cmp&& cmp, const sexp_option<A>& a, const sexp_option<A>& b) {
    return Plinth_sexp::Sexp_option::compare(std::forward<Cmp>(cmp), a, b);
}
template <typename A, typename Cmp>
int compare_sexp_list(Cmp&& cmp, const sexp_list<A>& a, const sexp_list<A>& b) {
    return Plinth_sexp::Sexp_list::compare(std::forward<Cmp>(cmp), a, b);
}
template <typename A, typename Cmp>
int compare_sexp_array(Cmp&& cmp, const sexp_array<A>& a, const sexp_array<A>& b) {
    return Plinth_sexp::Sexp_array::compare(std::forward<Cmp>(cmp), a, b);
}
template <typename A, typename Cmp>
int compare_sexp_opaque(Cmp&& cmp, const A& a, const A& b) {
    return Plinth_sexp::Sexp_opaque::compare<A>(std::forward<Cmp>(cmp), a, b);
}

}  // namespace plinth::Std_internal
