#pragma once

// Verified numbers: a number type whose values can be made from outside only through a check
// (`verify`, `of_string`, `of_float`, `t_of_sexp`, the binary readers), so every value
// satisfies the check. A value is stored exactly as its number (one member, no flag); it
// converts to the plain number implicitly, and arithmetic on it gives plain numbers.
//
// A number description N gives
//   using t; using Bin;                       // the number and its binary form
//   static constexpr std::string_view module_name; static constexpr t zero;
//   static int compare(t, t); static int64_t hash(t);
//   static double to_float(t); static t of_float(double);
//   static std::string to_string(t); static t of_string(std::string_view);
//   static parenlib::Sexp::t sexp_of_t(t); static t t_of_sexp(const parenlib::Sexp::t&);
//   template <typename D> using Comparisons;   // the number's comparisons over description D
//   using Comparable;                          // the number's bundle: comparator, Map, Set
//   static const auto& hashable(); template <typename V> using table;
//   using Hash_set; using Hash_queue; using Hash_heap;
// and floats `static constexpr t nan`. A check C gives `using number = N;` and
// `static check_result check(t)`: `Ok` when the number is accepted, else `Error` of the message
// (built once, never per check). The comparisons (`ge` ... `between`,
// `Replace_polymorphic_compare`) are the number's own on the stored number (IEEE for floats),
// the containers the number's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/extended/lib/core/float_comparable.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth_extended::Number {

// A check's verdict: `Ok` carrying nothing, or `Error` of the rejection's message.
using check_result = plinth::Result::t<std::monostate, std::string_view>;

template <typename C>
struct Make_verified;

namespace detail {
// The description of a verified type's comparisons: the number's, on the stored number.
template <typename C, typename T>
struct verified_order {
    using N = typename C::number;
    using t = T;
    using Containers = typename N::Comparable;
    static int compare(const T& a, const T& b) { return N::compare(a, b); }
    static double to_float(const T& x) { return N::to_float(x); }
    static const T& nan() { return Make_verified<C>::nan(); }
};
template <typename C, typename T>
using verified_group = Float_comparable::With_containers<
    typename C::number::template Comparisons<verified_order<C, T>>, typename C::number::Comparable>;

template <typename C>
class verified;
}  // namespace detail

template <typename C>
struct Make_verified : detail::verified_group<C, detail::verified<C>> {
    using N = typename C::number;
    using number = typename N::t;
    using t = detail::verified<C>;
    // The comparison group, the bundle this module derives from.
    using Comparable = detail::verified_group<C, t>;

    // "message: number".
    static std::string get_err_str(std::string_view message, number x) {
        return parenlib::format("%s: %s", message, N::to_string(x));
    }
    static t verify(number x) {
        if (check_result r = C::check(x); r.is_error()) {
            throw parenlib::Failure(get_err_str(r.error_value(), x));
        }
        return t(x);
    }
    static t of_string(std::string_view s) { return verify(N::of_string(s)); }
    static t of_float(double x) { return verify(N::of_float(x)); }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        const number x = N::t_of_sexp(s);
        if (check_result r = C::check(x); r.is_error()) {
            parenlib::Conv::of_sexp_error(get_err_str(r.error_value(), x), s);
        }
        return t(x);
    }
    static parenlib::Sexp::t sexp_of_t(t x) { return N::sexp_of_t(x); }
    static std::string to_string(t x) { return N::to_string(x); }
    static double to_float(t x) { return N::to_float(x); }

    static int64_t hash(t x) { return N::hash(x); }
    // A float type's NaN (the float module's `nan`), which a bounded float admits and `min`
    // and `max` give when an operand is NaN.
    static const t& nan() {
        static const t x(N::nan);
        return x;
    }

    // The number's own containers (the comparator, `Map` and `Set` come with the group): their
    // readers take keys without the check.
    static const auto& hashable() { return N::hashable(); }
    template <typename V>
    using Table = typename N::template table<V>;
    using Hash_set = typename N::Hash_set;
    using Hash_queue = typename N::Hash_queue;
    using Hash_heap = typename N::Hash_heap;

    // The number's binary form; reading runs `verify` after the bytes are consumed.
    struct Binable_description {
        using t = Make_verified::t;
        using Repr = typename N::Bin;
        static number to_binable(const t& x) { return x; }
        static t of_binable(number x) { return verify(x); }
    };
    using Form = wirepack::Utils::Make_binable<Binable_description>;
    using Bin_io = wirepack::Binable::S<t, Form>;

    // Builds the check's prepared messages now rather than on first use.
    static void init() { C::check(N::zero); }

protected:
    // For values in range by construction.
    static t unchecked(number x) { return t(x); }
};

namespace detail {
template <typename C>
class verified {
    using M = Make_verified<C>;
    using number = typename M::number;

public:
    operator number() const { return value_; }  // NOLINT(google-explicit-constructor)
    friend bool operator==(const verified& a, const verified& b) { return a.value_ == b.value_; }
    friend auto operator<=>(const verified& a, const verified& b) { return a.value_ <=> b.value_; }

    friend parenlib::Sexp::t sexp_of_t(const verified& x) { return M::N::sexp_of_t(x.value_); }
    friend verified t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<verified>) {
        return M::t_of_sexp(s);
    }
    friend int64_t bin_size_t(const verified& x) { return M::Form::size(x); }
    friend wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const verified& x) {
        return M::Form::write(p, e, x);
    }
    friend verified bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<verified>) {
        return M::Form::read(c, e);
    }
    friend verified bin_read_t__(wirepack::sptr_ptr c, wirepack::eptr e, int64_t hash,
                                 parenlib::tag<verified>) {
        return M::Form::read_after_tag(c, e, hash);
    }

private:
    friend M;
    explicit verified(number x) : value_(x) {}
    number value_;
};
}  // namespace detail

// Bounds B: `static constexpr std::string_view name; static constexpr N::t lower, upper;`.
template <typename N, typename B>
struct Bounded_check {
    using number = N;
    struct messages {
        std::string below;
        std::string above;
    };
    // Raises Failure "<module>.Make_bounded: <name>: lower(<lower>) > upper(<upper>)" when the
    // bounds are reversed; the type is then unusable.
    static const messages& made() {
        static const messages m = [] {
            if (B::lower > B::upper) {
                plinth::Plinth_printf::failwithf("%s.Make_bounded: %s: lower(%s) > upper(%s)",
                                                 N::module_name, B::name, N::to_string(B::lower),
                                                 N::to_string(B::upper));
            }
            return messages{parenlib::format("%s.t %c %s", B::name, '<', N::to_string(B::lower)),
                            parenlib::format("%s.t %c %s", B::name, '>', N::to_string(B::upper))};
        }();
        return m;
    }
    // The lower bound is tested first; a NaN passes both tests.
    static check_result check(typename N::t x) {
        const messages& m = made();
        if (x < B::lower) {
            return plinth::Result::Error(std::string_view(m.below));
        }
        if (x > B::upper) {
            return plinth::Result::Error(std::string_view(m.above));
        }
        return plinth::Result::Ok(std::monostate());
    }
};

namespace detail {

enum class sign_test { pos, pos0, neg, neg0 };

template <typename N, sign_test S>
struct Sign_check {
    using number = N;
    static const std::string& message() {
        static const std::string m = std::string(N::module_name) + std::string(suffix());
        return m;
    }
    static check_result check(typename N::t x) {
        bool ok = false;
        switch (S) {
        case sign_test::pos:
            ok = x > N::zero;
            break;
        case sign_test::pos0:
            ok = x >= N::zero;
            break;
        case sign_test::neg:
            ok = x < N::zero;
            break;
        case sign_test::neg0:
            ok = x <= N::zero;
            break;
        }
        if (ok) {
            return plinth::Result::Ok(std::monostate());
        }
        return plinth::Result::Error(std::string_view(message()));
    }

private:
    // Indexed by the test's position in `sign_test`.
    static constexpr std::string_view suffix() {
        constexpr std::array<std::string_view, 4> suffixes = {".Pos.t <= 0", ".Pos0.t < 0",
                                                              ".Neg.t >= 0", ".Neg0.t > 0"};
        return suffixes[static_cast<std::size_t>(S)];
    }
};

}  // namespace detail

// The standard set over a number description: the signed types and bounded types.
template <typename N>
struct Make_verified_std {
    using Pos = Make_verified<detail::Sign_check<N, detail::sign_test::pos>>;
    struct Pos0 : Make_verified<detail::Sign_check<N, detail::sign_test::pos0>> {
        static inline const typename Pos0::t zero = Pos0::verify(N::zero);
    };
    using Neg = Make_verified<detail::Sign_check<N, detail::sign_test::neg>>;
    struct Neg0 : Make_verified<detail::Sign_check<N, detail::sign_test::neg0>> {
        static inline const typename Neg0::t zero = Neg0::verify(N::zero);
    };
    // A type of the values from B::lower to B::upper inclusive.
    template <typename B>
    struct Make_bounded : Make_verified<Bounded_check<N, B>> {
        static constexpr std::string_view name = B::name;
        static constexpr typename N::t lower = B::lower;
        static constexpr typename N::t upper = B::upper;
    };

    static void init() {
        Pos::init();
        Pos0::init();
        Neg::init();
        Neg0::init();
    }
};

}  // namespace plinth_extended::Number

// Names, in a unit's namespace, the standard set over the number description N: `Std`, `Pos`,
// `Pos0`, `Neg`, `Neg0` and `Make_bounded`.
#define PLINTH_EXTENDED_VERIFIED_STD(N)                                                            \
    using Std = ::plinth_extended::Number::Make_verified_std<N>;                                   \
    using Pos = Std::Pos;                                                                          \
    using Pos0 = Std::Pos0;                                                                        \
    using Neg = Std::Neg;                                                                          \
    using Neg0 = Std::Neg0;                                                                        \
    template <typename B>                                                                          \
    using Make_bounded = Std::Make_bounded<B>;
