/*
 * Checks the records that bundle a type's sizer, writer and readers, and the combinators that
 * build new records from them at compile time. Element records are passed as template arguments,
 * so the tests use small constexpr records, some with readers that report a failure when called.
 * The cases cover the separate slots, since `read`, `unsafe_read` and `unsafe_read_after_tag` can
 * each go wrong alone. The compile-time checks make sure that pointer-level and position-checked
 * converters are told apart by their signatures.
 */
#include "base/wirepack/lib/type_class.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/map_to_safe.hpp"
#include "base/wirepack/lib/test/bytes.hpp"

namespace {

using namespace wirepack;
using wirepack_test::after_tag_failure;
using wirepack_test::buffer_of;

// An element reader that must not run.
int64_t never_read(const Common::buf&, Common::pos_ref) {
    // ADD_FAILURE records the failure and carries on, so a value still has to be returned. FAIL
    // cannot be used here, since it returns void.
    ADD_FAILURE() << "element reader called";
    return 0;
}
// The pointer-level twin, needed because a record holds a reader of each shape.
int64_t never_read_(Unsafe_common::sptr_ptr, Unsafe_common::eptr) {
    ADD_FAILURE() << "element reader called";
    return 0;
}
// The shapes tell the unsafe converters from the safe ones, whatever the callable.
static_assert(Map_to_safe::unsafe_writer<Unsafe_write_c::writer<int64_t>, int64_t>);
// Each shape is also tested against the wrong concept; one that accepted both would let a
// converter be called with the wrong arguments.
static_assert(!Map_to_safe::unsafe_writer<Write_ml::writer<int64_t>, int64_t>);
static_assert(Map_to_safe::safe_writer<Write_ml::writer<int64_t>, int64_t>);
static_assert(!Map_to_safe::safe_writer<Unsafe_write_c::writer<int64_t>, int64_t>);
static_assert(Map_to_safe::unsafe_reader<decltype(&never_read_)>);
static_assert(!Map_to_safe::unsafe_reader<decltype(&never_read)>);
static_assert(Map_to_safe::safe_reader<decltype(&never_read)>);
static_assert(
    !Map_to_safe::safe_reader<decltype([](Unsafe_common::sptr_ptr, Unsafe_common::eptr) {})>);

// Both element slots report a failure if called. The after-tag slot is borrowed from the int
// record, as no test here calls it through this one.
constexpr Type_class::reader<int64_t> untouchable{never_read, never_read_,
                                                  Type_class::bin_reader_int.unsafe_read_after_tag};

TEST(Type_class, zero_counts_read_no_element) {
    Common::buf b = buffer_of({0x00});
    constexpr auto arrays = Type_class::bin_reader_array<untouchable>();
    constexpr auto lists = Type_class::bin_reader_list<untouchable>();
    Common::pos p = 0;
    // The array goes through the buffer slot and the list below through the pointer slot, so both
    // paths are tried with a count of zero.
    EXPECT_TRUE(arrays.read(b, p).empty());
    EXPECT_EQ(p, 1);
    const unsigned char* c = b.data();
    EXPECT_TRUE(lists.unsafe_read(&c, b.data() + 1).empty());
    // The count byte itself is consumed, even though no element follows.
    EXPECT_EQ(c, b.data() + 1);
}

TEST(Type_class, after_tag_readers_name_their_type) {
    EXPECT_EQ(after_tag_failure(Type_class::bin_reader_int.unsafe_read_after_tag),
              "Variant_wrong_type / int");
    // The name must be the record's own: a network form that reported plain "int" would have kept
    // the wrong reader.
    EXPECT_EQ(after_tag_failure(Type_class::bin_reader_network16_int.unsafe_read_after_tag),
              "Variant_wrong_type / network16_int");
    Common::buf b = buffer_of({0x00});
    const unsigned char* c = b.data();
    constexpr auto lists = Type_class::bin_list<Type_class::bin_int>();
    try {
        // The last argument stands for a tag already read. A list cannot follow one, so the call
        // must throw, and FAIL catches a normal return.
        lists.reader.unsafe_read_after_tag(&c, b.data() + 1, 0);
        FAIL();
    } catch (const Unsafe_read_c::Error& e) {
        EXPECT_EQ(Common::Read_error_code::to_string(e.code()), "Variant_wrong_type / list");
    }
}

// Undoes `stars`: a string of n stars gives n, which `stars` turns back into the same string. The
// round trip loses the characters of other strings.
int64_t length_of(const std::string& s) {
    return static_cast<int64_t>(s.size());
}
// The count must not be negative: -1 would become a huge size and the string constructor would
// throw.
std::string stars(int64_t n) {
    return std::string(static_cast<std::size_t>(n), '*');
}
constexpr auto star_class = Type_class::cnv<std::string, length_of, stars, Type_class::bin_int>();

TEST(Type_class, conversions_apply_on_every_slot) {
    // "***" becomes 3, and 3 takes one byte. The size is that of the converted value, not of the
    // string.
    EXPECT_EQ(star_class.writer.size("***"), 1);
    Common::buf b(1);
    EXPECT_EQ(star_class.writer.write(b, 0, "***"), 1);
    EXPECT_EQ(b.get(0), 3);
    Common::pos p = 0;
    EXPECT_EQ(star_class.reader.read(b, p), "***");
    // The after-tag reader is the representation's, followed by the conversion.
    static constexpr Type_class::reader<int64_t> tagged{
        Type_class::bin_reader_int.read, Type_class::bin_reader_int.unsafe_read,
        [](Unsafe_common::sptr_ptr, Unsafe_common::eptr, int64_t h) { return h; }};
    constexpr auto converted = Type_class::cnv_reader<stars, tagged>();
    const unsigned char* c = b.data();
    // The buffer still holds 3, yet two stars come back, so the value came from the tag 2 passed
    // in.
    EXPECT_EQ(converted.unsafe_read_after_tag(&c, b.data() + 1, 2), "**");
}

TEST(Type_class, array_without_length) {
    constexpr auto w = Type_class::bin_writer_array_no_length<Type_class::bin_writer_int>();
    // An ordinary array would spend a byte on the count 0; this form writes nothing for no
    // elements.
    EXPECT_EQ(w.size({}), 0);
    Common::buf b(2);
    // With nothing to write, the position comes back unchanged.
    EXPECT_EQ(w.write(b, 1, {}), 1);
    // One byte for 1 and three for 300, with none for a count.
    EXPECT_EQ(w.size({1, 300}), 4);
}

}  // namespace
