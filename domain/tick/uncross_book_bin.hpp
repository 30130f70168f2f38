#pragma once

// The binary forms of uncrossing results: the markets' fields in order (floats as 8 bytes,
// sizes as variable-length integers, the side as one byte); a result is its case's 4-byte tag
// word, then the payload.

#include <cstdint>

#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/forms/bin_form.hpp"
#include "domain/market/dir_bin.hpp"
#include "domain/tick/uncross_book.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Uncross_book::detail::brief_conv, double> {
    using type = Bin<double>;
};

namespace tolvar::Uncross_book {

namespace detail {
constexpr uint32_t tag_word(std::string_view name) {
    return static_cast<uint32_t>(2 * wirepack::Encoding::hash_variant(name) + 1);
}
static_assert(tag_word("two_sided_market") == 0x13126BC3u);
static_assert(tag_word("one_sided_market") == 0x9BF5118Fu);
static_assert(tag_word("no_side_left") == 0x9F4C1463u);
static_assert(tag_word("book_is_not_crossed") == 0x7AE561E9u);
}  // namespace detail

TOLVAR_BIN_IO_OF(Two_sided_market)
TOLVAR_BIN_IO_OF(One_sided_market)
TOLVAR_BIN_IO_OF(Return)

}  // namespace tolvar::Uncross_book
