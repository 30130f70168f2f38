/*
 * Pins the exact bytes that the binary converters write for containers, calendar types and
 * scalars, and the errors their readers raise on bad input. Values pass through dump and load,
 * which pick the converter from the C++ type, or through bin_test with a converter named outright;
 * failure turns a refused read into text that can be compared. Expected bytes are spelled out by
 * hand, so a change of format shows up even when writer and reader change together. The last test
 * adds random round trips over the same forms.
 */
#include "base/plinth/lib/containers/containers_bin.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/source_code_position_bin.hpp"
#include "base/plinth/lib/core/test/after_tag_test_util.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/bool.hpp"
#include "base/plinth/lib/numbers/byte_units_bin.hpp"
#include "base/plinth/lib/numbers/float_bin.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/prelude/common_bin.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/calendar_bin.hpp"
#include "base/plinth/lib/time/month_bin.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;

template <typename T>
Bytes dump(const T& v) {
    return bin_test::dump<wirepack::Binable::S<T>>(v);
}
template <typename T>
T load(const Bytes& bytes) {
    return bin_test::load<wirepack::Binable::S<T>>(bytes);
}

// Reduces a failed load to one string. A Read_error yields only its code, without the position; a
// parenlib::Failure, which the map and set readers raise on repeated keys, yields its message. The
// result is "none" when the read succeeds, and other exceptions pass through to the test.
template <typename T>
std::string failure(const Bytes& bytes) {
    try {
        load<T>(bytes);
    } catch (const wirepack::Common::Read_error& e) {
        return wirepack::Common::Read_error_code::to_string(e.code());
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
    return "none";
}

TEST(Containers_bin, results_and_errors) {
    using R = Result::t<int64_t, std::string>;
    using R_bin = Result::Bin_io<int64_t, std::string>;
    using Stable_bin = Result::Stable::V1::Bin_io<int64_t, std::string>;
    // The first byte is the constructor's tag, 0 for Ok and 1 for Error, and the payload follows
    // in its own form: 5 is one byte, while "e" is its length 1 and then the letter.
    EXPECT_EQ(bin_test::dump<R_bin>(R(Result::Ok(int64_t{5}))), (Bytes{0x00, 0x05}));
    EXPECT_EQ(bin_test::dump<Stable_bin>(R(Result::Error(std::string("e")))),
              (Bytes{0x01, 0x01, 'e'}));
    EXPECT_EQ(bin_test::load<R_bin>({0x01, 0x01, 'e'}), R(Result::Error(std::string("e"))));
    // Only tags 0 and 1 exist, so 2 is refused before any payload is looked at. The error names
    // the stable type even though the current one was asked for.
    EXPECT_EQ(failure<R>({0x02}), "Sum_tag / result.Stable.V1.t");
    using E_bin = Or_error::Bin_io<int64_t>;
    const Or_error::t<int64_t> e = Or_error::error_string("broken");
    const Bytes bytes = bin_test::dump<E_bin>(e);
    // The first 0x01 is the result's Error tag. The second belongs to the error value's own form,
    // and is followed by the length 6 and the text.
    EXPECT_EQ(bytes, (Bytes{0x01, 0x01, 0x06, 'b', 'r', 'o', 'k', 'e', 'n'}));
    EXPECT_EQ(Error::to_string_hum(bin_test::load<E_bin>(bytes).error_value()), "broken");
}

TEST(Containers_bin, lazy_values_and_sexps) {
    using Lazy_bin = Plinth_lazy::Bin_io<int64_t>;
    // Nothing in the bytes marks laziness: writing forces the value and stores a plain 7. A value
    // that was read is therefore already computed, which lazy_is_val checks before force is
    // called.
    const auto seven = Plinth_lazy::lazy_from_fun([] { return int64_t{7}; });
    EXPECT_EQ(bin_test::dump<Lazy_bin>(seven), (Bytes{0x07}));
    const auto back = bin_test::load<Lazy_bin>({0x07});
    EXPECT_TRUE(Plinth_lazy::lazy_is_val(back));
    EXPECT_EQ(back.force(), 7);
    EXPECT_EQ(dump(parenlib::Sexp::atom("ab")), (Bytes{0x00, 0x02, 'a', 'b'}));
    EXPECT_EQ(failure<parenlib::Sexp::t>({0x02}), "Sum_tag / plinth_sexp.t");
}

TEST(Containers_bin, maps_in_key_order_without_repeats) {
    using M = Plinth_map::t<int64_t, std::string, Comparator::Poly>;
    M m = Plinth_map::empty<int64_t, std::string>(Comparator::Poly::comparator<int64_t>());
    // Key 2 goes in before key 1, so the expected bytes show that writing follows key order and
    // not the order of insertion.
    m = Plinth_map::add(m, int64_t{2}, std::string("b"));
    m = Plinth_map::add(m, int64_t{1}, std::string("a"));
    EXPECT_EQ(dump(m), (Bytes{0x02, 0x01, 0x01, 'a', 0x02, 0x01, 'b'}));
    using Map_bin = Plinth_map::Poly::Bin_io<int64_t, std::string>;
    // The reader is more lenient than the writer: here key 2 comes before key 1, and the result
    // still equals m.
    EXPECT_TRUE(Plinth_map::equal([](const std::string& a, const std::string& b) { return a == b; },
                                  bin_test::load<Map_bin>({0x02, 0x02, 0x01, 'b', 0x01, 0x01, 'a'}),
                                  m));
    // Key 1 appears twice with different values. The reader refuses the input instead of letting
    // one entry win.
    EXPECT_EQ(failure<M>({0x02, 0x01, 0x01, 'a', 0x01, 0x01, 'b'}),
              "Map.bin_read_t_: duplicate element in map");
    EXPECT_EQ(
        dump(Plinth_map::empty<int64_t, std::string>(Comparator::Poly::comparator<int64_t>())),
        (Bytes{0x00}));
    M big = Plinth_map::empty<int64_t, std::string>(Comparator::Poly::comparator<int64_t>());
    // Crosses the point where the count outgrows one byte. After i == 126 the map holds 127
    // entries and the count is the single byte 127; with 128 entries it becomes the prefix 0xFE
    // and two bytes, low byte first: 0x80, 0x00.
    for (int64_t i = 0; i < 128; ++i) {
        big = Plinth_map::add(big, i, std::string());
        if (i == 126) {
            EXPECT_EQ(dump(big)[0], 127);
        }
    }
    const Bytes bytes = dump(big);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0xFE, 0x80, 0x00}));
}

TEST(Containers_bin, sets_and_queues) {
    using S = Plinth_set::t<int64_t, Comparator::Poly>;
    S s = Plinth_set::empty(Comparator::Poly::comparator<int64_t>());
    s = Plinth_set::add(Plinth_set::add(s, int64_t{3}), int64_t{-1});
    // The count 2 is followed by the elements in ascending order. The negative number -1 takes two
    // bytes, the prefix 0xFF and then 0xFF, while 3 is a single byte.
    EXPECT_EQ(dump(s), (Bytes{0x02, 0xFF, 0xFF, 0x03}));
    using Set_bin = Plinth_set::Poly::Bin_io<int64_t>;
    EXPECT_TRUE(Plinth_set::equal(bin_test::load<Set_bin>({0x02, 0x03, 0xFF, 0xFF}), s));
    EXPECT_EQ(failure<S>({0x02, 0x03, 0x03}), "Set.bin_read_t_: duplicate element in set");

    std::vector<int64_t> xs;
    for (int64_t i = 0; i < 10000; ++i) {
        xs.push_back(i);
    }
    // Covers the empty queue, one element, a few, and 10000, comparing the elements in order
    // through to_list.
    for (const auto& items :
         {std::vector<int64_t>{}, std::vector<int64_t>{1}, std::vector<int64_t>{1, 2, 3}, xs}) {
        using Queue_bin = Plinth_queue::Bin_io<int64_t>;
        const auto q = Plinth_queue::of_list(items);
        EXPECT_EQ(Plinth_queue::to_list(bin_test::load<Queue_bin>(bin_test::dump<Queue_bin>(q))),
                  items);
    }
}

// Lists and arrays: the count, then the elements from the first.
TEST(Containers_bin, lists_and_arrays) {
    using List_bin = Plinth_list::Bin_io<int64_t>;
    using Array_bin = Plinth_array::Bin_io<std::string>;
    EXPECT_EQ(bin_test::dump<List_bin>(Plinth_list::t<int64_t>{3, -1}),
              (Bytes{0x02, 0x03, 0xFF, 0xFF}));
    EXPECT_EQ(bin_test::load<List_bin>({0x00}), Plinth_list::t<int64_t>{});
    EXPECT_EQ(bin_test::dump<Array_bin>(Plinth_array::t<std::string>{"a"}),
              (Bytes{0x01, 0x01, 'a'}));
    EXPECT_EQ(bin_test::load<Array_bin>({0x02, 0x00, 0x01, 'b'}),
              (Plinth_array::t<std::string>{"", "b"}));
    // A count of 2^54, one above the array limit: only the array's reader refuses it as such.
    const Bytes too_long{0xFC, 0, 0, 0, 0, 0, 0, 0x40, 0};
    EXPECT_EQ(bin_test::read_failure<Array_bin>(too_long), "Array_too_long at 0");
    EXPECT_EQ(bin_test::read_failure<List_bin>(too_long), "other");
    EXPECT_EQ(bin_test::after_tag_failure<Array_bin>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / array\")");
    EXPECT_EQ(bin_test::after_tag_failure<List_bin>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / list\")");
}

TEST(Containers_bin, stacks_top_first_then_their_length) {
    using Stack_bin = Plinth_stack::Bin_io<int64_t>;
    auto s = Plinth_stack::create<int64_t>();
    for (int64_t i = 0; i < 3; ++i) {
        Plinth_stack::push(s, i);
    }
    // The count 3 comes first, then the elements from the top (2, 1, 0), then the stack's length
    // as a separate number after them.
    EXPECT_EQ(bin_test::dump<Stack_bin>(s), (Bytes{0x03, 0x02, 0x01, 0x00, 0x03}));
    EXPECT_EQ(Plinth_stack::to_list(bin_test::load<Stack_bin>(dump(s))),
              (std::vector<int64_t>{2, 1, 0}));
    // The stored length is kept as written.
    EXPECT_EQ(Plinth_stack::length(load<Plinth_stack::t<int64_t>>({0x01, 0x07, 0x05})), 5);
}

// Bytes from a peer whose list count and stored length differ: what is read is written back
// as the same bytes, and a huge stored length sizes nothing.
TEST(Containers_bin, stacks_with_a_stored_length_that_is_not_their_count) {
    // The first case has two elements and a stored length of 0. The other two have no elements but
    // lengths in the wide forms: 0xFD with four bytes gives 0x04000000 = 67108864, and 0xFC with
    // eight gives 0x3F in the top byte.
    const struct {
        Bytes bytes;
        std::vector<int64_t> elements;
    } cases[] = {
        {{0x02, 0x05, 0x06, 0x00}, {5, 6}},
        {{0x00, 0xFD, 0x00, 0x00, 0x00, 0x04}, {}},
        {{0x00, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F}, {}},
    };
    for (const auto& c : cases) {
        const auto s = load<Plinth_stack::t<int64_t>>(c.bytes);
        EXPECT_EQ(Plinth_stack::to_list(s), c.elements);
        EXPECT_EQ(dump(s), c.bytes);
    }
}

TEST(Containers_bin, dates_and_zones) {
    const Date::t d{2012, Month::t::Apr, 9};
    // The year 2012 is 0x07DC, written as 0xFE, 0xDC, 0x07. Months count from zero, so April is 3,
    // and the day is written as it stands.
    EXPECT_EQ(dump(d), (Bytes{0xFE, 0xDC, 0x07, 0x03, 0x09}));
    EXPECT_EQ(load<Date::t>(dump(d)), d);
    // Read back as written, without validation.
    EXPECT_EQ(load<Date::t>({0x01, 0x01, 0x7F}), (Date::t{1, Month::t::Feb, 127}));
    // Date-keyed maps and sets write their keys in the date's form.
    using Map_bin = Date::Map::Bin_io<int64_t>;
    using Set_bin = Date::Set::Bin_io;
    const auto m = Date::Map::of_alist_exn(std::vector<std::pair<Date::t, int64_t>>{{d, 7}});
    // One entry: the count, the five bytes of the date as above, then the value 7.
    EXPECT_EQ(bin_test::dump<Map_bin>(m), (Bytes{0x01, 0xFE, 0xDC, 0x07, 0x03, 0x09, 0x07}));
    EXPECT_EQ(Plinth_map::find(bin_test::load<Map_bin>(bin_test::dump<Map_bin>(m)), d),
              std::optional<int64_t>(7));
    const Bytes set_bytes{0x01, 0xFE, 0xDC, 0x07, 0x03, 0x09};
    EXPECT_EQ(bin_test::dump<Set_bin>(Date::Set::singleton(d)), set_bytes);
    EXPECT_TRUE(Plinth_set::mem(bin_test::load<Set_bin>(set_bytes), d));
    // The lookup uses the short name "hkg", but what is written is the zone's full name, 14
    // characters long, hence 0x0E. Reading finds the zone again by that name.
    const Bytes hkg = dump(Zone::find_exn("hkg"));
    EXPECT_EQ(hkg[0], 0x0E);
    EXPECT_EQ(std::string(hkg.begin() + 1, hkg.end()), "Asia/Hong_Kong");
    EXPECT_EQ(Zone::name(load<Zone::t>(hkg)), "Asia/Hong_Kong");
}

TEST(Containers_bin, decimals_and_access_types) {
    using Common::Decimal_bin;
    EXPECT_EQ(bin_test::dump<Decimal_bin>(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    // A NaN is refused as soon as its size is asked for, before anything is written.
    EXPECT_THROW(Decimal_bin::bin_size_t(std::nan("")), Common::detail::Decimal_nan_or_inf);
    // The plain float writer produces these bytes because the decimal converter is the one under
    // test: infinity has to reach its reader, which must refuse it too.
    wirepack::Common::buf inf =
        wirepack::Utils::bin_dump(wirepack::Type_class::bin_writer_float, HUGE_VAL);
    wirepack::Common::pos p = 0;
    EXPECT_THROW(Decimal_bin::bin_read_t(inf, p), wirepack::Common::Read_exc);
    // Every access type's reader fails at the position it was given, naming read_only.
    const std::function<void(const wirepack::Common::buf&, wirepack::Common::pos&)> readers[] = {
        [](const auto& b, auto& p) { Common::Read_only_bin::bin_read_t(b, p); },
        [](const auto& b, auto& p) { Common::Immutable_bin::bin_read_t(b, p); },
        [](const auto& b, auto& p) { Common::Read_write_bin::bin_read_t(b, p); },
    };
    for (const auto& read : readers) {
        wirepack::Common::buf b(3);
        // Starting at 1 and not 0 shows that the reported position is the one passed in.
        // ADD_FAILURE does not leave the loop, so the remaining readers are still tried.
        p = 1;
        try {
            read(b, p);
            ADD_FAILURE() << "an access type was read";
        } catch (const wirepack::Common::Read_error& e) {
            EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                      "Empty_type / common.read_only");
            EXPECT_EQ(e.position(), 1);
        }
    }
}

TEST(Containers_bin, described_base_types) {
    EXPECT_EQ(dump(Month::t::Dec), (Bytes{0x0B}));
    // Reading takes the number 3 in the wider 0xFE form as well, although the writer would use one
    // byte for it.
    EXPECT_EQ(load<Month::t>({0xFE, 0x03, 0x00}), Month::t::Apr);
    using Position_bin = Source_code_position::Bin_io;
    const Source_code_position::t here{"f.ml", 1, 2, 3};
    const Bytes here_bytes{0x04, 'f', '.', 'm', 'l', 0x01, 0x02, 0x03};
    EXPECT_EQ(bin_test::dump<Position_bin>(here), here_bytes);
    EXPECT_EQ(bin_test::load<Position_bin>(here_bytes), here);
    // Four bytes identify the measure, the same ones Measure writes by itself, and a float with
    // the size in bytes follows: 0x4090000000000000 is 1024.0, one kilobyte.
    EXPECT_EQ(dump(Byte_units::create(Byte_units::Measure::t::Kilobytes, 1)),
              (Bytes{0x15, 0x82, 0x5B, 0xD9, 0, 0, 0, 0, 0, 0, 0x90, 0x40}));
    for (auto [m, bytes] : {std::pair{Byte_units::Measure::t::Bytes, Bytes{0x97, 0xF0, 0x8A, 0xA1}},
                            {Byte_units::Measure::t::Megabytes, Bytes{0x33, 0xD7, 0xB8, 0x89}},
                            {Byte_units::Measure::t::Gigabytes, Bytes{0x1F, 0x7C, 0xFB, 0x6F}},
                            {Byte_units::Measure::t::Words, Bytes{0x93, 0xFE, 0x23, 0xC3}}}) {
        EXPECT_EQ(dump(m), bytes);
        EXPECT_EQ(load<Byte_units::Measure::t>(bytes), m);
    }
    // Room for one whole value from position 1: 4 bytes of measure and 8 of float make 12. The
    // read thus fails on the unknown measure and not for want of bytes, and reports where the
    // value started.
    wirepack::Common::buf b(13);
    b.set(1, 0x01);
    wirepack::Common::pos p = 1;
    try {
        wirepack::Binable::S<Byte_units::t>::bin_read_t(b, p);
        FAIL();
    } catch (const wirepack::Common::Read_error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Variant / byte_units.Measure.t");
        EXPECT_EQ(e.position(), 1);
    }
}

// The scalar modules' own converters, under the names a caller writes.
TEST(Containers_bin, scalar_modules_name_their_forms) {
    // The eight bytes of the double 1.0, 0x3FF0000000000000, low byte first. The float, span, time
    // of day and time checks below all compare against it.
    const Bytes one{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(bin_test::dump<Char::Bin_io>(Char::max_char), (Bytes{0xFF}));
    EXPECT_EQ(bin_test::load<Char::Bin_io>({0xFF}), Char::max_char);
    EXPECT_EQ(bin_test::dump<String::Bin_io>(std::string("abc")), (Bytes{0x03, 'a', 'b', 'c'}));
    EXPECT_EQ(bin_test::load<String::Bin_io>({0x00}), "");
    EXPECT_EQ(bin_test::dump<Bool::Bin_io>(true), (Bytes{0x01}));
    EXPECT_EQ(bin_test::read_failure<Bool::Bin_io>({0x02}), "Bool_code at 0");
    EXPECT_EQ(bin_test::dump<Float::Bin_io>(1.0), one);
    // Pins the exact bit pattern of Float::nan, 0x7FF0000000000001, since comparing NaN with ==
    // could not check it.
    EXPECT_EQ(bin_test::dump<Float::Outer_bin_io>(Float::nan),
              (Bytes{0x01, 0, 0, 0, 0, 0, 0xF0, 0x7F}));
    EXPECT_EQ(bin_test::load<Float::Brief::Bin_io>(one), 1.0);
    EXPECT_EQ(bin_test::dump<Float::Class::Bin_io>(Float::Class::t::Zero), (Bytes{0x04}));
    EXPECT_EQ(bin_test::load<Float::Class::Bin_io>({0x01}), Float::Class::t::Nan);
    // Tag 4 is accepted above and 5 is the first one refused. The position is 1, just past the
    // tag, whereas the bool reader reports 0, the position of the bad byte itself.
    EXPECT_EQ(bin_test::read_failure<Float::Class::Bin_io>({0x05}), "Sum_tag / float.Class.t at 1");
    EXPECT_EQ(bin_test::after_tag_failure<Float::Class::Bin_io>(),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / float.Class.t\")");
    EXPECT_EQ(bin_test::dump<Byte_units::Measure::Bin_io>(Byte_units::Measure::t::Kilobytes),
              (Bytes{0x15, 0x82, 0x5B, 0xD9}));
    // Spans, times of day and times are the float's 8 bytes, their frozen forms too.
    EXPECT_EQ(bin_test::dump<Span::Bin_io>(Span::second), one);
    EXPECT_EQ(bin_test::load<Span::Stable::V1::Bin_io>(one), Span::second);
    EXPECT_EQ(bin_test::dump<Ofday::Bin_io>(1.0), one);
    EXPECT_EQ(bin_test::dump<Time::Bin_io>(1.0), one);
    EXPECT_EQ(bin_test::load<Time::Stable::V1::Bin_io>(one), 1.0);
    // A weekday is the integer, not its name.
    EXPECT_EQ(bin_test::dump<Weekday::Bin_io>(Weekday::sat), (Bytes{0x06}));
    EXPECT_EQ(bin_test::load<Weekday::Stable::V1::Bin_io>({0x06}), Weekday::sat);
}

// Random values of the base library's binary forms round trip, their size the bytes written.
TEST(Containers_bin, random_values_round_trip) {
    // A fixed seed, so that a failing run can be repeated.
    std::mt19937_64 rng(3);
    // The random shift of 1 to 62 bits varies the magnitude as well as the value: a shift of 1
    // leaves numbers up to 2^62 - 1, a shift of 62 only -2 to 1. Short and long integer forms both
    // turn up, with either sign.
    auto n = [&] { return static_cast<int64_t>(rng()) >> (1 + rng() % 62); };
    auto text = [&] { return std::string(rng() % 40, static_cast<char>('a' + rng() % 26)); };
    // Checks three things for a value: the announced size equals the bytes written, the value read
    // back is equal, and writing that one again gives the same bytes. The caller supplies the
    // equality because maps, sets and errors have no plain == used here.
    auto check = [](const auto& v, auto equal) {
        using T = std::decay_t<decltype(v)>;
        using B = wirepack::Binable::S<T>;
        const Bytes bytes = dump(v);
        EXPECT_EQ(B::bin_size_t(v), static_cast<int64_t>(bytes.size()));
        EXPECT_TRUE(equal(load<T>(bytes), v));
        EXPECT_EQ(dump(load<T>(bytes)), bytes);
    };
    auto same = [](const auto& a, const auto& b) { return a == b; };
    for (int i = 0; i < 100; ++i) {
        auto m =
            Plinth_map::empty<std::string, int64_t>(Comparator::Poly::comparator<std::string>());
        auto s = Plinth_set::empty(Comparator::Poly::comparator<int64_t>());
        // Between 0 and 19 additions, so empty containers are covered too.
        for (auto k = rng() % 20; k > 0; --k) {
            m = Plinth_map::add(m, text(), n());
            s = Plinth_set::add(s, n());
        }
        check(m, [](const auto& a, const auto& b) {
            return Plinth_map::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
        });
        check(s, [](const auto& a, const auto& b) { return Plinth_set::equal(a, b); });
        using R = Result::t<std::vector<int64_t>, std::string>;
        check(rng() % 2 ? R(Result::Ok(std::vector<int64_t>{n(), n()})) : R(Result::Error(text())),
              same);
        // The date is built directly, without create_exn, so its year or day may be zero or
        // negative. It still round trips because the date's reader does not validate.
        check(Date::t{n() % 10000, static_cast<Month::t>(rng() % 12), n() % 31}, same);
        // The numbers 0 to 4 stand for the five measures. Equality looks at the preferred measure
        // as well as the bytes, since both are written.
        check(Byte_units::create(static_cast<Byte_units::Measure::t>(rng() % 5),
                                 static_cast<double>(n() % 100000)),
              [](const Byte_units::t& a, const Byte_units::t& b) {
                  return a.preferred_measure == b.preferred_measure && a.bytes == b.bytes;
              });
        // The value goes in with a function that turns it into an s-expression, so the two sides
        // are compared by the s-expressions they give.
        check(Info::create(text(), n(), parenlib::Conv::sexp_of_int),
              [](const Info::t& a, const Info::t& b) {
                  return Info::sexp_of_t(a) == Info::sexp_of_t(b);
              });
    }
}

}  // namespace
