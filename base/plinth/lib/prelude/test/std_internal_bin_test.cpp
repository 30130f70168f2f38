/*
 * Checks the binary form of the prelude's special field types by comparing dumped bytes, loading
 * them back and provoking the readers used after a variant tag. Plain reads and writes give the
 * same bytes as the wrapped type would, while the after-tag readers fail with an error that names
 * the field type.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/prelude/std_internal.hpp"

namespace std_internal_bin_test {

using Opaque = plinth::Std_internal::bin_sexp_opaque<int64_t>;

TEST(StdInternalBin, SexpOpaqueFieldsReadTheElementButNoVariant) {
    // 300 is 0x012C: a marker byte 0xFE, then the two value bytes with the low one first.
    EXPECT_EQ(bin_test::dump<Opaque>(int64_t{300}), (bin_test::Bytes{0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::load<Opaque>({0xFE, 0x2C, 0x01}), 300);
    const unsigned char byte = 0;
    const unsigned char* cursor = &byte;
    try {
        // The cursor and the end pointer bound a valid one-byte buffer, and the last argument is
        // the variant tag already read, so the refusal comes from the type and not from a lack of
        // input.
        Opaque::bin_read_t__(&cursor, &byte + 1, 0);
        ADD_FAILURE() << "read a plain value as a variant";
    } catch (const wirepack::Unsafe_read_c::Error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Silly_type / std_internal.sexp_opaque");
    }
}

// Each field type is written as its underlying type; only the after-tag readers tell them apart.
TEST(StdInternalBin, FieldTypesAreWrittenAsTheirUnderlyingTypes) {
    using Option = plinth::Std_internal::bin_sexp_option<int64_t>;
    using List = plinth::Std_internal::bin_sexp_list<int64_t>;
    using Array = plinth::Std_internal::bin_sexp_array<int64_t>;
    // A leading 0x01 marks a present value and its payload follows; an empty option is the single
    // byte 0x00.
    EXPECT_EQ(bin_test::dump<Option>(std::optional<int64_t>(300)),
              (bin_test::Bytes{0x01, 0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::dump<Option>(std::optional<int64_t>()), (bin_test::Bytes{0x00}));
    EXPECT_EQ(bin_test::load<Option>({0x01, 0x05}), std::optional<int64_t>(5));
    const std::vector<int64_t> xs{1, 2};
    // The element count comes first, then the elements; lists and arrays share this layout, so the
    // bytes alone cannot tell them apart.
    EXPECT_EQ(bin_test::dump<List>(xs), (bin_test::Bytes{0x02, 0x01, 0x02}));
    EXPECT_EQ(bin_test::dump<Array>(xs), (bin_test::Bytes{0x02, 0x01, 0x02}));
    EXPECT_EQ(bin_test::load<Array>({0x02, 0x01, 0x02}), xs);
    EXPECT_EQ(bin_test::after_tag_failure<Option>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / option\")");
    EXPECT_EQ(bin_test::after_tag_failure<List>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / list\")");
    EXPECT_EQ(bin_test::after_tag_failure<Array>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / array\")");
}

}  // namespace std_internal_bin_test
