/*
 * Turns a word size into bits: 32 for `Bits_32`, otherwise 64.
 */
#include "base/plinth/lib/word_size.hpp"

namespace plinth::Word_size {

int64_t num_bits(t w) {
    return w == t::Bits_32 ? 32 : 64;
}

}  // namespace plinth::Word_size
