#pragma once

// What a kind of substring offers, described by `M` with `M::t` (a view), `M::base_t` (what
// it views) and the operations as static members: the accessors, `create`, the blits to and
// from strings and byte buffers, the concatenations, the conversions and the narrowings.
// `of_string` is left out: what it takes depends on the base (a shared string is viewed in
// place, other text is copied). A declaration only: nothing in the library is built on it.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"

namespace plinth::Substring_intf {

template <typename M>
concept S = requires(const typename M::t& v, typename M::t& dst, const typename M::base_t& b,
                     const std::vector<typename M::t>& l, std::string& s, std::string_view text,
                     Bigstring::t& big, int64_t n) {
    { M::base(v) } -> std::convertible_to<const typename M::base_t&>;
    { M::pos(v) } -> std::same_as<int64_t>;
    { M::length(v) } -> std::same_as<int64_t>;
    { M::create(b) } -> std::same_as<typename M::t>;
    { M::create(b, Bigstring::pos_len{}) } -> std::same_as<typename M::t>;
    M::blit_to_string(v, s, n);
    M::blit_to_bigstring(v, big, n);
    M::blit_from_string(dst, text, n, n);
    M::blit_from_bigstring(dst, big, n, n);
    { M::concat(l) } -> std::same_as<typename M::t>;
    { M::concat_string(l) } -> std::same_as<std::string>;
    { M::concat_bigstring(l) } -> std::same_as<Bigstring::t>;
    { M::of_bigstring(big) } -> std::same_as<typename M::t>;
    { M::to_bigstring(v) } -> std::same_as<Bigstring::t>;
    { M::to_string(v) } -> std::same_as<std::string>;
    { M::drop_prefix(v, n) } -> std::same_as<typename M::t>;
    { M::drop_suffix(v, n) } -> std::same_as<typename M::t>;
    { M::prefix(v, n) } -> std::same_as<typename M::t>;
    { M::suffix(v, n) } -> std::same_as<typename M::t>;
};

}  // namespace plinth::Substring_intf
