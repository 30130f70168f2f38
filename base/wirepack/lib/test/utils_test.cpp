/*
 * Checks the helpers that turn whole values into buffers, read framed values from a stream, and
 * build binary converters from a short description of a type. Frames are an eight-byte length
 * followed by the payload; `Stream` plays the source and records each request, so the tests can
 * tell which check stopped a read. The container tests log the calls made on their description and
 * so fix their order. The remaining tests send a type as its representation, and compare the plain
 * after-tag readers with those in the reader records.
 */
#include "base/wirepack/lib/utils.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/derived.hpp"
#include "base/wirepack/lib/test/bytes.hpp"

namespace utils_test {
enum class Abc { A, B };
// A polymorphic variant is written as a four-byte tag, which the sizes and offsets in the last
// test depend on.
constexpr auto describe(parenlib::tag<Abc>) {
    return parenlib::poly_enumeration<Abc>("utils_test.Abc.t", "A", "B");
}
}  // namespace utils_test

namespace {

using namespace wirepack;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;
using Bytes = std::vector<uint8_t>;

TEST(Utils, dump_with_and_without_header) {
    Common::buf framed = Utils::bin_dump(Type_class::bin_writer_int, int64_t{5}, {.header = true});
    // The header counts the payload alone, least significant byte first: 1 for the single byte 5,
    // not 9 for the whole frame.
    EXPECT_EQ(bytes_of(framed, 0, framed.length()), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 5}));
    Common::buf bare = Utils::bin_dump(Type_class::bin_writer_int, int64_t{5});
    EXPECT_EQ(bytes_of(bare, 0, bare.length()), (Bytes{5}));
    EXPECT_EQ(Utils::frame_header_length, 8);
}

TEST(Utils, dump_notices_a_lying_sizer) {
    // The sizer claims two bytes, while writing 1 takes one.
    constexpr Type_class::writer<int64_t> lying{[](const int64_t&) -> int64_t { return 2; },
                                                Write_ml::bin_write_int,
                                                Unsafe_write_c::bin_write_int};
    try {
        // The dump must compare where the write ended with the size announced, or the caller would
        // get a buffer with a stray byte at its end.
        Utils::bin_dump(lying, int64_t{1});
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Wirepack.Utils.bin_dump: size changed during writing");
    }
}

// A stream over `bytes`, recording the counts it was asked for; `End_of_file` past its end.
struct Stream {
    Bytes bytes;
    std::size_t at = 0;
    std::vector<int64_t> counts = {};
    void operator()(Common::buf& b, Common::pos p, int64_t n) {
        // Recorded before the check, so that a request which fails is still in the list.
        counts.push_back(n);
        // The sign is tested first because a negative count would turn into a huge unsigned one.
        // `at` does not pass the size, so the subtraction cannot wrap.
        if (n < 0 || bytes.size() - at < static_cast<std::size_t>(n)) {
            throw parenlib::End_of_file();
        }
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at) + n, b.data() + p);
        at += static_cast<std::size_t>(n);
    }
};

Bytes header(int64_t n) {
    Bytes h(8);
    for (int i = 0; i < 8; ++i) {
        // Least significant byte first. The cast to unsigned makes the shift plain for negative
        // values too: -1 gives eight bytes of 0xFF.
        h[i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    }
    return h;
}
// The announced length is not compared with the payload, so that the tests can build frames that
// lie.
Bytes frame(int64_t n, Bytes payload) {
    Bytes f = header(n);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The failure text of reading one int frame from `bytes`, or "value N".
std::string read_frame(Stream& s, Utils::stream_options o = {}) {
    try {
        // `std::ref` lets the reader work on the caller's stream. With a copy, the position and
        // recorded counts that the tests examine would be lost.
        return "value " +
               std::to_string(Utils::bin_read_stream(std::ref(s), Type_class::bin_reader_int, o));
    } catch (const parenlib::Failure& e) {
        return e.message();
    } catch (const parenlib::End_of_file&) {
        return "End_of_file";
    }
}

TEST(Utils, read_stream_checks_in_order) {
    struct Case {
        std::string label;
        Bytes bytes;
        std::optional<int64_t> max_size;
        std::string expected;
        // The requests expected of the reader. A lone 8 means that the header was refused before
        // any payload was asked for.
        std::vector<int64_t> counts = {};
    };
    // The first size refused as an overflow; one less passes that check and fails later.
    const int64_t p62 = int64_t{1} << 62;
    // The counts give the order of the checks. A size of 2^62 - 1 passes the overflow check, but
    // the first payload request is just 2^20 bytes, so the claim costs little before the stream
    // ends. 11 exceeds a limit of 10 and is refused after the header, whereas 10 is allowed. In
    // that row the int reader uses one of the ten bytes, and the difference is reported only after
    // the value has been read.
    const std::vector<Case> cases = {
        {"one int", frame(1, {5}), std::nullopt, "value 5", {8, 1}},
        {"overflow",
         header(p62),
         std::nullopt,
         "Wirepack.Utils.bin_read_stream: size header overflow: 4611686018427387904",
         {8}},
        {"negative",
         header(-1),
         std::nullopt,
         "Wirepack.Utils.bin_read_stream: size header overflow: -1",
         {8}},
        {"largest passes the overflow check",
         header(p62 - 1),
         std::nullopt,
         "End_of_file",
         {8, int64_t{1} << 20}},
        {"max_size",
         header(11),
         10,
         "Wirepack.Utils.bin_read_stream: size exceeds max_size: 11 > 10",
         {8}},
        {"at max_size",
         frame(10, Bytes(10, 1)),
         10,
         "Wirepack.Utils.bin_read_stream: protocol lied about length of value: expected 10, "
         "received 1",
         {8, 10}},
        {"empty payload",
         header(0),
         std::nullopt,
         "Wirepack.Utils.bin_read_stream: protocol lied about length of value: expected 0, "
         "received 1",
         {8, 0}},
        {"spare bytes",
         frame(3, {5, 0, 0}),
         std::nullopt,
         "Wirepack.Utils.bin_read_stream: protocol lied about length of value: expected 3, "
         "received 1",
         {8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new stream for each case, because both its position and its counts build up.
        Stream s{c.bytes};
        EXPECT_EQ(read_frame(s, {.max_size = c.max_size}), c.expected);
        EXPECT_EQ(s.counts, c.counts);
    }
}

TEST(Utils, long_payloads_arrive_in_chunks) {
    // Three times 2^20 characters, so the payload cannot arrive in a single request of 2^20 bytes.
    const std::string text(3 << 20, 'q');
    Common::buf payload = Utils::bin_dump(Type_class::bin_writer_string, text, {.header = true});
    Stream s{bytes_of(payload, 0, payload.length())};
    EXPECT_EQ(Utils::bin_read_stream(std::ref(s), Type_class::bin_reader_string), text);
    // Header and payload were consumed to the last byte, so no chunk was dropped or left behind.
    EXPECT_EQ(s.at, s.bytes.size());
}

// A container of ints whose `iter` may visit one element more than its length.
struct Bag {
    std::vector<int64_t> items;
    // Makes the element count and the number of visits disagree, which is how a container modified
    // during the walk would look.
    bool extra = false;
    // Compares the elements and leaves out `extra`, which is not sent and so cannot come back from
    // a read.
    bool operator==(const Bag& o) const { return items == o.items; }
};
struct Bag_description {
    using t = Bag;
    using El = Bin<int64_t>;
    static constexpr std::string_view module_name = "";
    static int64_t length(const Bag& b) { return static_cast<int64_t>(b.items.size()); }
    template <typename F>
    static void iter(const Bag& b, F f) {
        for (int64_t x : b.items) {
            f(x);
        }
        // The visit beyond `length` that the sizer and writer must notice.
        if (b.extra) {
            f(int64_t{0});
        }
    }
    // Shared by the tests on this description and on the one derived from it, so it has to be
    // cleared before each check of the order.
    static inline std::vector<std::string> calls;
    // Logs the size it is told but reserves nothing; the log is what the test on forged counts
    // examines.
    static Bag init(int64_t n) {
        calls.push_back("init " + std::to_string(n));
        return {};
    }
    // The accumulator is passed in and handed back at each step, so the reader must carry on with
    // the returned value.
    static Bag insert(Bag acc, int64_t x, int64_t i) {
        calls.push_back("insert " + std::to_string(i));
        acc.items.push_back(x);
        return acc;
    }
    static Bag finish(Bag acc) {
        calls.push_back("finish");
        return acc;
    }
};
// Inherits all the rest and hides `module_name`, so the pair of types shows what the name adds to
// the messages.
struct Named_bag_description : Bag_description {
    static constexpr std::string_view module_name = "Bag";
};
using Bag_bin = Binable::S<Bag, Utils::Make_iterable_binable<Bag_description>>;
using Named_bag_bin = Binable::S<Bag, Utils::Make_iterable_binable<Named_bag_description>>;

TEST(Utils, iterable_containers) {
    Bag_description::calls.clear();
    Common::buf empty = Utils::bin_dump(Bag_bin::bin_writer_t, Bag{});
    EXPECT_EQ(bytes_of(empty, 0, 1), (Bytes{0x00}));
    Common::pos p = 0;
    EXPECT_EQ(Bag_bin::bin_read_t(empty, p), Bag{});
    // With no elements `insert` is left out, but `init` and `finish` still run, in that order.
    EXPECT_EQ(Bag_description::calls, (std::vector<std::string>{"init 0", "finish"}));

    // A count the data cannot hold sizes nothing: `init` hears of the bytes that remain.
    Bag_description::calls.clear();
    // FE FF FF is a count of 65535 and one byte of data remains.
    Common::buf forged = buffer_of({0xFE, 0xFF, 0xFF, 0x07});
    p = 0;
    EXPECT_THROW(Bag_bin::bin_read_t(forged, p), Common::Buffer_short);
    // The single element 07 was inserted before the data ran out. `finish` is not called on a
    // container that was cut short.
    EXPECT_EQ(Bag_description::calls, (std::vector<std::string>{"init 1", "insert 0"}));

    Common::buf two = Utils::bin_dump(Bag_bin::bin_writer_t, Bag{{7, 300}});
    // The count 2, then 07 in one byte, then 300 as FE and 0x012C with its low byte first.
    EXPECT_EQ(bytes_of(two, 0, two.length()), (Bytes{0x02, 0x07, 0xFE, 0x2C, 0x01}));
    p = 0;
    EXPECT_EQ(Bag_bin::bin_read_t(two, p), (Bag{{7, 300}}));

    auto failure = [](auto f) {
        try {
            f();
        } catch (const parenlib::Failure& e) {
            return e.message();
        }
        // Reached when nothing was thrown; an exception of another type passes through and fails
        // the test.
        return std::string("none");
    };
    // Its length is 1, but the walk visits two elements.
    const Bag liar{{1}, true};
    EXPECT_EQ(failure([&] { Bag_bin::bin_size_t(liar); }), "bin_size_t: concurrent modification");
    EXPECT_EQ(failure([&] { Named_bag_bin::bin_size_t(liar); }),
              "Bag.bin_size_t: concurrent modification");
    Common::buf b(10);
    // Ten bytes are more than both elements need, so the mismatch is reported and not a lack of
    // room.
    EXPECT_EQ(failure([&] { Named_bag_bin::bin_write_t(b, 0, liar); }),
              "Bag.bin_write_t_: concurrent modification");
    // Past the data, the element reader's `Buffer_short` passes unchanged.
    Common::buf short_data(2);
    // Announces three elements but holds one, so the second read runs past the end.
    short_data.set(0, 3);
    short_data.set(1, 1);
    p = 0;
    EXPECT_THROW(Bag_bin::bin_read_t(short_data, p), Common::Buffer_short);
    // The failed read leaves the caller's position at the start, although a count and one element
    // had been read.
    EXPECT_EQ(p, 0);
}

struct Celsius {
    double degrees = 0;
    bool operator==(const Celsius&) const = default;
};
struct Celsius_description {
    using t = Celsius;
    using Repr = Bin<double>;
    // The writer converts before writing and the reader after reading, so the bytes are those of a
    // plain double.
    static double to_binable(const Celsius& c) { return c.degrees; }
    static Celsius of_binable(double d) { return {d}; }
};
using Celsius_bin = Binable::S<Celsius, Utils::Make_binable<Celsius_description>>;

TEST(Utils, binable_through_a_representation) {
    Common::buf b = Utils::bin_dump(Celsius_bin::bin_writer_t, Celsius{1.0});
    // 1.0 is 0x3FF0000000000000 as an IEEE 754 double, stored low byte first.
    EXPECT_EQ(bytes_of(b, 0, 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    Common::pos p = 0;
    EXPECT_EQ(Celsius_bin::bin_read_t(b, p), Celsius{1.0});
    const unsigned char* c = b.data();
    // A double does not start with a variant tag, so the after-tag reader refuses whatever bytes
    // follow.
    EXPECT_THROW(Celsius_bin::bin_read_t__(&c, b.data() + 8, 0), Unsafe_read_c::Error);
}

// Types with one and two parameters, each sent as its representation.
template <typename A>
struct Boxed {
    A value;
    bool operator==(const Boxed&) const = default;
};
template <typename A>
struct Boxed_description {
    using t = Boxed<A>;
    using Repr = Bin<A>;
    // Returns a reference into the box, valid while the box lives, so the value is not copied just
    // to be written.
    static const A& to_binable(const t& b) { return b.value; }
    static t of_binable(A a) { return {a}; }
};
template <typename A, typename B>
struct Paired {
    A first;
    B second;
    bool operator==(const Paired&) const = default;
};
template <typename A, typename B>
struct Paired_description {
    using t = Paired<A, B>;
    using Repr = Bin<std::pair<A, B>>;
    // Returned by value, since the type stores two fields and has no pair to refer to.
    static std::pair<A, B> to_binable(const t& p) { return {p.first, p.second}; }
    static t of_binable(std::pair<A, B> p) { return {p.first, p.second}; }
};
using utils_test::Abc;
using Boxed_bin = Binable::S<Boxed<Abc>, Utils::Make_binable1<Boxed_description<Abc>>>;
using Paired_bin = Binable::S<Paired<Abc, Abc>, Utils::Make_binable2<Paired_description<Abc, Abc>>>;

// Gives the code's text, or "no error" when the read returned, so that a reader which wrongly
// accepts a tag shows up in the comparison.
std::string variant_wrong_type(const std::function<void()>& read) {
    try {
        read();
    } catch (const Unsafe_read_c::Error& e) {
        return Common::Read_error_code::to_string(e.code());
    }
    return "no error";
}

TEST(Utils, parameterised_binable_reader_records_refuse_a_variant_tag) {
    Common::buf b = Utils::bin_dump(Boxed_bin::bin_writer_t, Boxed<Abc>{Abc::B});
    Common::pos p = 0;
    EXPECT_EQ(Boxed_bin::bin_read_t(b, p), Boxed<Abc>{Abc::B});
    // After its tag, the module's reader reads what the representation reads, a polymorphic
    // variant, while the reader record refuses.
    const int64_t tag = Encoding::hash_variant("B");
    // The four tag bytes are skipped, as though a caller had read them. Nothing is left after
    // them, so `Abc::B` is decided by the `tag` argument alone.
    const unsigned char* c = b.data() + 4;
    EXPECT_EQ(Boxed_bin::bin_read_t__(&c, b.data() + b.length(), tag), Boxed<Abc>{Abc::B});
    const unsigned char* d = b.data() + 4;
    // The record's message names the functor and not the boxed type, unlike the module-level
    // reader, which has just accepted the same tag.
    EXPECT_EQ(variant_wrong_type([&] {
                  Boxed_bin::bin_reader_t.unsafe_read_after_tag(&d, b.data() + b.length(), tag);
              }),
              "Variant_wrong_type / Wirepack.Utils.Make_binable1.bin_reader_t");
    EXPECT_EQ(variant_wrong_type([&] {
                  Paired_bin::bin_t.reader.unsafe_read_after_tag(&d, b.data() + b.length(), tag);
              }),
              "Variant_wrong_type / Wirepack.Utils.Make_binable2.bin_reader_t");
    // Here the module-level reader refuses too, because its representation is a pair, and the
    // error carries the pair's name.
    EXPECT_EQ(variant_wrong_type([&] { Paired_bin::bin_read_t__(&d, b.data() + b.length(), tag); }),
              "Variant_wrong_type / pair");

    const Paired<Abc, Abc> ab{Abc::A, Abc::B};
    Common::buf pb = Utils::bin_dump(Paired_bin::bin_writer_t, ab);
    p = 0;
    EXPECT_EQ(Paired_bin::bin_reader_t.read(pb, p), ab);
    // Two tags of four bytes each, with nothing added for the pair or for the wrapper.
    EXPECT_EQ(p, 8);
}

}  // namespace
