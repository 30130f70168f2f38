/*
 * Checks that the number modules fit the signature concepts, first at compile time and then by
 * running generic code over them. Macros build a struct of static forwarders for each module, the
 * static_asserts hold those structs against the concepts, and two table tests pass them as
 * template arguments to small generic functions. The structs hold no data of their own: constants
 * are references into the namespaces and operations are forwarding templates. The macros must be
 * defined before the structs and are undefined straight after them.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/float_intf.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/int_intf.hpp"
#include "base/plinth/lib/numbers/interfaces.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"

namespace plinth {
namespace {

// The number modules are namespaces; the signatures describe a module as a struct of static
// members. These views forward each member to the namespace, so a missing operation or a
// changed result type fails to compile or to satisfy the signature.
#define NUMBER_INTF_OP(NS, op)                                                                     \
    template <typename... A>                                                                       \
    static auto op(A&&... a)->decltype(NS::op(std::forward<A>(a)...)) {                            \
        return NS::op(std::forward<A>(a)...);                                                      \
    }
// Binds a reference to the namespace's constant instead of copying it, so its type comes through
// unchanged. A static constexpr reference needs a target with static storage, which a namespace
// constant has.
#define NUMBER_INTF_CONST(NS, c) static constexpr const auto& c = NS::c;

// The part shared by integer and float views. Each forwarder names its result through decltype of
// the call, so arguments the module does not take remove that overload quietly; a concept can then
// answer false where a plain auto result would stop the build inside the body. A name the
// namespace lacks altogether is still a hard error. The lines are joined by backslashes, so a //
// comment inside the macro would swallow what follows it.
#define NUMBER_INTF_COMMON(NS)                                                                     \
    using t = NS::t;                                                                               \
    NUMBER_INTF_CONST(NS, zero)                                                                    \
    NUMBER_INTF_OP(NS, of_float)                                                                   \
    NUMBER_INTF_OP(NS, to_float)                                                                   \
    NUMBER_INTF_OP(NS, of_string)                                                                  \
    NUMBER_INTF_OP(NS, to_string)                                                                  \
    NUMBER_INTF_OP(NS, to_string_hum)                                                              \
    NUMBER_INTF_OP(NS, t_of_sexp)                                                                  \
    NUMBER_INTF_OP(NS, sexp_of_t)                                                                  \
    NUMBER_INTF_OP(NS, add)                                                                        \
    NUMBER_INTF_OP(NS, sub)                                                                        \
    NUMBER_INTF_OP(NS, neg)                                                                        \
    NUMBER_INTF_OP(NS, abs)                                                                        \
    NUMBER_INTF_OP(NS, compare)                                                                    \
    NUMBER_INTF_OP(NS, equal)                                                                      \
    NUMBER_INTF_OP(NS, ascending)                                                                  \
    NUMBER_INTF_OP(NS, descending)                                                                 \
    NUMBER_INTF_OP(NS, min)                                                                        \
    NUMBER_INTF_OP(NS, max)                                                                        \
    NUMBER_INTF_OP(NS, between)                                                                    \
    NUMBER_INTF_OP(NS, comparator)                                                                 \
    NUMBER_INTF_OP(NS, hash)                                                                       \
    NUMBER_INTF_OP(NS, hashable)

// Adds to the common part what the integer views need: the width, the limits, wrapping arithmetic
// such as succ, and the bit operations. of_int and to_int are left out on purpose of the list,
// because their result types differ between modules; int_conversions and int32_conversions below
// carry them instead.
#define NUMBER_INTF_INT_MODULE(name, NS)                                                           \
    struct name {                                                                                  \
        NUMBER_INTF_COMMON(NS)                                                                     \
        NUMBER_INTF_CONST(NS, num_bits)                                                            \
        NUMBER_INTF_CONST(NS, one)                                                                 \
        NUMBER_INTF_CONST(NS, minus_one)                                                           \
        NUMBER_INTF_CONST(NS, max_value)                                                           \
        NUMBER_INTF_CONST(NS, min_value)                                                           \
        NUMBER_INTF_OP(NS, mul)                                                                    \
        NUMBER_INTF_OP(NS, div)                                                                    \
        NUMBER_INTF_OP(NS, rem)                                                                    \
        NUMBER_INTF_OP(NS, succ)                                                                   \
        NUMBER_INTF_OP(NS, pred)                                                                   \
        NUMBER_INTF_OP(NS, bit_and)                                                                \
        NUMBER_INTF_OP(NS, bit_or)                                                                 \
        NUMBER_INTF_OP(NS, bit_xor)                                                                \
        NUMBER_INTF_OP(NS, bit_not)                                                                \
        NUMBER_INTF_OP(NS, shift_left)                                                             \
        NUMBER_INTF_OP(NS, shift_right)                                                            \
        NUMBER_INTF_OP(NS, shift_right_logical)                                                    \
        NUMBER_INTF_OP(NS, incr)                                                                   \
        NUMBER_INTF_OP(NS, decr)                                                                   \
    };

// The macro already ends in a semicolon, so these lines take none. A new integer module needs a
// line here and its own static_assert below.
NUMBER_INTF_INT_MODULE(int_module, Int)
NUMBER_INTF_INT_MODULE(int32_module, Int32)
NUMBER_INTF_INT_MODULE(int63_module, Int63)
NUMBER_INTF_INT_MODULE(int64_module, Int64)
NUMBER_INTF_INT_MODULE(nativeint_module, Nativeint)

struct float_module {
    // Float shares the common part but has no succ, num_bits or bit operations in its view. The
    // rest of the list is specific to floats, except of_int and to_int, which let this struct
    // serve for Intable as well.
    NUMBER_INTF_COMMON(Float)
    NUMBER_INTF_CONST(Float, nan)
    NUMBER_INTF_CONST(Float, infinity)
    NUMBER_INTF_CONST(Float, negative_infinity)
    NUMBER_INTF_CONST(Float, largest_value)
    NUMBER_INTF_CONST(Float, smallest_value)
    NUMBER_INTF_CONST(Float, machine_epsilon)
    NUMBER_INTF_CONST(Float, largest_finite)
    NUMBER_INTF_CONST(Float, smallest_normal)
    NUMBER_INTF_OP(Float, of_int)
    NUMBER_INTF_OP(Float, to_int)
    NUMBER_INTF_OP(Float, of_int64)
    NUMBER_INTF_OP(Float, to_int64)
    NUMBER_INTF_OP(Float, round_down)
    NUMBER_INTF_OP(Float, round_up)
    NUMBER_INTF_OP(Float, round_towards_zero)
    NUMBER_INTF_OP(Float, round_nearest)
    NUMBER_INTF_OP(Float, round)
    NUMBER_INTF_OP(Float, iround_towards_zero_exn)
    NUMBER_INTF_OP(Float, iround_down_exn)
    NUMBER_INTF_OP(Float, iround_up_exn)
    NUMBER_INTF_OP(Float, iround_nearest_exn)
    NUMBER_INTF_OP(Float, iround_towards_zero)
    NUMBER_INTF_OP(Float, iround_down)
    NUMBER_INTF_OP(Float, iround_up)
    NUMBER_INTF_OP(Float, iround_nearest)
    NUMBER_INTF_OP(Float, scale)
    NUMBER_INTF_OP(Float, mod_float)
    NUMBER_INTF_OP(Float, frexp)
    NUMBER_INTF_OP(Float, ldexp)
    NUMBER_INTF_OP(Float, modf)
    NUMBER_INTF_OP(Float, min_inan)
    NUMBER_INTF_OP(Float, max_inan)
    NUMBER_INTF_OP(Float, classify)
    NUMBER_INTF_OP(Float, sign)
    NUMBER_INTF_OP(Float, is_nan)
    NUMBER_INTF_OP(Float, is_inf)
    NUMBER_INTF_OP(Float, is_finite)
    NUMBER_INTF_OP(Float, robustly_ge)
    NUMBER_INTF_OP(Float, robustly_le)
    NUMBER_INTF_OP(Float, robustly_eq)
    NUMBER_INTF_OP(Float, robustly_gt)
    NUMBER_INTF_OP(Float, robustly_lt)
    NUMBER_INTF_OP(Float, robustly_ne)
    NUMBER_INTF_OP(Float, robustly_compare)
};

// The integer conversions alone: total for the native integer, partial (optional) for Int32.
struct int_conversions {
    using t = Int::t;
    // Kept apart from int_module so that Intable can be tested on a struct with nothing else in
    // it.
    NUMBER_INTF_OP(Int, of_int)
    NUMBER_INTF_OP(Int, to_int)
};
struct int32_conversions {
    using t = Int32::t;
    // These forward Int32's optional results unchanged, and that is what the negated Intable
    // assertion below relies on.
    NUMBER_INTF_OP(Int32, of_int)
    NUMBER_INTF_OP(Int32, to_int)
};

#undef NUMBER_INTF_INT_MODULE
#undef NUMBER_INTF_COMMON
#undef NUMBER_INTF_CONST
#undef NUMBER_INTF_OP

// The assertions instantiate the concept alone, so a failure here stops the build before any test
// runs.
static_assert(Float_intf::S<float_module>);
static_assert(Int_intf::S<int_module>);
// The same signature must hold for a type narrower than Int's, so it can't be tied to a fixed t or
// a fixed num_bits.
static_assert(Int_intf::S<int32_module>);
static_assert(Int_intf::S<int63_module>);
static_assert(Int_intf::S<int64_module>);
static_assert(Int_intf::S<nativeint_module>);
// Neither signature takes the other kind of number.
static_assert(!Float_intf::S<int_module>);
// The negated checks guard against a concept that has become too loose: one that accepted any
// struct would pass the positive assertions unnoticed.
static_assert(!Int_intf::S<float_module>);
// The general signatures, as `Interfaces` gathers them.
static_assert(Interfaces::Floatable::S<float_module> && Interfaces::Floatable::S<int32_module>);
static_assert(Interfaces::Robustly_comparable::S<float_module>);
// int_module lists no of_int or to_int, so Int is represented by int_conversions; float_module has
// both and can stand for itself.
static_assert(Interfaces::Intable::S<int_conversions> && Interfaces::Intable::S<float_module>);
// An optional result is not the plain value the signature wants, so the same two names with
// Int32's result types must be refused.
static_assert(!Interfaces::Intable::S<int32_conversions>);
// The view of Int has no robustly_ members, so this must be false.
static_assert(!Interfaces::Robustly_comparable::S<int_module>);
static_assert(Interfaces::Sexpable::S<int64_module> && Interfaces::Stringable::S<int64_module>);

// A float through a module's `of_float` and back, as generic code over the signature sees it.
template <Floatable::S M>
double through(double x) {
    // The result is a double for each M, so rows for different modules fit one table. For the
    // integer modules the fraction is lost in of_float, and to_float can't bring it back.
    return M::to_float(M::of_float(x));
}

TEST(Number_interfaces, floatable_modules_keep_their_own_conversions) {
    struct row {
        const char* module;
        // A plain function pointer can hold the instance for any module, since M does not appear
        // in the function's type.
        double (*through)(double);
        double x;
        double expected;
    };
    // Integer conversion drops the fraction towards zero: -2.75 gives -2.0, where rounding down
    // would give -3.0. For the out-of-range rows, 1e10 is above 2^31 - 1 = 2147483647, and 1e19 is
    // beyond 2^63, about 9.22e18, on either side. The minimums -2^31 and -2^63 are exact doubles,
    // so exact equality is the right test.
    const std::vector<row> rows = {
        {"Float", through<float_module>, 2.75, 2.75},
        {"Int", through<int_module>, -2.75, -2.0},
        {"Int63", through<int63_module>, 2.75, 2.0},
        // Out of range: the 32-bit and 64-bit kinds give their minimum.
        {"Int32", through<int32_module>, 1e10, -2147483648.0},
        {"Int64", through<int64_module>, 1e19, -9223372036854775808.0},
        {"Nativeint", through<nativeint_module>, -1e19, -9223372036854775808.0},
    };
    for (const row& r : rows) {
        // The module name is streamed because a failure inside the loop would otherwise not tell
        // which row it came from.
        EXPECT_EQ(r.through(r.x), r.expected) << r.module;
    }
}

// The successor of the largest value and the width, as generic code over the signature sees
// them.
template <Int_intf::S M>
std::pair<std::string, int64_t> wrap_and_width() {
    // to_string gives modules with different t one common result type. It also makes the check
    // stricter, as it shows the value the module itself prints after the wrap.
    return {M::to_string(M::succ(M::max_value)), M::num_bits};
}

TEST(Number_interfaces, integer_modules_wrap_at_their_own_width) {
    struct row {
        const char* module;
        // Holds a finished result, computed while the table is being built, unlike the function
        // pointer in the table above.
        std::pair<std::string, int64_t> got;
        std::pair<std::string, int64_t> expected;
    };
    // The 63-bit maximum is 2^62 - 1 = 4611686018427387903, and its successor must be -2^62.
    // Adding one in a 64-bit integer without wrapping at 63 bits would print the same digits
    // without the minus sign. Int32 goes from 2^31 - 1 to -2^31, and the 64-bit kinds from 2^63 -
    // 1 to -2^63.
    const std::vector<row> rows = {
        {"Int", wrap_and_width<int_module>(), {"-4611686018427387904", 63}},
        {"Int63", wrap_and_width<int63_module>(), {"-4611686018427387904", 63}},
        {"Int32", wrap_and_width<int32_module>(), {"-2147483648", 32}},
        {"Int64", wrap_and_width<int64_module>(), {"-9223372036854775808", 64}},
        {"Nativeint", wrap_and_width<nativeint_module>(), {"-9223372036854775808", 64}},
    };
    for (const row& r : rows) {
        // Comparing the pair checks the wrapped text and the width together, so a module that
        // reports one width and wraps at another fails.
        EXPECT_EQ(r.got, r.expected) << r.module;
    }
}

}  // namespace
}  // namespace plinth
