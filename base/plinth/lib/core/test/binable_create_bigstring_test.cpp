/*
 * Checks `create_bigstring` in three ways: the buffer it gives is new, owned and fully writable;
 * it fits what the binary converters write; a negative length raises. The last test crosses
 * `Binable` and `Binable0`, so that bytes written through one must be readable through the other.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/binable.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace {

using Create_int_bin = wirepack::Binable::S<int64_t>;

TEST(BinableCreateBigstring, GivesAFreshOwnedBufferOfTheLength) {
    for (int64_t length : {int64_t{0}, int64_t{1}, int64_t{9}, int64_t{1} << 16}) {
        SCOPED_TRACE(length);
        auto b = plinth::Binable::create_bigstring(length);
        auto other = plinth::Binable::create_bigstring(length);
        EXPECT_EQ(b.length(), length);
        EXPECT_FALSE(b.same_buffer(other));
        EXPECT_FALSE(b.is_external());
        EXPECT_FALSE(b.is_mmapped());
        // Every byte is usable, and the two buffers do not share storage.
        for (int64_t i = 0; i < length; ++i) {
            // The pattern wraps at 256, so index 257 holds 1. Each 0xFF goes in after the matching
            // byte of `b`, so shared storage would show up in the second loop, at index 0 already.
            b.set(i, static_cast<unsigned char>(i));
            other.set(i, 0xFF);
        }
        for (int64_t i = 0; i < length; ++i) {
            ASSERT_EQ(b.get(i), static_cast<unsigned char>(i));
        }
    }
}

TEST(BinableCreateBigstring, HoldsAValueWrittenByTheConverters) {
    const int64_t v = -123456789;
    // Sized exactly by `bin_size_t`, so the end position that the write returns must equal the
    // buffer's length.
    auto b = plinth::Binable::create_bigstring(Create_int_bin::bin_size_t(v));
    EXPECT_EQ(Create_int_bin::bin_write_t(b, 0, v), b.length());
    EXPECT_EQ(plinth::Binable::of_bigstring<Create_int_bin>(b), v);
}

TEST(BinableCreateBigstring, RejectsANegativeLength) {
    for (int64_t length : {int64_t{-1}, INT64_MIN}) {
        try {
            plinth::Binable::create_bigstring(length);
            ADD_FAILURE() << length;
        } catch (const parenlib::Invalid_argument& e) {
            EXPECT_EQ(e.message(), "Bigarray.create: negative dimension");
        }
    }
}

TEST(BinableCreateBigstring, BinableHandsOnBinable0sConversions) {
    const auto b = plinth::Binable0::to_bigstring<Create_int_bin>(int64_t{7});
    EXPECT_EQ(plinth::Binable::of_bigstring<Create_int_bin>(b), 7);
    EXPECT_EQ(plinth::Binable::of_string<Create_int_bin>(
                  plinth::Binable::to_string<Create_int_bin>(int64_t{-3})),
              -3);
}

}  // namespace
