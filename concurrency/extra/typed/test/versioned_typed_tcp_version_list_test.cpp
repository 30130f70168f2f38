/*
 * Checks how a list of message versions becomes one description that marshals and unmarshals a
 * datum according to a version number. A datum goes through a converter into the version's type
 * and is written into a buffer handed out by an allocator. The way back reads the version's value,
 * compares the bytes consumed with the view's length, and converts to a datum. The builders below
 * make such descriptions from types whose encoding reveals the chosen slot. Marshalling functions
 * of one description share a buffer, so a view must be used before the next marshal overwrites it.
 */
#include "concurrency/extra/typed/versioned_typed_tcp_version_list.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/sexp/conv/record.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "concurrency/extra/typed/test/versioned_typed_tcp_test_util.hpp"

namespace nimbic::Versioned_typed_tcp {
namespace {

using test::raised;
using Datum = int64_t;
using plinth::Bigsubstring;

// Version K of a message: a datum travels as datum + K, so a body tells its slot.
template <int K>
struct Listed_v {
    int64_t x = 0;
};
// The record has a single field and its binary form is that integer alone, so datum 5 under K = 1
// is the byte 06. The tests below that look at raw bytes rely on this.
template <int K>
constexpr auto describe(parenlib::tag<Listed_v<K>>) {
    return parenlib::record<Listed_v<K>>("test.V.t", parenlib::field("x", &Listed_v<K>::x));
}
// Declines the datum 99 both ways.
template <int K>
struct Listed_c {
    static std::optional<Datum> datum_of_version(const Listed_v<K>& v) {
        // Undoes the shift before comparing, so under K = 1 the refused value on the wire is 100.
        if (v.x - K == 99) {
            return std::nullopt;
        }
        return v.x - K;
    }
    static std::optional<Listed_v<K>> version_of_datum(const Datum& d) {
        if (d == 99) {
            return std::nullopt;
        }
        return Listed_v<K>{d + K};
    }
};

// A version whose writer writes one byte less than its size says.
struct Short_writer {
    int64_t x = 0;
};
// The writer emits a string of one character, which takes a length byte and the character, two
// bytes in all. Claiming 3 here is what makes the marshaller's length check fail.
int64_t bin_size_t(const Short_writer&) {
    return 3;
}
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const Short_writer& v) {
    return wirepack::Bin<std::string>::write(p, e, std::string(1, static_cast<char>(v.x)));
}
// The readers complete the binary form; the test only writes.
[[maybe_unused]] Short_writer bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e,
                                          parenlib::tag<Short_writer>) {
    return Short_writer{wirepack::Bin<std::string>::read(c, e).at(0)};
}
[[maybe_unused]] Short_writer bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                           parenlib::tag<Short_writer>) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("test.Short_writer");
}
struct Short_conv {
    static std::optional<Datum> datum_of_version(const Short_writer& v) { return v.x; }
    static std::optional<Short_writer> version_of_datum(const Datum& d) { return Short_writer{d}; }
};

// The builders take the version types first, oldest to newest, and then the converters in the same
// order. Each Listed_c<K> must stand at the same place as its Listed_v<K>, or the types would not
// match.
Datumable::t<Datum> one(Version_list::Versions v) {
    return Version_list::One_version<Datum, Listed_v<1>, Listed_c<1>>(v);
}
Datumable::t<Datum> two(Version_list::Versions v) {
    return Version_list::Two_versions<Datum, Listed_v<1>, Listed_v<2>, Listed_c<1>, Listed_c<2>>(v);
}
Datumable::t<Datum> three(Version_list::Versions v) {
    return Version_list::Three_versions<Datum, Listed_v<1>, Listed_v<2>, Listed_v<3>, Listed_c<1>,
                                        Listed_c<2>, Listed_c<3>>(v);
}
Datumable::t<Datum> four(Version_list::Versions v) {
    return Version_list::Four_versions<Datum, Listed_v<1>, Listed_v<2>, Listed_v<3>, Listed_v<4>,
                                       Listed_c<1>, Listed_c<2>, Listed_c<3>, Listed_c<4>>(v);
}
Datumable::t<Datum> five(Version_list::Versions v) {
    return Version_list::Five_versions<Datum, Listed_v<1>, Listed_v<2>, Listed_v<3>, Listed_v<4>,
                                       Listed_v<5>, Listed_c<1>, Listed_c<2>, Listed_c<3>,
                                       Listed_c<4>, Listed_c<5>>(v);
}
// Unlike the builders above, the caller also states the newest version, as the third number,
// instead of having it follow from how many versions are listed.
Datumable::t<Datum> make5(Version_list::Versions5 v) {
    return Version_list::Make_datumable5<Datum, Listed_v<1>, Listed_v<2>, Listed_v<3>, Listed_v<4>,
                                         Listed_v<5>, Listed_c<1>, Listed_c<2>, Listed_c<3>,
                                         Listed_c<4>, Listed_c<5>>(v);
}

// The slot that answers `v` (the K of its version type), or 0 for an error.
int64_t slot_of(const Datumable::t<Datum>& d, Version::t v) {
    auto m = d.lookup_marshal_fun(v);
    auto u = d.lookup_unmarshal_fun(v);
    EXPECT_EQ(m.is_ok(), u.is_ok());
    if (!m.is_ok()) {
        EXPECT_EQ(raised([&] { std::rethrow_exception(m.error_value()); }),
                  "(Invalid_argument\"index out of bounds\")");
        return 0;
    }
    std::optional<Bigsubstring::t> body = m.ok_value()(0);
    const int64_t k = body->base.get(body->pos);
    EXPECT_EQ(u.ok_value()(*body), std::optional<Datum>(0));
    return k;
}

// A version and its converter named together; nothing but types.
using V2 = Version_list::V<Listed_v<2>, Listed_c<2>>;
static_assert(std::is_same_v<V2::t, Listed_v<2>>);
static_assert(std::is_same_v<V2::converter, Listed_c<2>>);
// V is given no datum type, so this one is worked out from its two arguments.
static_assert(std::is_same_v<V2::datum, Datum>);
static_assert(std::is_empty_v<V2>);

TEST(VersionList, BuildersFillTheSlots) {
    struct row {
        const char* what;
        Datumable::t<Datum> d;
        Version::t newest;
        std::vector<int64_t> slots;  // answers for oldest - 1 .. oldest + 5
    };
    // With oldest version 3 the slots cover versions 3 to 7, and 2 and 8 are errors. When fewer
    // than five versions are listed, the last one fills the remaining slots: "three" has newest
    // version 5, yet 6 and 7 still answer 3. In "make5" the stated newest is 5, but the slots for
    // 6 and 7 keep their own versions 4 and 5.
    const row rows[] = {
        {"one", one({3, 3}), 3, {0, 1, 1, 1, 1, 1, 0}},
        {"two", two({3, 3}), 4, {0, 1, 2, 2, 2, 2, 0}},
        {"three", three({3, 4}), 5, {0, 1, 2, 3, 3, 3, 0}},
        {"four", four({3, 6}), 6, {0, 1, 2, 3, 4, 4, 0}},
        {"five", five({3, 4}), 7, {0, 1, 2, 3, 4, 5, 0}},
        {"make5", make5({3, 3, 5}), 5, {0, 1, 2, 3, 4, 5, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.d.oldest_version, 3);
        EXPECT_EQ(r.d.newest_version, r.newest);
        std::vector<int64_t> got;
        for (Version::t v = 2; v <= 8; ++v) {
            got.push_back(slot_of(r.d, v));
        }
        EXPECT_EQ(got, r.slots);
    }
    // Versions from a peer may be anything: the distance is computed without overflow.
    const Datumable::t<Datum> low =
        one({std::numeric_limits<int64_t>::min() + 1, std::numeric_limits<int64_t>::min() + 1});
    // The distance here is 2^64 - 2, and in the next check it lies below the smallest int64_t, so
    // a plain signed subtraction would overflow in both.
    EXPECT_EQ(slot_of(low, std::numeric_limits<int64_t>::max()), 0);
    EXPECT_EQ(slot_of(one({3, 3}), std::numeric_limits<int64_t>::min()), 0);
}

TEST(VersionList, VersionOrderIsChecked) {
    const std::string assertion = "(Assert_failure versioned_typed_tcp";
    // The second number must lie between the oldest and the newest version. One version from 3
    // ends at 3, so 4 is refused; 2 is below the oldest; four versions from 3 end at 6, so 7 is
    // refused.
    EXPECT_EQ(raised([] { one({3, 4}); }).substr(0, assertion.size()), assertion);
    EXPECT_EQ(raised([] { two({3, 2}); }).substr(0, assertion.size()), assertion);
    EXPECT_EQ(raised([] { four({3, 7}); }).substr(0, assertion.size()), assertion);
    EXPECT_EQ(raised([] { make5({3, 6, 5}); }).substr(0, assertion.size()), assertion);
    // Five slots from 3 reach only to 7, so a newest version of 8 is refused, while 7 is accepted
    // below.
    EXPECT_EQ(raised([] { make5({3, 3, 8}); }).substr(0, assertion.size()), assertion);
    EXPECT_EQ(make5({3, 7, 7}).newest_version, 7);
}

TEST(VersionList, MarshalBufferIsSharedByTheDescription) {
    const Datumable::t<Datum> d = two({1, 1});
    auto first_version = d.lookup_marshal_fun(1).ok_value();
    auto second_version = d.lookup_marshal_fun(2).ok_value();
    const Bigsubstring::t a = *first_version(5);
    EXPECT_EQ(test::hex(a.base, a.pos, a.length), "06");
    const Bigsubstring::t b = *second_version(7);
    EXPECT_TRUE(a.base.same_buffer(b.base));
    EXPECT_EQ(b.pos, 0);
    // The first view now shows the second message, 7 + 2 = 9, because both views start at 0 of one
    // buffer.
    EXPECT_EQ(test::hex(a.base, a.pos, a.length), "09");
    // A declined datum writes nothing.
    EXPECT_EQ(first_version(99), std::nullopt);
    EXPECT_EQ(test::hex(a.base, a.pos, a.length), "09");
    // A larger message replaces the buffer; the old view keeps the old one.
    const Bigsubstring::t c = *first_version(int64_t{1} << 40);
    // An integer this large takes a code byte and eight bytes of value.
    EXPECT_EQ(c.length, 9);
    const Datumable::t<Datum> other = two({1, 1});
    EXPECT_FALSE(other.lookup_marshal_fun(1).ok_value()(5)->base.same_buffer(c.base));
}

TEST(VersionList, LengthChecks) {
    auto marshal =
        Version_list::F<Datum, Short_writer, Short_conv>::marshal(bigsubstring_allocator());
    // Writing started at 0 and ended at 2, against the announced size of 3.
    EXPECT_EQ(raised([&] { marshal(7); }), "(Failure\"marshal failure: 2 - 0 <> 3\")");

    auto unmarshal = Version_list::F<Datum, Listed_v<1>, Listed_c<1>>::unmarshal();
    // One value (the byte 05) followed by one more byte, inside a larger buffer at 2.
    const wirepack::Common::buf b = test::buffer_of_hex("AA BB 05 07 CC");
    // Reading 05 moves the position from 2 to 3, one byte, while the view claims two. The
    // positions in the message are those of the whole buffer, not of the view.
    EXPECT_EQ(raised([&] {
                  unmarshal(Bigsubstring::t{b, 2, 2});
              }),
              "(Failure\"unmarshal failure: 3 - 2 <> 2\")");
    EXPECT_EQ(unmarshal(Bigsubstring::t{b, 2, 1}), std::optional<Datum>(4));
    // A value that runs past the view reads on into the buffer, and is refused.
    const wirepack::Common::buf wide = test::buffer_of_hex("FE C8 00");
    // FE announces a two-byte integer, so the read ends at 3 although the view holds one byte.
    EXPECT_EQ(raised([&] {
                  unmarshal(Bigsubstring::t{wide, 0, 1});
              }),
              "(Failure\"unmarshal failure: 3 - 0 <> 1\")");
    // The version's value is read, then declined.
    EXPECT_EQ(unmarshal(Bigsubstring::t{test::buffer_of_hex("64"), 0, 1}), std::nullopt);
}

TEST(VersionList, AllocatorGrowth) {
    allocation_function allocate = bigsubstring_allocator();
    const Bigsubstring::t one_byte = allocate(1);
    const Bigsubstring::t full = allocate(512);
    EXPECT_TRUE(one_byte.base.same_buffer(full.base));
    EXPECT_EQ(full.base.length(), 512);
    // When a request does not fit, the new length is the larger of the request and twice the old
    // length. From 512, a request of 513 gives 1024; 5000 exceeds 2048 and is taken as it is; 600
    // then fits, and the buffer does not shrink.
    const int64_t steps[][2] = {{513, 1024}, {5000, 5000}, {600, 5000}};
    for (const auto& [request, length] : steps) {
        const Bigsubstring::t v = allocate(request);
        EXPECT_EQ(v.pos, 0);
        EXPECT_EQ(v.length, request);
        EXPECT_EQ(v.base.length(), length) << request;
    }
    allocation_function from_2000 = bigsubstring_allocator({.initial_buffer_size = 2000});
    EXPECT_EQ(from_2000(3000).base.length(), 4000);
    // Doubling 0 gives 0, so the request alone decides the length.
    allocation_function from_0 = bigsubstring_allocator({.initial_buffer_size = 0});
    EXPECT_EQ(from_0(7).base.length(), 7);
    // Below 1 byte: refused, and the buffer stays.
    const Bigsubstring::t before = from_0(7);
    EXPECT_EQ(raised([&] { from_0(0); }),
              "(versioned_typed_tcp.Bigsubstring_allocator_got_invalid_requested_size 0)");
    EXPECT_EQ(raised([&] { from_0(-5); }),
              "(versioned_typed_tcp.Bigsubstring_allocator_got_invalid_requested_size -5)");
    EXPECT_TRUE(from_0(7).base.same_buffer(before.base));
}

TEST(VersionList, VersionOperations) {
    EXPECT_EQ(Version::min(2, 5), 2);
    EXPECT_EQ(Version::compare(5, 2), 1);
    EXPECT_EQ(Version::to_int(Version::of_int(-3)), -3);
    // A version is read from an atom only; the list (42) is refused, and the error carries the
    // offending S-expression.
    EXPECT_EQ(
        raised([] { Version::t_of_sexp(parenlib::Sexp::list({parenlib::Sexp::atom("42")})); }),
        "(Parenlib.Conv.Of_sexp_error(Failure\"int_of_sexp: atom needed\")(42))");
    EXPECT_EQ(offered_version_mode, Offered_version_mode::Test);
}

}  // namespace
}  // namespace nimbic::Versioned_typed_tcp
