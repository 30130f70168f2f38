#pragma once

// The machine word width of the running process, fixed at start-up.

#include <cstdint>

namespace plinth::Word_size {

enum class t { Bits_32, Bits_64 };

// 32 for `Bits_32`, 64 for `Bits_64`.
int64_t num_bits(t w);

// The word size of this process (the pointer width).
inline constexpr t current = sizeof(void*) == 8 ? t::Bits_64 : t::Bits_32;

static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "unknown word size");

}  // namespace plinth::Word_size
