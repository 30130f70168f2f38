/*
 * Pins the binary form of the double-ended queue in both directions, for int64_t and for bool
 * elements. It also checks that the reader refuses records whose capacity or length breaks the
 * queue's rules, comparing the full text of the error.
 */
#include "base/plinth/lib/utility/dequeue_bin.hpp"

#include <cstdint>
#include <exception>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;
using Q = Dequeue::t<int64_t>;
using Q_bin = Dequeue::Bin_io<int64_t>;

// The record in declaration order: every slot, then the window, the flag and the dummy; the
// same for a queue of bool.
TEST(Dequeue_bin, RecordBytesAndBack) {
    Q q = Dequeue::create<int64_t>(0);
    Dequeue::push_back(q, 1);
    Dequeue::push_back(q, 2);
    // The front push takes index -1, which falls in the last of the 8 slots.
    Dequeue::push_front(q, 5);
    const Bytes bytes{8, 1, 2, 0, 0, 0, 0, 0, 5, 0xff, 0xff, 3, 0, 0};
    EXPECT_EQ(bin_test::dump<Q_bin>(q), bytes);
    Q back = bin_test::load<Q_bin>(bytes);
    // Comparing the whole array also covers the slots outside the window, which length and
    // get_front_exn do not show.
    EXPECT_EQ(back.data, q.data);
    EXPECT_EQ(Dequeue::front_index(back), -1);
    EXPECT_EQ(Dequeue::length(back), 3);
    EXPECT_EQ(Dequeue::get_front_exn(back), 5);

    Dequeue::t<bool> flags = Dequeue::create<bool>(false);
    Dequeue::push_back(flags, true);
    Dequeue::push_front(flags, true);
    const Bytes flag_bytes{8, 1, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 2, 0, 0};
    EXPECT_EQ(bin_test::dump<Dequeue::Bin_io<bool>>(flags), flag_bytes);
    Dequeue::t<bool> flags_back = bin_test::load<Dequeue::Bin_io<bool>>(flag_bytes);
    EXPECT_EQ(flags_back.data, flags.data);
    EXPECT_TRUE(Dequeue::get_front_exn(flags_back));
}

// The safe reader reports the refusal at the end of the record.
TEST(Dequeue_bin, ReaderRefusesBrokenRecords) {
    struct row {
        Bytes bytes;
        const char* raised;
    };
    // The number that ends each text equals the record's size, 8, 5, 7 and 8 bytes, so the fields
    // are judged together once the last one is read.
    const row rows[] = {
        {{3, 1, 2, 3, 0, 1, 0, 0},
         R"((Wirepack.Common.Read_exc(Failure"Dequeue.bin_read_t: capacity is not a power of two")8))"},
        {{0, 0, 0, 0, 0},
         R"((Wirepack.Common.Read_exc(Failure"Dequeue.bin_read_t: capacity is not a power of two")5))"},
        {{2, 1, 2, 0, 3, 0, 0},
         R"((Wirepack.Common.Read_exc(Failure"Dequeue.bin_read_t: length is not within the capacity")7))"},
        {{2, 1, 2, 0, 0xff, 0xff, 0, 0},
         R"((Wirepack.Common.Read_exc(Failure"Dequeue.bin_read_t: length is not within the capacity")8))"},
    };
    for (const row& r : rows) {
        try {
            bin_test::load<Q_bin>(r.bytes);
            // ADD_FAILURE records the failure without throwing, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << r.raised;
        } catch (const std::exception& e) {
            EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)), r.raised);
        }
    }
}

}  // namespace
