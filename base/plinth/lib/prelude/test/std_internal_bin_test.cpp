#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/prelude/std_internal.hpp"

namespace std_internal_bin_test {

using Opaque = plinth::Std_internal::Sexp_opaque_bin_io<int64_t>;

TEST(StdInternalBin, SexpOpaqueFieldsReadTheElementButNoVariant) {
    EXPECT_EQ(bin_test::dump<Opaque>(int64_t{300}), (bin_test::Bytes{0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::load<Opaque>({0xFE, 0x2C, 0x01}), 300);
    const unsigned char byte = 0;
    const unsigned char* cursor = &byte;
    try {
        Opaque::bin_read_t__(&cursor, &byte + 1, 0);
        ADD_FAILURE() << "read a plain value as a variant";
    } catch (const wirepack::Unsafe_read_c::Error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Silly_type / std_internal.sexp_opaque");
    }
}

}  // namespace std_internal_bin_test
