/*
 * Tests converters derived from type descriptions: each sample type has a describe function, found
 * through its tag, and Binable::S turns that into size, write and read functions. Fixed byte
 * sequences pin the layout of records, enumerations, variants and s-expressions, and failing reads
 * pin the error texts. After that a seeded generator builds random values, and each is sized,
 * written at an offset and read back. A change to the order of fields or cases in a describe
 * function changes the bytes expected here.
 */
#include "base/wirepack/lib/derived.hpp"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/sexp_form.hpp"
#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace shapes {
// Mixes a plain integer, an optional, a list and a full-width integer, so a single value shows how
// each kind of field is written.
struct Point {
    int64_t x = 0;
    std::optional<std::string> label;
    std::vector<int64_t> tags;
    int64_t big = 0;
    bool operator==(const Point&) const = default;
};
constexpr auto describe(parenlib::tag<Point>) {
    // Fields are written in the order listed, without their names. The type name given first
    // appears in read errors, as in "Variant_wrong_type / shapes.Point.t".
    return parenlib::record<Point>(
        "shapes.Point.t", parenlib::field("x", &Point::x),
        parenlib::field("label", &Point::label).sexp_option(),
        parenlib::field("tags", &Point::tags).sexp_list(),
        parenlib::field("big", &Point::big).conv<parenlib::Conv::int64>());
}

// The same fields, `big` through a writer that never raises.
struct Guarded {
    int64_t x = 0;
    std::optional<std::string> label;
    std::vector<int64_t> tags;
    int64_t big = 0;
    bool operator==(const Guarded&) const = default;
};
constexpr auto describe(parenlib::tag<Guarded>) {
    return parenlib::record<Guarded>(
        "shapes.Guarded.t", parenlib::field("x", &Guarded::x),
        parenlib::field("label", &Guarded::label).sexp_option(),
        parenlib::field("tags", &Guarded::tags).sexp_list(),
        parenlib::field("big", &Guarded::big).conv<parenlib::Conv::int64>().no_raise());
}

enum class Direction { North, East, South, West };
constexpr auto describe(parenlib::tag<Direction>) {
    // The names follow the order of the enumerators, and a value is written as its index: South is
    // third, so its byte is 2.
    return parenlib::enumeration<Direction>("shapes.Direction.t", "North", "East", "South", "West");
}

struct Circle {
    double r = 0;
    bool operator==(const Circle&) const = default;
};
// Both members become arguments of a single case, written one after the other behind the case
// index.
struct Rect {
    int64_t w = 0;
    int64_t h = 0;
    bool operator==(const Rect&) const = default;
};
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
using Shape = std::variant<Circle, Rect, Nothing>;
constexpr auto describe(parenlib::tag<Shape>) {
    // Cases are numbered in this order, so Rect{1, 2} becomes 01 for the case, then 01 and 02 for
    // w and h. Nothing has no arguments and is just the byte 02.
    return parenlib::variant<Shape>("shapes.Shape.t", parenlib::case_<Circle>("Circle", &Circle::r),
                                    parenlib::case_<Rect>("Rect", &Rect::w, &Rect::h),
                                    parenlib::case_<Nothing>("Nothing"));
}

enum class Abc { A, B };
constexpr auto describe(parenlib::tag<Abc>) {
    // Here a value is written as a four-byte tag made from the hash of its name, not as an index.
    // "A" hashes to 65, and 2 * 65 + 1 = 131 gives 83 00 00 00.
    return parenlib::poly_enumeration<Abc>("shapes.Abc.t", "A", "B");
}
struct Tagged {
    int64_t n = 0;
    bool operator==(const Tagged&) const = default;
};
// Holds an Abc so that the inherited cases can be one alternative of Wide. The wrapper adds no
// bytes of its own.
struct Letters {
    Abc abc = Abc::A;
    bool operator==(const Letters&) const = default;
};
using Wide = std::variant<Tagged, Letters>;
constexpr auto describe(parenlib::tag<Wide>) {
    return parenlib::poly_variant<Wide>("shapes.Wide.t",
                                        parenlib::case_<Tagged>("Tagged", &Tagged::n),
                                        parenlib::inherit(&Letters::abc));
}

// Nests the other forms inside one record: a list of variants, an optional enumeration, a hashed
// variant and a pair.
struct Plan {
    std::vector<Shape> shapes;
    std::optional<Direction> heading;
    Wide wide;
    std::pair<std::string, int32_t> note;
    bool operator==(const Plan&) const = default;
};
constexpr auto describe(parenlib::tag<Plan>) {
    return parenlib::record<Plan>("shapes.Plan.t", parenlib::field("shapes", &Plan::shapes),
                                  parenlib::field("heading", &Plan::heading),
                                  parenlib::field("wide", &Plan::wide),
                                  parenlib::field("note", &Plan::note));
}
}  // namespace shapes

namespace {

using namespace wirepack;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;
using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes dump(const T& v) {
    Common::buf b = Utils::bin_dump(Binable::S<T>::bin_writer_t, v);
    return bytes_of(b, 0, b.length());
}

// Decodes one value from the start of the bytes and expects the position to reach their end, so a
// reader that stops early fails even if the value matches.
template <typename T>
T load(const Bytes& bytes) {
    Common::buf b(static_cast<int64_t>(bytes.size()));
    if (!bytes.empty()) {
        std::copy(bytes.begin(), bytes.end(), b.data());
    }
    Common::pos p = 0;
    T v = Binable::S<T>::bin_read_t(b, p);
    EXPECT_EQ(p, b.length());
    return v;
}

TEST(Derived, fields_in_order_with_their_markers) {
    const shapes::Point p{5, "a", {1, 2}, int64_t{1} << 62};
    // Byte by byte: 05 is x; 01 01 61 is a present label of length 1, "a"; 02 01 02 is two tags;
    // FC introduces the eight little-endian bytes of 2^62, whose top byte is 40.
    EXPECT_EQ(dump(p),
              (Bytes{0x05, 0x01, 0x01, 0x61, 0x02, 0x01, 0x02, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(load<shapes::Point>(dump(p)), p);
    const shapes::Point bare{-1, std::nullopt, {}, 0};
    // Only -1 needs two bytes. The absent label, the empty list and the zero take one byte each.
    EXPECT_EQ(dump(bare), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00}));
}

TEST(Derived, no_raise_fields_keep_the_values_bytes) {
    const shapes::Point p{5, "a", {1, 2}, int64_t{1} << 62};
    const shapes::Guarded g{5, "a", {1, 2}, int64_t{1} << 62};
    EXPECT_EQ(dump(g), dump(p));
    // Reads bytes written for Point as a Guarded, which shows that the two descriptions can be
    // exchanged on the reading side too.
    EXPECT_EQ(load<shapes::Guarded>(dump(p)), g);
}

TEST(Derived, index_bytes_and_hashed_tags) {
    EXPECT_EQ(dump(shapes::Direction::South), (Bytes{0x02}));
    EXPECT_EQ(dump(shapes::Shape(shapes::Rect{1, 2})), (Bytes{0x01, 0x01, 0x02}));
    EXPECT_EQ(dump(shapes::Shape(shapes::Nothing{})), (Bytes{0x02}));
    EXPECT_EQ(dump(shapes::Abc::A), (Bytes{0x83, 0x00, 0x00, 0x00}));
    // An included type writes its own tag.
    EXPECT_EQ(dump(shapes::Wide(shapes::Letters{shapes::Abc::A})), (Bytes{0x83, 0x00, 0x00, 0x00}));
    EXPECT_EQ(load<shapes::Wide>(Bytes{0x85, 0x00, 0x00, 0x00}),
              shapes::Wide(shapes::Letters{shapes::Abc::B}));
    // Assembles the input by hand, four tag bytes and then 7 as a one-byte integer, so the reader
    // is tested without relying on the derived writer.
    const int64_t h = Encoding::hash_variant("Tagged");
    Common::buf b(5);
    unsigned char* s = b.data();
    Encoding::write_byte(Encoding::write_variant_tag(s, s + 5, h), s + 5, 7);
    EXPECT_EQ(load<shapes::Wide>(bytes_of(b, 0, 5)), shapes::Wide(shapes::Tagged{7}));
}

TEST(Derived, after_tag_readers) {
    using Abc = Binable::S<shapes::Abc>;
    Common::buf b = buffer_of({0x00});
    const unsigned char* c = b.data();
    // These readers are called after the tag has been read and take it as an argument. An unknown
    // tag raises No_variant_match, which is distinct from a read error.
    EXPECT_EQ(Abc::bin_read_t__(&c, b.data() + 1, Encoding::hash_variant("B")), shapes::Abc::B);
    EXPECT_THROW(Abc::bin_read_t__(&c, b.data() + 1, 12345), Common::No_variant_match);
    try {
        // A record has no tag to match, so the call must fail and name the type. The pointer-based
        // reader throws its own Error type, and only the code is checked.
        Binable::S<shapes::Point>::bin_read_t__(&c, b.data() + 1, 1);
        FAIL();
    } catch (const Unsafe_read_c::Error& e) {
        EXPECT_EQ(Common::Read_error_code::to_string(e.code()),
                  "Variant_wrong_type / shapes.Point.t");
    }
}

// Chosen for this test and passed as a template argument. It is the part after the slash in the
// error text expected below.
constexpr std::string_view sexp_name = "test.Sexp.t";
using Sexp_bin = Binable::S<parenlib::Sexp::t, Sexp_form::named<sexp_name>>;

TEST(Derived, sexp_bytes) {
    using namespace parenlib;
    auto dump_sexp = [](const Sexp::t& s) {
        Common::buf b = Utils::bin_dump(Sexp_bin::bin_writer_t, s);
        return bytes_of(b, 0, b.length());
    };
    // An atom is 00 followed by a string with its length. A list is 01, a count and then its
    // elements in the same form.
    EXPECT_EQ(dump_sexp(Sexp::atom("")), (Bytes{0x00, 0x00}));
    EXPECT_EQ(dump_sexp(Sexp::atom("ab")), (Bytes{0x00, 0x02, 0x61, 0x62}));
    EXPECT_EQ(dump_sexp(Sexp::list({})), (Bytes{0x01, 0x00}));
    EXPECT_EQ(dump_sexp(Sexp::list({Sexp::atom("a"), Sexp::list({})})),
              (Bytes{0x01, 0x02, 0x00, 0x01, 0x61, 0x01, 0x00}));
    // A list of one element whose tag 02 is neither atom nor list. The tag sits at index 2, and
    // the reported position 3 is the one just after it.
    Common::buf bad = buffer_of({0x01, 0x01, 0x02});
    Common::pos p = 0;
    try {
        Sexp_bin::bin_read_t(bad, p);
        FAIL();
    } catch (const Common::Read_error& e) {
        EXPECT_EQ(Common::Read_error_code::to_string(e.code()), "Sum_tag / test.Sexp.t");
        EXPECT_EQ(e.position(), 3);
    }
}

// ---- random values of every declared form round trip, size equal to the bytes written ----

struct Gen {
    // The fixed seed gives a build the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng{42};
    // Picks a magnitude first, because uniform 64-bit values would nearly all need the longest
    // form. The ranges are -128 to 127, -35000 to 34999 (just past 16 bits), 32 bits, and -2^61 to
    // 2^61 - 1.
    int64_t int_() {
        switch (rng() % 4) {
        case 0:
            return static_cast<int64_t>(rng() % 256) - 128;
        case 1:
            return static_cast<int64_t>(rng() % 70000) - 35000;
        case 2:
            return static_cast<int32_t>(rng());
        default:
            return static_cast<int64_t>(rng()) >> 2;
        }
    }
    // Lengths run from 0 to 149, so they fall on both sides of 128, where the length prefix grows
    // from one byte to three.
    std::string string() { return std::string(rng() % 150, static_cast<char>(rng())); }
    shapes::Shape shape() {
        switch (rng() % 3) {
        case 0:
            // Built from an integer, so it is never NaN, which would fail the equality test after
            // a correct round trip.
            return shapes::Circle{static_cast<double>(int_()) / 3};
        case 1:
            return shapes::Rect{int_(), int_()};
        default:
            return shapes::Nothing{};
        }
    }
    shapes::Plan plan() {
        shapes::Plan p;
        for (auto n = rng() % 5; n > 0; --n) {
            p.shapes.push_back(shape());
        }
        if (rng() % 2) {
            // The modulus must equal the number of enumerators, since the cast does not check the
            // range.
            p.heading = static_cast<shapes::Direction>(rng() % 4);
        }
        p.wide = rng() % 2 ? shapes::Wide(shapes::Tagged{int_()})
                           : shapes::Wide(shapes::Letters{static_cast<shapes::Abc>(rng() % 2)});
        p.note = {string(), static_cast<int32_t>(int_())};
        return p;
    }
    shapes::Point point() {
        // Only big takes a whole random word. It is the field with the int64 conversion, while x
        // and the tags stay within the range of int_.
        shapes::Point p{int_(), std::nullopt, {}, static_cast<int64_t>(rng())};
        if (rng() % 2) {
            p.label = string();
        }
        for (auto n = rng() % 4; n > 0; --n) {
            p.tags.push_back(int_());
        }
        return p;
    }
    parenlib::Sexp::t sexp(int depth) {
        // Depth 0 always gives an atom, which ends the recursion. Above it a list has at most
        // three children, each one level shallower.
        if (depth == 0 || rng() % 3 == 0) {
            return parenlib::Sexp::atom(string());
        }
        std::vector<parenlib::Sexp::t> xs;
        for (auto n = rng() % 4; n > 0; --n) {
            xs.push_back(sexp(depth - 1));
        }
        return parenlib::Sexp::list(std::move(xs));
    }
};

template <typename B, typename T>
void round_trip(const T& v) {
    // The buffer has exactly three bytes in front and none behind. A size that is too small leaves
    // the writer without room, and one that is too large shows up in the returned position.
    const int64_t n = B::bin_size_t(v);
    Common::buf b(n + 3);
    EXPECT_EQ(B::bin_write_t(b, 3, v), n + 3);
    Common::pos p = 3;
    EXPECT_EQ(B::bin_read_t(b, p), v);
    EXPECT_EQ(p, n + 3);
}

TEST(Derived, random_values_round_trip) {
    Gen g;
    for (int i = 0; i < 300; ++i) {
        round_trip<Binable::S<shapes::Plan>>(g.plan());
        round_trip<Binable::S<shapes::Point>>(g.point());
        round_trip<Sexp_bin>(g.sexp(5));
        // Covers a tuple with bool, char and double elements inside a one-element list, a
        // combination the declared types do not contain.
        round_trip<Binable::S<std::vector<std::tuple<bool, char, double>>>>(
            std::vector<std::tuple<bool, char, double>>{
                {g.rng() % 2 == 0, static_cast<char>(g.rng()), static_cast<double>(g.int_())}});
    }
}

}  // namespace
