/*
 * Holds the out-of-line part of the packed bit array: creation, clearing, the bounds failure and
 * conversion to and from s-expressions. Both conversions go bit by bit through the header's iter
 * and set, so they don't depend on the word layout. Reading builds its array through create, which
 * enforces the size limit.
 */
#include "base/plinth/extended/lib/containers/bitarray.hpp"

#include <algorithm>

#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Bitarray {

namespace detail {
void out_of_bounds() {
    throw parenlib::Invalid_argument("Bitarray: out of bounds");
}
}  // namespace detail

parenlib::Sexp::t sexp_of_t(const t& a) {
    std::vector<parenlib::Sexp::t> bits;
    bits.reserve(static_cast<size_t>(a.size));
    iter(a, [&](bool b) { bits.push_back(parenlib::Conv::sexp_of_bool(b)); });
    return parenlib::Sexp::list(std::move(bits));
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    std::vector<bool> bits = parenlib::Conv::list_of_sexp(parenlib::Conv::bool_of_sexp, s);
    t a = create(static_cast<int64_t>(bits.size()));
    for (size_t i = 0; i < bits.size(); ++i) {
        set(a, static_cast<int64_t>(i), bits[i]);
    }
    return a;
}

t create(int64_t size) {
    constexpr auto max_size =
        static_cast<int64_t>(detail::bits_per_word) * plinth::Plinth_array::max_length;
    if (size < 0 || size > max_size) {
        throw parenlib::Invalid_argument("invalid size");
    }
    // The added word means size 0 still gets one; size 61 gets one, size 62 two.
    return {std::vector<int64_t>(static_cast<size_t>(size) / detail::bits_per_word + 1, 0), size};
}

void clear(t& a) {
    // Only the words are zeroed; the size stays.
    std::fill(a.words.begin(), a.words.end(), 0);
}

}  // namespace plinth_extended::Bitarray
