#pragma once

// The shapes of the converters that the bridges (`Write_c`, `Read_c`) map between: unsafe ones
// on raw addresses inside a buffer checked once by the caller, safe ones on a buffer and a
// position. Signatures only; any callable of the shape fits, a function pointer or a lambda.

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace wirepack::Map_to_safe {

// (start address, end address, value) -> the address after the bytes written.
template <typename W, typename T>
concept unsafe_writer = std::is_invocable_r_v<Unsafe_common::sptr, W, Unsafe_common::sptr,
                                              Unsafe_common::eptr, const T&>;
// (buffer, position, value) -> the position after the bytes written.
template <typename W, typename T>
concept safe_writer = std::is_invocable_r_v<Common::pos, W, Common::buf&, Common::pos, const T&>;
// (cursor cell, end address) -> a value; the cursor moves past its bytes.
template <typename R>
concept unsafe_reader = std::is_invocable_v<R, Unsafe_common::sptr_ptr, Unsafe_common::eptr> &&
    !std::is_void_v<std::invoke_result_t<R, Unsafe_common::sptr_ptr, Unsafe_common::eptr>>;
// (buffer, position cell) -> a value; the cell moves past its bytes.
template <typename R>
concept safe_reader = std::is_invocable_v<R, const Common::buf&, Common::pos_ref> &&
    !std::is_void_v<std::invoke_result_t<R, const Common::buf&, Common::pos_ref>>;

}  // namespace wirepack::Map_to_safe
