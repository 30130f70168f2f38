/*
 * Checks the binary form of the queue byte for byte: values are dumped, sized and loaded back,
 * then damaged input is fed to the reader. The form is three fields in a row, the inlist, the
 * outlist and the stored length, with each list led by its element count. Loading restores those
 * fields without rebalancing them, so the tests compare the two lists directly as well as the
 * queue's logical order.
 */
#include "base/plinth/lib/utility/fqueue_bin.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;
using Fq = Fqueue::t<int64_t>;
using Fq_bin = Fqueue::Bin_io<int64_t>;
using v = std::vector<int64_t>;

// The record as it is: the two lists keep their split, newest first in `inlist`.
TEST(Fqueue_bin, RecordBytesAndBack) {
    struct row {
        Fq q;
        Bytes bytes;
        v in, out;
    };
    Fq q123 = Fqueue::enqueue(Fqueue::enqueue(Fqueue::enqueue(Fqueue::empty<int64_t>(), 1), 2), 3);
    // After three enqueues 1 sits in the outlist and 3, 2 in the inlist, hence 2 3 2, then 1 1,
    // then length 3. Discarding 1 empties the outlist, so 2 moves over while 3 stays behind: 1 3,
    // then 1 2, then length 2.
    const row rows[] = {
        {Fqueue::empty<int64_t>(), {0, 0, 0}, {}, {}},
        {q123, {2, 3, 2, 1, 1, 3}, {3, 2}, {1}},
        {Fqueue::enqueue_top(q123, 0), {2, 3, 2, 2, 0, 1, 4}, {3, 2}, {0, 1}},
        {Fqueue::discard_exn(q123), {1, 3, 1, 2, 2}, {3}, {2}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(bin_test::dump<Fq_bin>(r.q), r.bytes);
        EXPECT_EQ(Fq_bin::bin_size_t(r.q), static_cast<int64_t>(r.bytes.size()));
        Fq back = bin_test::load<Fq_bin>(r.bytes);
        EXPECT_EQ(back.inlist.to_vector(), r.in);
        EXPECT_EQ(back.outlist.to_vector(), r.out);
        EXPECT_EQ(Fqueue::to_list(back), Fqueue::to_list(r.q));
        EXPECT_EQ(Fqueue::length(back), Fqueue::length(r.q));
    }
}

// Nothing checks the invariants: the fields come back as they were written.
TEST(Fqueue_bin, ReadsBrokenRecordsAsTheyAre) {
    Fq q = bin_test::load<Fq_bin>({1, 1, 0, 1});
    EXPECT_EQ(q.inlist.to_vector(), v{1});
    EXPECT_TRUE(q.outlist.is_empty());
    EXPECT_THROW(Fqueue::test_invariants(q), parenlib::Assert_failure);
    // Both lists are empty here, so a result of 5 shows that length returns the stored field and
    // does not count elements.
    EXPECT_EQ(Fqueue::length(bin_test::load<Fq_bin>({0, 0, 5})), 5);
}

TEST(Fqueue_bin, ReadFailures) {
    struct row {
        Bytes bytes;
        const char* raised;
    };
    // In the first row the count promises two elements and one follows; in the second both lists
    // are empty and the length is missing. Both stop at position 2, the end of the buffer.
    const row rows[] = {
        {{2, 3}, "(Wirepack.Common.Read_exc Common.Buffer_short 2)"},
        {{0, 0}, "(Wirepack.Common.Read_exc Common.Buffer_short 2)"},
        // A count far beyond the remaining bytes sizes nothing: the reader runs out of bytes.
        {{0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0},
         "(Wirepack.Common.Read_exc Common.Buffer_short 16)"},
    };
    for (const row& r : rows) {
        wirepack::Common::buf b(static_cast<int64_t>(r.bytes.size()));
        std::copy(r.bytes.begin(), r.bytes.end(), b.data());
        wirepack::Common::pos p = 0;
        try {
            Fq_bin::bin_read_t(b, p);
            ADD_FAILURE() << "no exception for " << r.raised;
        } catch (const std::exception& e) {
            EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)), r.raised);
        }
        // A failed read leaves the caller's position where it started, even though several bytes
        // were consumed before the error.
        EXPECT_EQ(p, 0);
    }
    const unsigned char byte = 0;
    const unsigned char* cursor = &byte;
    try {
        // A record has no variant tag, so the entry point that continues after a tag raises even
        // with a byte left to read.
        Fq_bin::bin_read_t__(&cursor, &byte + 1, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                  "(Wirepack.Common.Read_error\"Variant_wrong_type / fqueue.ml.t\")");
    }
}

}  // namespace
