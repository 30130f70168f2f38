#pragma once

// How a time-weighted moving average spreads an observation over time: at its instant
// (`Discrete`), over the interval before it (`Back_fill`), or from it until the next update or
// read (`Forward_fill`). Each value is identified by the tag of its name's hash, which fixes
// its 4-byte binary form and its order (Back_fill < Discrete < Forward_fill); its
// S-expression is the exact name.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace tolvar::Time_ewma_intf {

enum class weighting_mode { Discrete, Back_fill, Forward_fill };

namespace detail {
inline constexpr std::array<std::string_view, 3> mode_names = {"Discrete", "Back_fill",
                                                               "Forward_fill"};
constexpr int64_t mode_hash(weighting_mode m) {
    return wirepack::Encoding::hash_variant(mode_names[static_cast<size_t>(m)]);
}
static_assert(mode_hash(weighting_mode::Discrete) == 118574553);
static_assert(mode_hash(weighting_mode::Back_fill) == -500972869);
static_assert(mode_hash(weighting_mode::Forward_fill) == 760400541);

// The converters under a location name: readers take the exact names only.
template <const std::string_view& Location>
struct mode_conv {
    static constexpr auto decl = parenlib::poly_enumeration<weighting_mode>(
        Location, "Discrete", "Back_fill", "Forward_fill");
    static parenlib::Sexp::t sexp_of(weighting_mode m) { return decl.sexp_of(m); }
    static weighting_mode of_sexp(const parenlib::Sexp::t& s) { return decl.of_sexp(s); }
};
// The 4-byte tag; an unknown tag is the `Variant` read error naming the location.
template <const std::string_view& Location>
struct mode_form {
    using value_type = weighting_mode;
    static constexpr std::string_view name = Location;
    static int64_t size(weighting_mode) { return 4; }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, weighting_mode m) {
        return wirepack::Encoding::write_variant_tag(p, e, mode_hash(m));
    }
    static weighting_mode read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return read_after_tag(c, e, wirepack::Encoding::read_variant_int(*c, e));
    }
    static weighting_mode read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t hash) {
        for (weighting_mode m :
             {weighting_mode::Discrete, weighting_mode::Back_fill, weighting_mode::Forward_fill}) {
            if (mode_hash(m) == hash) {
                return m;
            }
        }
        wirepack::Unsafe_read_c::raise_variant(Location);
    }
};
inline constexpr std::string_view intf_location = "time_ewma_intf.weighting_mode";
}  // namespace detail

// Equal values give 0; others compare as their tags.
inline int compare_weighting_mode(weighting_mode a, weighting_mode b) {
    const int64_t x = detail::mode_hash(a);
    const int64_t y = detail::mode_hash(b);
    return (x > y) - (x < y);
}
inline parenlib::Sexp::t sexp_of_weighting_mode(weighting_mode m) {
    return detail::mode_conv<detail::intf_location>::sexp_of(m);
}
inline weighting_mode weighting_mode_of_sexp(const parenlib::Sexp::t& s) {
    return detail::mode_conv<detail::intf_location>::of_sexp(s);
}
using Bin_io_weighting_mode =
    wirepack::Binable::S<weighting_mode, detail::mode_form<detail::intf_location>>;

}  // namespace tolvar::Time_ewma_intf
