/*
 * Checks the converters of references, lazy values and hash tables, and then the container records
 * and after-tag readers of `Std`. Most tests write a value, compare the result with the size or
 * bytes expected, and read it back through a different module level, so that the levels are also
 * checked against each other. Each test owns its buffers, and positions are passed by reference,
 * so a test sets the position before each read. The last test uses the compile-time records
 * defined just above it.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv/lazy.hpp"
#include "base/wirepack/lib/bridged.hpp"
#include "base/wirepack/lib/std.hpp"
#include "base/wirepack/lib/test/bytes.hpp"

namespace {

using namespace wirepack;
using wirepack_test::after_tag_failure;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;
using Cell = std::shared_ptr<int64_t>;
using Table = Common::hashtbl<int64_t, std::string>;

// Each level writes at position 1 of a 4-byte buffer and reads back from there.
struct cell_level {
    const char* name;
    // Returns the position after the last byte written.
    std::function<Common::pos(Common::buf&, const Cell&)> write;
    // Must leave the position after the last byte read, whichever level does the reading.
    std::function<Cell(const Common::buf&, Common::pos_ref)> read;
};

TEST(Cells, a_reference_is_its_contents_at_every_level) {
    const std::vector<cell_level> levels{
        {"Write_ml, Read_ml",
         [](Common::buf& b, const Cell& r) {
             return Write_ml::bin_write_ref(Write_ml::bin_write_int, b, 1, r);
         },
         [](const Common::buf& b, Common::pos_ref p) {
             return Read_ml::bin_read_ref(Read_ml::bin_read_int, b, p);
         }},
        {"Write_c, Read_c",
         [](Common::buf& b, const Cell& r) {
             return Write_c::bin_write_ref(Write_c::bin_write_int, b, 1, r);
         },
         [](const Common::buf& b, Common::pos_ref p) {
             return Read_c::bin_read_ref(Read_c::bin_read_int, b, p);
         }},
        {"pointer level",
         [](Common::buf& b, const Cell& r) {
             // The pointer writer returns a cursor; turning it into an index lets the same
             // expectations serve all three levels.
             return Unsafe_common::get_buf_pos(
                 b, Unsafe_write_c::bin_write_ref(Unsafe_write_c::bin_write_int, b.data() + 1,
                                                  Unsafe_common::get_eptr(b), r));
         },
         [](const Common::buf& b, Common::pos_ref p) {
             const unsigned char* c = b.data() + p;
             Cell r = Unsafe_read_c::bin_read_ref(Unsafe_read_c::bin_read_int, &c,
                                                  Unsafe_common::get_eptr(b));
             // The pointer reader moved `c` only, so the position has to be brought up to date by
             // hand.
             p = Unsafe_common::get_buf_pos(b, c);
             return r;
         }},
    };
    // 300 is 0x012C, written as 0xFE and then the low byte 0x2C before the high byte 0x01. The
    // reference itself adds nothing to these three bytes.
    const Cell cell = std::make_shared<int64_t>(300);
    EXPECT_EQ(Size::bin_size_ref(Size::bin_size_int, cell), 3);
    for (const cell_level& level : levels) {
        SCOPED_TRACE(level.name);
        // Starting at 1, three bytes end exactly at the buffer's length, so a bounds check that is
        // too strict by one would fail here.
        Common::buf b(4);
        EXPECT_EQ(level.write(b, cell), 4);
        EXPECT_EQ(bytes_of(b, 1, 3), (std::vector<uint8_t>{0xFE, 0x2C, 0x01}));
        Common::pos p = 1;
        const Cell back = level.read(b, p);
        EXPECT_EQ(p, 4);
        EXPECT_EQ(*back, 300);
        // Comparing shared pointers compares addresses: reading makes a new cell and does not
        // alias the one written.
        EXPECT_NE(back, cell);
    }
}

TEST(Cells, a_lazy_value_is_forced_once_and_read_evaluated) {
    int runs = 0;
    // The counter is captured by reference, so it shows how often the computation ran across all
    // the calls below.
    const auto l = parenlib::Lazy::lazy_from_fun([&runs] {
        ++runs;
        return int64_t{-1};
    });
    EXPECT_EQ(Size::bin_size_lazy_t(Size::bin_size_int, l), 2);
    EXPECT_EQ(Size::bin_size_lazy(Size::bin_size_int, l), 2);
    Common::buf b(2);
    EXPECT_EQ(Write_ml::bin_write_lazy(Write_ml::bin_write_int, b, 0, l), 2);
    // Two sizers and one writer forced the value, yet the computation ran once.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(bytes_of(b, 0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    Common::pos p = 0;
    const auto back = Read_c::bin_read_lazy(Read_c::bin_read_int, b, p);
    // The value read back needs no computation, so it is already evaluated before `force_val` is
    // called.
    EXPECT_TRUE(parenlib::Lazy::lazy_is_val(back));
    EXPECT_EQ(parenlib::Lazy::force_val(back), -1);
    EXPECT_EQ(p, 2);
    // The computation's exception passes through the writer unchanged.
    const auto failing =
        parenlib::Lazy::lazy_from_fun([]() -> int64_t { throw parenlib::Failure("no value"); });
    EXPECT_THROW(Unsafe_write_c::bin_write_lazy(Unsafe_write_c::bin_write_int, b.data(),
                                                Unsafe_common::get_eptr(b), failing),
                 parenlib::Failure);
}

TEST(Tables, the_bindings_of_a_key_are_written_visible_first_and_read_back_in_order) {
    // The first string of a key is its visible binding, the later ones are hidden. The count in
    // the bytes is 2, one per binding, and the key 1 is repeated before each string.
    const Table t{{1, {"b", "a"}}};
    const std::vector<uint8_t> bytes{0x02, 0x01, 0x01, 'b', 0x01, 0x01, 'a'};
    EXPECT_EQ(Size::bin_size_hashtbl(Size::bin_size_int, Size::bin_size_string, t), 7);
    Common::buf b(7);
    EXPECT_EQ(
        Write_c::bin_write_hashtbl(Write_c::bin_write_int, Write_c::bin_write_string, b, 0, t), 7);
    EXPECT_EQ(bytes_of(b, 0, 7), bytes);
    Common::pos p = 0;
    EXPECT_EQ(Read_ml::bin_read_hashtbl(Read_ml::bin_read_int, Read_ml::bin_read_string, b, p), t);
    EXPECT_EQ(p, 7);
    const unsigned char* c = b.data();
    // The same bytes are read again from the start with a separate cursor, as `p` already stands
    // at 7.
    EXPECT_EQ(Unsafe_read_c::bin_read_hashtbl(Unsafe_read_c::bin_read_int,
                                              Unsafe_read_c::bin_read_string, &c,
                                              Unsafe_common::get_eptr(b)),
              t);
}

TEST(Tables, a_table_of_several_keys_round_trips) {
    // Covers a key with one binding, with several and with none, and keys whose own sizes differ.
    const Table t{{1, {"b", "a"}}, {2, {}}, {300, {"c"}}, {-4, {"d", "e", "f"}}};
    Common::buf b(Size::bin_size_hashtbl(Size::bin_size_int, Size::bin_size_string, t));
    EXPECT_EQ(Unsafe_common::get_buf_pos(
                  b, Unsafe_write_c::bin_write_hashtbl(Unsafe_write_c::bin_write_int,
                                                       Unsafe_write_c::bin_write_string, b.data(),
                                                       Unsafe_common::get_eptr(b), t)),
              b.length());
    // The leading count is of bindings, not keys: 2 + 0 + 1 + 3 = 6. The order of the keys in the
    // bytes is not checked.
    EXPECT_EQ(b.get(0), 6);
    Common::pos p = 0;
    const Table back =
        Read_c::bin_read_hashtbl(Read_c::bin_read_int, Read_c::bin_read_string, b, p);
    EXPECT_EQ(p, b.length());
    // A key without bindings has no bytes, so it does not come back.
    Table expected = t;
    expected.erase(2);
    EXPECT_EQ(back, expected);
}

TEST(Tables, a_count_the_bytes_cannot_hold_is_short) {
    // The count promises two bindings, but the three bytes after it hold just one.
    const Common::buf b = buffer_of({0x02, 0x01, 0x01, 'b'});
    Common::pos p = 0;
    EXPECT_THROW(Read_ml::bin_read_hashtbl(Read_ml::bin_read_int, Read_ml::bin_read_string, b, p),
                 Common::Buffer_short);
    // Here the count is far larger than the bytes left could satisfy, so the read has to fail as
    // short rather than try to make room for it.
    const Common::buf huge =
        buffer_of({0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0x00});
    p = 0;
    EXPECT_THROW(Read_c::bin_read_hashtbl(Read_c::bin_read_int, Read_c::bin_read_string, huge, p),
                 Common::Buffer_short);
    // The failed read leaves the position where it was.
    EXPECT_EQ(p, 0);
}

TEST(Tables, copy_htbl_list_adds_in_list_order) {
    // Each added binding goes in front of the earlier ones: "a" lands before "x", then "b" before
    // "a", giving b, a, x.
    Table t{{1, {"x"}}};
    Table& same = Common::copy_htbl_list(t, {{1, "a"}, {2, "c"}, {1, "b"}});
    // The result is the table passed in, changed in place, not a copy.
    EXPECT_EQ(&same, &t);
    EXPECT_EQ(t, (Table{{1, {"b", "a", "x"}}, {2, {"c"}}}));
}

// Built at compile time from element records, which must have static storage to be used as
// reference template arguments.
constexpr auto std_refs = Std::bin_ref<Type_class::bin_int>();
constexpr auto std_lazies = Std::bin_lazy_t<Type_class::bin_int>();
constexpr auto std_options = Std::bin_option<Type_class::bin_int>();
constexpr auto std_lists = Std::bin_list<Type_class::bin_int>();
constexpr auto std_arrays = Std::bin_array<Type_class::bin_int>();
constexpr auto std_tables = Std::bin_hashtbl<Type_class::bin_int, Type_class::bin_string>();

TEST(Std_containers, records_carry_the_forms_and_the_names) {
    Common::buf b(8);
    EXPECT_EQ(std_refs.writer.write(b, 0, std::make_shared<int64_t>(5)), 1);
    Common::pos p = 0;
    EXPECT_EQ(*std_refs.reader.read(b, p), 5);
    // 300 takes three bytes; the lazy wrapper adds none.
    EXPECT_EQ(std_lazies.writer.size(parenlib::Lazy::lazy_from_val(int64_t{300})), 3);
    // The int converts to a filled optional, so the tag byte 1 comes before the three bytes of
    // 300.
    EXPECT_EQ(std_options.writer.write(b, 0, 300), 4);
    EXPECT_EQ(bytes_of(b, 0, 4), (std::vector<uint8_t>{0x01, 0xFE, 0x2C, 0x01}));
    EXPECT_EQ(std_lists.writer.size({1, 2, 3}), 4);
    EXPECT_EQ(std_arrays.writer.write(b, 0, {7}), 2);
    p = 0;
    EXPECT_EQ(Std::bin_reader_array<Type_class::bin_reader_int>().read(b, p),
              (std::vector<int64_t>{7}));
    constexpr auto table_writer =
        Std::bin_writer_hashtbl<Type_class::bin_writer_int, Type_class::bin_writer_string>();
    // One byte for the count, one for the key and two for "a" make 4.
    EXPECT_EQ(table_writer.size(Table{{1, {"a"}}}), 4);

    struct named {
        const char* type;
        std::string text;
    };
    // Pairs each expected name with the text the reader raised. Several containers appear twice,
    // once through the record and once through the `Std` template, because the two are bound
    // separately. Both lazy spellings report "lazy".
    const std::vector<named> cases{
        {"ref", after_tag_failure(std_refs.reader.unsafe_read_after_tag)},
        {"ref", after_tag_failure(Std::bin_read_ref__<Cell>)},
        {"lazy", after_tag_failure(std_lazies.reader.unsafe_read_after_tag)},
        {"lazy", after_tag_failure(Std::bin_read_lazy_t__<parenlib::Lazy::t<int64_t>>)},
        {"lazy", after_tag_failure(Std::bin_read_lazy__<parenlib::Lazy::t<int64_t>>)},
        {"option", after_tag_failure(std_options.reader.unsafe_read_after_tag)},
        {"list", after_tag_failure(std_lists.reader.unsafe_read_after_tag)},
        {"array", after_tag_failure(std_arrays.reader.unsafe_read_after_tag)},
        {"hashtbl", after_tag_failure(std_tables.reader.unsafe_read_after_tag)},
        {"hashtbl", after_tag_failure(Std::bin_read_hashtbl__<Table>)},
    };
    for (const named& c : cases) {
        SCOPED_TRACE(c.type);
        // A reader that returned normally would give "none" and fail this comparison.
        EXPECT_EQ(c.text, std::string("Variant_wrong_type / ") + c.type);
    }
}

}  // namespace
