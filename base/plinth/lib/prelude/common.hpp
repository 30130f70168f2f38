#pragma once

// The prelude: exceptions, types and small functions that code uses unqualified after
// `using namespace plinth::Common;`, and a few names of other modules handed on.
//
// Names that C++ already gives another meaning, or that it cannot express, follow the C++
// counterpart: `==>` is `implies`, reverse application is `pipe`, `const` is `const_`, the
// path-joining operator is `path_join`. The
// prelude withholds the C library's float functions that have a typed replacement in `Float`
// (`ceil`, `floor`, `modf`, `frexp`, `ldexp`): an unqualified call of one of them is ambiguous
// after the using-directive and does not compile.

#include <compare>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/fn.hpp"
#include "base/plinth/lib/core/never_returns.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/staged.hpp"
#include "base/plinth/lib/core/with_return.hpp"
#include "base/plinth/lib/prelude/filename_concat.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Common {

// An internal error of the system; renders as (common.Bug message).
class Bug : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};

// A native allocation failed: the system error number and the requested size. It has no
// registered rendering.
class C_malloc_exn : public parenlib::Exception {
public:
    C_malloc_exn(int64_t error_number, int64_t size) : errno_(error_number), size_(size) {}
    int64_t error_number() const noexcept { return errno_; }
    int64_t size() const noexcept { return size_; }
    std::string generic_text() const override;

private:
    int64_t errno_;
    int64_t size_;
};

using Error::failwiths;
using Exn::Finally;
using Exn::protect;
using Exn::protectx;
using Fn::const_;
using Fn::pipe;
using Never_returns::never_returns;
using Option::is_none;
using Option::is_some;
using Or_error::unimplemented;
using Plinth_printf::failwithf;
using Plinth_printf::invalid_argf;
using Staged::stage;
using Staged::unstage;
using With_return::with_return;

template <typename A, typename B, typename C>
const A& fst3(const std::tuple<A, B, C>& t) {
    return std::get<0>(t);
}
template <typename A, typename B, typename C>
const B& snd3(const std::tuple<A, B, C>& t) {
    return std::get<1>(t);
}
template <typename A, typename B, typename C>
const C& trd3(const std::tuple<A, B, C>& t) {
    return std::get<2>(t);
}

// The value of `Some`; `Not_found` for `None`.
template <typename A>
const A& uw(const std::optional<A>& o) {
    if (!o.has_value()) {
        throw parenlib::Not_found();
    }
    return *o;
}

// Joins two path components: the file-name module's `concat` itself.
inline constexpr auto& path_join = Plinth_filename::concat;

template <typename X>
X ident(X x) {
    return x;
}

// Implication (the prelude's `==>`); both operands are evaluated by the caller.
constexpr bool implies(bool a, bool b) noexcept {
    return !a || b;
}

// The comparison for decreasing order: that of y with x.
template <typename T>
int descending(const T& x, const T& y) {
    auto c = y <=> x;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Structural equality.
template <typename T>
bool equal(const T& a, const T& b) {
    return a == b;
}

// Identity: the same object, or for numbers and enumerations the same value.
template <typename T>
bool phys_equal(const T& a, const T& b) noexcept {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>) {
        return a == b;
    } else {
        return &a == &b;
    }
}

// The S-expression of any value: the atom "_".
const parenlib::Sexp::t& sexp_of_any_underscore();
template <typename T>
parenlib::Sexp::t sexp_of___(const T&) {
    return sexp_of_any_underscore();
}

template <typename T>
const T& force(const Plinth_lazy::t<T>& l) {
    return l.force();
}

// A float that never crosses a serialised form as NaN or an infinity.
using decimal = double;
// The "%.12G" atom; no check (a NaN prints as NAN).
parenlib::Sexp::t sexp_of_decimal(decimal d);
// An atom read by `Float::of_string` (whose Invalid_argument passes through); a list, NaN
// and the infinities are conversion errors.
decimal decimal_of_sexp(const parenlib::Sexp::t& s);

// Access types: used only as type parameters; they have no values, and every converter fails.
struct read_only {
    read_only() = delete;
};
struct immutable {
    immutable() = delete;
};
struct read_write {
    read_write() = delete;
};
[[noreturn]] read_only read_only_of_sexp(const parenlib::Sexp::t& s);
[[noreturn]] parenlib::Sexp::t sexp_of_read_only(const read_only& v);
[[noreturn]] int compare_read_only(const read_only& a, const read_only& b);
[[noreturn]] immutable immutable_of_sexp(const parenlib::Sexp::t& s);
[[noreturn]] parenlib::Sexp::t sexp_of_immutable(const immutable& v);
[[noreturn]] int compare_immutable(const immutable& a, const immutable& b);
[[noreturn]] read_write read_write_of_sexp(const parenlib::Sexp::t& s);
[[noreturn]] parenlib::Sexp::t sexp_of_read_write(const read_write& v);
[[noreturn]] int compare_read_write(const read_write& a, const read_write& b);

// Withheld: use the `Float` module.
double ceil(double) = delete;
double floor(double) = delete;
double modf(double, double*) = delete;
double frexp(double, int*) = delete;
double ldexp(double, int) = delete;

namespace detail {
// A NaN or an infinity met by a `decimal` reader; not visible to other modules.
class Decimal_nan_or_inf : public parenlib::Exception {};
// A named feature that is not built; renders as (common.Unimplemented name). Not visible to
// other modules, which report missing features with `unimplemented`.
class Unimplemented : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};
// Registers the renderings of the prelude's exceptions; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace plinth::Common
