/*
 * Checks what the wirepack readers and writers raise when they fail, and where they leave the
 * position. The read cases wrap each reader as a `Reader`, which works on a buffer and a position
 * cell. `raw`, `safe` and `bridged` adapt the pointer-level, position-checked and bridged readers
 * to that shape, so one table and one loop cover them all. `run` calls the reader and `outcome`
 * turns the exception into text that the tables can compare. The write cases reuse `outcome`, and
 * also check that a refused write leaves the buffer as it was.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/wirepack/lib/bridged.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/std.hpp"
#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace failing {
// A record of two fields lets the derived reader fail on its second field, so the reported
// position differs from the start: {0x01, 0x80} reads `a` from cell 0 and fails on `b` at 1.
struct Two_ints {
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const Two_ints&) const = default;
};
constexpr auto describe(parenlib::tag<Two_ints>) {
    return parenlib::record<Two_ints>("failing.Two_ints.t", parenlib::field("a", &Two_ints::a),
                                      parenlib::field("b", &Two_ints::b));
}
// Two constant constructors, so in the derived cases a tag byte of 0x02 matches neither of them.
enum class Color { Red, Green };
constexpr auto describe(parenlib::tag<Color>) {
    return parenlib::enumeration<Color>("failing.Color.t", "Red", "Green");
}
// Read by a four-byte tag instead of one byte, which is why its failing cases supply four bytes.
enum class Poly { A, B };
constexpr auto describe(parenlib::tag<Poly>) {
    return parenlib::poly_enumeration<Poly>("failing.Poly.t", "A", "B");
}
}  // namespace failing

namespace {

using namespace wirepack;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;
using Reader = std::function<void(const Common::buf&, Common::pos&)>;

// What a read raised, as text: "Buffer_short", "Read_error(CODE, POS)", "Read_exc(INNER, POS)",
// "Error(CODE)", "Invalid_argument(TEXT)", or "ok".
std::string outcome(const std::exception_ptr& e) {
    // Rethrowing is how the type of a held exception is recovered. A type without a handler here
    // leaves the function, so an unexpected exception fails the test instead of being turned into
    // text.
    try {
        std::rethrow_exception(e);
    } catch (const Common::Buffer_short&) {
        return "Buffer_short";
    } catch (const Common::Read_error& x) {
        return "Read_error(" + Common::Read_error_code::to_string(x.code()) + ", " +
               std::to_string(x.position()) + ")";
    } catch (const Common::Read_exc& x) {
        // The inner exception goes through the same function, so a wrapped short read prints as
        // "Read_exc(Buffer_short, 1)": the cause first, then the position.
        return "Read_exc(" + outcome(x.inner()) + ", " + std::to_string(x.position()) + ")";
    } catch (const Unsafe_read_c::Error& x) {
        return "Error(" + Common::Read_error_code::to_string(x.code()) + ")";
    } catch (const parenlib::Invalid_argument& x) {
        return "Invalid_argument(" + x.message() + ")";
    }
}

// Runs `read` at `start`; (outcome, the cell after).
std::pair<std::string, Common::pos> run(const Reader& read, const Common::buf& b,
                                        Common::pos start) {
    // The reader moves a local copy, which is returned on both paths. That makes the cell visible
    // after a failure, where the layers differ.
    Common::pos p = start;
    try {
        read(b, p);
    } catch (...) {
        return {outcome(std::current_exception()), p};
    }
    return {"ok", p};
}

// The pointer-level reader `r` seen through its cursor (reported as a position).
template <typename R>
Reader raw(R r) {
    // The pointer-level readers know nothing of positions, so the cursor starts at `data() + p`
    // and is turned back into an offset afterwards.
    return [r](const Common::buf& b, Common::pos& p) {
        const unsigned char* c = b.data() + p;
        try {
            r(&c, b.data() + b.length());
        } catch (...) {
            // The offset must be stored before the rethrow, or `run` would see the start position
            // whatever the cursor did.
            p = c - b.data();
            throw;
        }
        p = c - b.data();
    };
}
template <typename R>
Reader safe(R r) {
    // The cell is handed straight to the reader, so what `run` reports is the reader's own
    // treatment of it.
    return [r](const Common::buf& b, Common::pos& p) { r(b, p); };
}
template <typename R>
Reader bridged(R r) {
    // `Read_c::make` takes a pointer-level reader and works on the buffer and cell, so the same
    // `U::` readers can be run through `raw` and through the bridge and compared.
    return [r](const Common::buf& b, Common::pos& p) { Read_c::make(r, b, p); };
}

// One failing read. `expected` is text in the form `outcome` gives, and `cell_after` is the
// position left behind; under `raw` that is the cursor's offset.
struct Failure_case {
    std::string label;
    Reader read;
    std::vector<uint8_t> bytes;
    Common::pos start;
    std::string expected;
    Common::pos cell_after;
};

// The buffer is exactly as long as `bytes`, so running out of data happens at the end of the list
// and an empty list gives a buffer of length 0.
Common::buf make_buffer(const std::vector<uint8_t>& bytes) {
    Common::buf b(static_cast<int64_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        b.set(static_cast<int64_t>(i), bytes[i]);
    }
    return b;
}

using B = std::vector<uint8_t>;
// The code 0xFC is followed by eight bytes, least significant first, so 0x40 in the last one
// stands for 2^62. That is too large for the int and nat0 readers. The int32 reader refuses the
// code byte itself, so it reports Int32_code and not an overflow.
const B over_int = {0xFC, 0, 0, 0, 0, 0, 0, 0, 0x40};
// The last of the eight bytes has weight 2^56, so 0x02 there gives the value noted.
const B string_too_long = {0xFC, 0, 0, 0, 0, 0, 0, 0, 0x02};  // 2^57
// Here 0x40 is in the seventh byte, whose weight is 2^48, and 64 times 2^48 is 2^54. One less is
// still accepted as a count and fails later for want of data.
const B array_too_long = {0xFC, 0, 0, 0, 0, 0, 0, 0x40, 0};   // 2^54

TEST(Read_errors, shapes_positions_and_cells_by_layer) {
    namespace U = Unsafe_read_c;
    namespace M = Read_ml;
    using Two = Binable::S<failing::Two_ints>;
    using Color = Binable::S<failing::Color>;
    using Poly = Binable::S<failing::Poly>;
    // The array readers take an element reader as their first argument. Binding it here leaves the
    // two-argument shape that `raw` expects.
    auto int_array_raw = [](Unsafe_common::sptr_ptr c, Unsafe_common::eptr e) {
        return U::bin_read_array(U::bin_read_int, c, e);
    };
    // The same binding for the position-checked layer, with the cell passed by reference so that
    // its movement reaches `run`.
    auto int_array_safe = [](const Common::buf& b, Common::pos_ref p) {
        return M::bin_read_array(M::bin_read_int, b, p);
    };
    // Rows with the same bytes show how the layers differ. For FF 05, where 05 is not a negative
    // byte, the pointer level leaves the cursor at 0 and the position-checked reader leaves the
    // cell at 1, though both report Neg_int8. For a lone FE the position-checked reader again
    // leaves 1, while the bridge leaves 0. A change to when a reader advances therefore shows up
    // in the last column even if the error stays the same.
    const std::vector<Failure_case> cases = {
        // The pointer level: the code alone, the cursor back on the failing value.
        {"raw FF 05", raw(U::bin_read_int), {0xFF, 0x05}, 0, "Error(Neg_int8)", 0},
        {"raw 80", raw(U::bin_read_int), {0x80}, 0, "Error(Int_code)", 0},
        {"raw int overflow", raw(U::bin_read_int), over_int, 0, "Error(Int_overflow)", 0},
        {"raw nat0 FF", raw(U::bin_read_nat0), {0xFF}, 0, "Error(Nat0_code)", 0},
        {"raw string too long", raw(U::bin_read_string), string_too_long, 0,
         "Error(String_too_long)", 0},
        {"raw array too long", raw(int_array_raw), array_too_long, 0, "Error(Array_too_long)", 0},
        {"raw option 02", raw(U::bin_read_int_8bit), {}, 0, "Buffer_short", 0},
        {"raw FE 01", raw(U::bin_read_int), {0xFE, 0x01}, 0, "Buffer_short", 1},
        // The position-checked layer: the start position, the cell by its rules.
        {"ml FF 05", safe(M::bin_read_int), {0xFF, 0x05}, 0, "Read_error(Neg_int8, 0)", 1},
        {"ml 80", safe(M::bin_read_int), {0x00, 0x80}, 1, "Read_error(Int_code, 1)", 1},
        {"ml int overflow", safe(M::bin_read_int), over_int, 0, "Read_error(Int_overflow, 0)", 1},
        {"ml nat0 FF", safe(M::bin_read_nat0), {0xFF}, 0, "Read_error(Nat0_code, 0)", 0},
        {"ml nat0 overflow", safe(M::bin_read_nat0), over_int, 0, "Read_error(Nat0_overflow, 0)",
         1},
        {"ml int32 FC", safe(M::bin_read_int32), over_int, 0, "Read_error(Int32_code, 0)", 0},
        {"ml int64 80", safe(M::bin_read_int64), {0x80}, 0, "Read_error(Int64_code, 0)", 0},
        {"ml nativeint 80",
         safe(M::bin_read_nativeint),
         {0x80},
         0,
         "Read_error(Nativeint_code, 0)",
         0},
        {"ml unit 02", safe(M::bin_read_unit), {0x02}, 0, "Read_error(Unit_code, 0)", 0},
        {"ml bool 02", safe(M::bin_read_bool), {0x02}, 0, "Read_error(Bool_code, 0)", 0},
        {"ml option 02",
         safe([](const Common::buf& b, Common::pos_ref p) {
             // The element reader is bound here. Option_code at 0 with the cell still at 0 shows
             // that the tag is refused before an element is read.
             return M::bin_read_option(M::bin_read_int, b, p);
         }),
         {0x02},
         0,
         "Read_error(Option_code, 0)",
         0},
        {"ml tag 02 00 00 00",
         safe(M::bin_read_variant_int),
         {0, 0x02, 0, 0, 0},
         1,
         "Read_error(Variant_tag, 1)",
         1},
        {"ml int_64bit overflow",
         safe(M::bin_read_int_64bit),
         {0, 0, 0, 0, 0, 0, 0, 0x40},
         0,
         "Read_error(Int_overflow, 0)",
         0},
        {"ml lone FE", safe(M::bin_read_int), {0xFE}, 0, "Buffer_short", 1},
        {"ml short string", safe(M::bin_read_string), {0x03, 0x61, 0x62}, 0, "Buffer_short", 1},
        {"ml string too long", safe(M::bin_read_string), string_too_long, 0,
         "Read_error(String_too_long, 0)", 9},
        {"ml array too long", safe(int_array_safe), array_too_long, 0,
         "Read_error(Array_too_long, 0)", 9},
        {"ml float array too long", safe(M::bin_read_float_array), array_too_long, 0,
         "Read_error(Array_too_long, 0)", 0},
        {"ml past the end", safe(M::bin_read_int), {0x01}, 1, "Buffer_short", 1},
        {"ml negative",
         safe(M::bin_read_int),
         {0x01},
         -1,
         "Invalid_argument(index out of bounds)",
         -1},
        // A character's cell moves before its byte is fetched.
        {"ml char negative",
         safe(M::bin_read_char),
         {0x61},
         -1,
         "Invalid_argument(index out of bounds)",
         0},
        {"ml char past the end", safe(M::bin_read_char), {0x61}, 1, "Buffer_short", 1},
        // The bridge: positions from the cursor, the cell unchanged on failure.
        {"bridge FF at 3",
         bridged(U::bin_read_nat0),
         {0, 0, 0, 0xFF},
         3,
         "Read_error(Nat0_code, 3)",
         3},
        {"bridge lone FE", bridged(U::bin_read_int), {0xFE}, 0, "Buffer_short", 0},
        {"bridge beyond the length", bridged(U::bin_read_int), B(10), 11, "Buffer_short", 11},
        {"bridge at the length", bridged(U::bin_read_int), B(10), 10, "Buffer_short", 10},
        {"bridge negative", bridged(U::bin_read_int), B(10), -1,
         "Invalid_argument(index out of bounds)", -1},
        {"bridge wrong type",
         bridged([](auto c, auto e) { return Std::bin_read_string__(c, e, 0); }),
         {0x00},
         0,
         "Read_error(Variant_wrong_type / string, 0)",
         0},
        // Derived readers: codes as Read_error, everything else as Read_exc at the cursor.
        {"derived short record", safe(Two::bin_read_t), {0x01}, 0, "Read_exc(Buffer_short, 1)", 0},
        {"derived lone FE", safe(Two::bin_read_t), {0xFE}, 0, "Read_exc(Buffer_short, 1)", 0},
        {"derived bad int", safe(Two::bin_read_t), {0x01, 0x80}, 0, "Read_error(Int_code, 1)", 0},
        {"Sum_tag after its byte",
         safe(Color::bin_read_t),
         {0x00, 0x02},
         1,
         "Read_error(Sum_tag / failing.Color.t, 2)",
         1},
        {"Variant at the tag",
         safe(Poly::bin_read_t),
         {0x03, 0x00, 0x00, 0x00},
         0,
         "Read_error(Variant / failing.Poly.t, 0)",
         0},
        {"Variant_tag in a variant",
         safe(Poly::bin_read_t),
         {0x02, 0x00, 0x00, 0x00},
         0,
         "Read_error(Variant_tag, 0)",
         0},
    };
    for (const Failure_case& c : cases) {
        // All rows share the expectations below, so the label is what tells which row failed.
        SCOPED_TRACE(c.label);
        // Each row gets a fresh buffer, and `run` reports the cell from its own copy, so rows
        // cannot affect one another.
        auto [got, cell] = run(c.read, make_buffer(c.bytes), c.start);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(cell, c.cell_after);
    }
}

TEST(Read_errors, element_errors_pass_through_the_bridge_unchanged) {
    // Position 7 lies outside the three-byte buffer used below, so a result that says 7 can only
    // have come from this reader and not from the bridge's own reckoning.
    auto failing_bool = [](const Common::buf&, Common::pos_ref) -> bool {
        Common::raise_read_error(Common::Read_error_code::constant::Bool_code, 7);
    };
    // A count of two, then two true bytes.
    Common::buf b = buffer_of({0x02, 0x01, 0x01});
    Common::pos p = 0;
    // Generic in `el` because `make1` supplies the element reader: the caller gives a
    // position-checked one, and the list reader here works on pointers.
    auto list = [](auto el, Unsafe_common::sptr_ptr c, Unsafe_common::eptr e) {
        return Unsafe_read_c::bin_read_list(el, c, e);
    };
    // `run` takes `p` by value and the lambda works on the copy, so `p` is still 0 for the
    // successful read that follows.
    EXPECT_EQ(
        run([&](const Common::buf& x, Common::pos& q) { Read_c::make1(list, failing_bool, x, q); },
            b, p)
            .first,
        "Read_error(Bool_code, 7)");
    auto good = Read_c::make1(list, Read_ml::bin_read_bool, b, p);
    EXPECT_EQ(good, (std::vector<bool>{true, true}));
    // One count byte and two element bytes were consumed; on success the bridge moves the caller's
    // cell.
    EXPECT_EQ(p, 3);
}

TEST(Read_errors, codes_print_with_their_names) {
    using namespace Common::Read_error_code;
    // A code without a payload prints as its bare name; those that carry a type name print it
    // after " / ".
    EXPECT_EQ(to_string(constant::Hashtbl_too_long), "Hashtbl_too_long");
    EXPECT_EQ(to_string(Sum_tag{"n"}), "Sum_tag / n");
    EXPECT_EQ(to_string(Empty_type{"e"}), "Empty_type / e");
    // Goes through the exception converter, which gives a different text from `to_string`:
    // constructor and arguments as an S-expression.
    auto text = [](auto e) {
        return parenlib::Sexp::to_string(parenlib::Conv::sexp_of_exn(std::make_exception_ptr(e)));
    };
    // No space stands before the 4, since the closing parenthesis already separates the two
    // arguments.
    EXPECT_EQ(text(Common::Read_error(Variant{"v"}, 4)), "(Common.Read_error(Variant v)4)");
    EXPECT_EQ(text(Common::Buffer_short()), "Common.Buffer_short");
}

// One write into a new buffer of `length` bytes. The closure holds the position and the value, so
// writers of different argument types fit one table.
struct Write_case {
    std::string label;
    std::function<Common::pos(Common::buf&)> write;
    int64_t length;
    std::string expected;  // "ok N" or the exception
};

// A successful write gives the position after the value, so "ok 2" also checks how many bytes were
// used from position 0.
std::string write_outcome(const Write_case& c, Common::buf& b) {
    try {
        return "ok " + std::to_string(c.write(b));
    } catch (...) {
        return outcome(std::current_exception());
    }
}

TEST(Write_errors, room_and_position_checks_by_layer) {
    namespace M = Write_ml;
    // The first two rows differ only in the buffer's length. 300 takes three bytes, so from -1 it
    // would end at 2: past a one-byte buffer, which gives Buffer_short, but within ten bytes,
    // where the negative index is reported. The 16-bit writer reports the index even for an empty
    // buffer, and the bridge reports a negative position as an index error too.
    const std::vector<Write_case> cases = {
        {"ml 300 at -1 of 1 byte", [](Common::buf& b) { return M::bin_write_int(b, -1, 300); }, 1,
         "Buffer_short"},
        {"ml 300 at -1 of 10 bytes", [](Common::buf& b) { return M::bin_write_int(b, -1, 300); },
         10, "Invalid_argument(index out of bounds)"},
        {"ml unit at the end", [](Common::buf& b) { return M::bin_write_unit(b, 4, {}); }, 4,
         "Buffer_short"},
        {"ml unit at -1", [](Common::buf& b) { return M::bin_write_unit(b, -1, {}); }, 4,
         "Invalid_argument(index out of bounds)"},
        {"ml int_16bit at -1", [](Common::buf& b) { return M::bin_write_int_16bit(b, -1, 1); }, 0,
         "Invalid_argument(index out of bounds)"},
        {"bridge at the length",
         [](Common::buf& b) { return Write_c::make(Unsafe_write_c::bin_write_int, b, 10, 0); }, 10,
         "Buffer_short"},
        {"bridge at 9",
         [](Common::buf& b) { return Write_c::make(Unsafe_write_c::bin_write_int, b, 9, 0); }, 10,
         "ok 10"},
        {"bridge negative",
         [](Common::buf& b) { return Write_c::make(Unsafe_write_c::bin_write_int, b, -1, 0); }, 10,
         "Invalid_argument(index out of bounds)"},
        {"some 5",
         [](Common::buf& b) {
             // One tag byte and one byte for 5 fill the two-byte buffer exactly, so this row
             // succeeds at the limit.
             return M::bin_write_option(M::bin_write_int, b, 0, std::optional<int64_t>(5));
         },
         2, "ok 2"},
    };
    for (const Write_case& c : cases) {
        SCOPED_TRACE(c.label);
        Common::buf b(c.length);
        EXPECT_EQ(write_outcome(c, b), c.expected);
    }
}

TEST(Write_errors,
     ints_and_counts_past_their_readers_range_are_refused_as_the_readers_refuse_them) {
    namespace M = Write_ml;
    using Write = std::function<Common::pos(Common::buf&, Common::pos, int64_t)>;
    using Read = std::function<int64_t(const Common::buf&, Common::pos&)>;
    // Pairs a writer with the reader that must accept its output. The bridged writers are checked
    // against the position-checked readers, so both layers have to agree on the bytes.
    struct form {
        std::string label;
        Write write;
        Read read;
        int64_t bottom;       // the least value the reader gives back
        std::string refusal;  // at position 3
    };
    // The upper limit is shared by all the forms; only the lower one differs, being 0 for nat0 and
    // `min_int` for the others.
    const int64_t top = Encoding::max_int;
    const int64_t ints = Encoding::min_int;
    // Both layers refuse with the same code but a different exception: position-checked writers
    // raise Read_error with the position, bridged ones raise Error with the code alone.
    const std::vector<form> forms = {
        {"ml int", M::bin_write_int, Read_ml::bin_read_int, ints, "Read_error(Int_overflow, 3)"},
        {"ml int_64bit", M::bin_write_int_64bit, Read_ml::bin_read_int_64bit, ints,
         "Read_error(Int_overflow, 3)"},
        {"ml network64_int", M::bin_write_network64_int, Read_ml::bin_read_network64_int, ints,
         "Read_error(Int_overflow, 3)"},
        {"bridged int", Write_c::bin_write_int, Read_ml::bin_read_int, ints, "Error(Int_overflow)"},
        {"bridged int_64bit", Write_c::bin_write_int_64bit, Read_ml::bin_read_int_64bit, ints,
         "Error(Int_overflow)"},
        {"ml nat0", M::bin_write_nat0, Read_ml::bin_read_nat0, 0, "Read_error(Nat0_overflow, 3)"},
        {"bridged nat0", Write_c::bin_write_nat0, Read_ml::bin_read_nat0, 0,
         "Error(Nat0_overflow)"},
    };
    for (const form& f : forms) {
        const int64_t bottom = f.bottom;
        // Tries both limits, the first value beyond each and the extremes of the type. `top + 1`
        // and `bottom - 1` are computed in int64_t, so both limits must lie strictly inside its
        // range. For nat0 the bottom is 0 and the value below it is -1.
        for (const int64_t n : {top, bottom, int64_t{0}, top + 1, bottom - 1, int64_t{INT64_MAX},
                                int64_t{INT64_MIN}}) {
            SCOPED_TRACE(f.label + " " + std::to_string(n));
            // Sixteen zero bytes leave room for a nine-byte form at position 3, which ends at 12,
            // with spare cells on both sides where a stray write would show.
            Common::buf b = make_buffer(std::vector<uint8_t>(16, 0));
            const bool fits = n >= bottom && n <= top;
            std::string written;
            try {
                written = "ok " + std::to_string(f.write(b, 3, n));
            } catch (...) {
                written = outcome(std::current_exception());
            }
            // A value in range is judged by reading it back from where it was written.
            if (fits) {
                Common::pos p = 3;
                EXPECT_EQ(f.read(b, p), n);
            } else {
                EXPECT_EQ(written, f.refusal);
                // The range must be checked before the first byte is stored: a refused value
                // leaves all sixteen cells at zero.
                EXPECT_EQ(bytes_of(b, 0, 16), std::vector<uint8_t>(16, 0));
            }
        }
    }
    // The 64-bit integer's own forms hold the whole range.
    Common::buf b(9);
    // One code byte and eight value bytes, so the nine-byte buffer is just large enough.
    EXPECT_EQ(M::bin_write_int64(b, 0, INT64_MAX), 9);
    Common::pos p = 0;
    EXPECT_EQ(Read_ml::bin_read_int64(b, p), INT64_MAX);
}

TEST(Write_errors, what_a_failed_write_leaves_behind) {
    // The position-checked string writer puts the length down before it runs out of room.
    Common::buf b(5);
    // Cleared first, so that 0x0A found here later must have come from the writer.
    b.set(0, 0);
    // The length 10 goes into cell 0 as 0x0A; the ten characters then do not fit in the four cells
    // left.
    EXPECT_THROW(Write_ml::bin_write_string(b, 0, std::string(10, 'x')), Common::Buffer_short);
    EXPECT_EQ(b.get(0), 0x0A);
    // A base value is never written in part.
    Common::buf c = buffer_of({1, 2, 3, 4, 5});
    unsigned char* s = c.data();
    // 2^31 is one above the largest signed 32-bit value, so it needs more than a code byte and
    // four value bytes, and five bytes are too few.
    EXPECT_THROW(Unsafe_write_c::bin_write_int(s, s + 5, int64_t{1} << 31), Common::Buffer_short);
    EXPECT_EQ(bytes_of(c, 0, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Start and end are the same pointer, so there is no room even for the tag of an empty option.
    EXPECT_THROW(Unsafe_write_c::bin_write_option(Unsafe_write_c::bin_write_int, s, s,
                                                  std::optional<int64_t>()),
                 Common::Buffer_short);
}

}  // namespace
