/*
 * Maps a word size to its width in bits.
 */
#include "base/plinth/lib/numbers/word_size.hpp"

namespace plinth::Word_size {

int64_t num_bits(t w) {
    return w == t::Bits_32 ? 32 : 64;
}

}  // namespace plinth::Word_size
