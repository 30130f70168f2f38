#pragma once

// The units of option quantities. They exist only as compile-time tags: four base units, the
// ratio `Div<A, B>` (A per B) and the product `Mul<A, B>`, which only `*` of quantities makes
// and the unit conversions consume. Base units and the two named compounds (`multiplier`, and
// the unit of cash per contract) have converters, since a quantity description may print or
// store its unit: a base unit is the empty value, "()" and the byte 0; a ratio is
// (Div (() ())) and the 4-byte tag word of "Div" followed by its two components.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace tolvar::Options::Units {

struct contract {};
struct cash {};
// A share of the underlying as counted for the consideration paid at the strike.
struct und_share_for_consideration {};
// A share of the underlying as delivered on exercise.
struct und_share_for_delivery {};
// Contracts times the multiplier.
using multiplied_contract = und_share_for_consideration;

template <typename A, typename B>
struct Div {
    A numerator{};
    B denominator{};
};
template <typename A, typename B>
struct Mul {};

// Shares for consideration per contract.
using multiplier = Div<und_share_for_consideration, contract>;
// The unit of cash per contract.
using cash_per_contract = Div<cash, contract>;

template <typename U>
concept base_unit = std::is_same_v<U, contract> || std::is_same_v<U, cash> ||
    std::is_same_v<U, und_share_for_consideration> || std::is_same_v<U, und_share_for_delivery>;

namespace detail {
template <typename U>
inline constexpr std::string_view div_location{};
template <>
inline constexpr std::string_view div_location<multiplier> = "options.Make_contract.multiplier";
template <>
inline constexpr std::string_view div_location<cash_per_contract> = "options.Make_contract.cpc";
}  // namespace detail

inline constexpr int64_t div_tag = wirepack::Encoding::hash_variant("Div");
// The tag word as written: twice the hash plus one, little-endian 63 EA 67 00.
static_assert(2 * div_tag + 1 == 0x0067EA63);

// The converters of a unit: `compare`, `sexp_of`, `of_sexp`, and its binary form.
template <typename U>
struct Conv;

template <base_unit U>
struct Conv<U> {
    using value_type = U;
    static constexpr std::string_view name = wirepack::Form::names::unit;
    static int compare(const U&, const U&) { return 0; }
    static parenlib::Sexp::t sexp_of(const U&) { return parenlib::Conv::sexp_of_unit(); }
    static U of_sexp(const parenlib::Sexp::t& s) {
        parenlib::Conv::unit_of_sexp(s);
        return {};
    }
    static int64_t size(const U&) { return 1; }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const U&) {
        return wirepack::Bin<std::monostate>::write(p, e, {});
    }
    static U read(wirepack::sptr_ptr c, wirepack::eptr e) {
        wirepack::Bin<std::monostate>::read(c, e);
        return {};
    }
    static U read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

template <typename A, typename B>
requires(!detail::div_location<Div<A, B>>.empty()) struct Conv<Div<A, B>> {
    using value_type = Div<A, B>;
    static constexpr std::string_view name = detail::div_location<Div<A, B>>;

    static int compare(const value_type& a, const value_type& b) {
        if (const int c = Conv<A>::compare(a.numerator, b.numerator); c != 0) {
            return c;
        }
        return Conv<B>::compare(a.denominator, b.denominator);
    }
    static parenlib::Sexp::t sexp_of(const value_type& d) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom("Div"), parenlib::Sexp::list({Conv<A>::sexp_of(d.numerator),
                                                                Conv<B>::sexp_of(d.denominator)})});
    }
    static value_type of_sexp(const parenlib::Sexp::t& s) {
        try {
            return read_tagged(s);
        } catch (const parenlib::Conv_error::No_variant_match& e) {
            parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
        }
    }

    static int64_t size(const value_type& d) {
        return 4 + Conv<A>::size(d.numerator) + Conv<B>::size(d.denominator);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& d) {
        p = wirepack::Encoding::write_variant_tag(p, e, div_tag);
        p = Conv<A>::write(p, e, d.numerator);
        return Conv<B>::write(p, e, d.denominator);
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        if (wirepack::Encoding::read_variant_int(*c, e) != div_tag) {
            wirepack::Unsafe_read_c::raise_variant(name);
        }
        value_type d;
        d.numerator = Conv<A>::read(c, e);
        d.denominator = Conv<B>::read(c, e);
        return d;
    }
    static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }

private:
    static value_type read_tagged(const parenlib::Sexp::t& s) {
        if (s.is_atom()) {
            if (s.text() == "Div") {
                parenlib::Conv_error::ptag_takes_args(name, s);
            }
            parenlib::Conv_error::no_variant_match(name, s);
        }
        const auto& items = s.items();
        if (items.empty()) {
            parenlib::Conv_error::empty_list_invalid_poly_var(name, s);
        }
        if (items[0].is_list()) {
            parenlib::Conv_error::nested_list_invalid_poly_var(name, s);
        }
        if (items[0].text() != "Div") {
            parenlib::Conv_error::no_variant_match(name, s);
        }
        if (items.size() != 2) {
            parenlib::Conv_error::ptag_incorrect_n_args(name, "Div", s);
        }
        const parenlib::Sexp::t& pair = items[1];
        if (pair.is_atom() || pair.items().size() != 2) {
            parenlib::Conv_error::tuple_of_size_n_expected(name, 2, pair);
        }
        value_type d;
        d.numerator = Conv<A>::of_sexp(pair.items()[0]);
        d.denominator = Conv<B>::of_sexp(pair.items()[1]);
        return d;
    }
};

// The nine binary converters of a unit that has converters.
template <typename U>
using Bin_io = wirepack::Binable::S<U, Conv<U>>;

}  // namespace tolvar::Options::Units
