/*
 * Fixes the exact bytes that S-expressions and their wrapper types take in binary form. Most tests
 * dump a value against a literal byte list, load those bytes back and compare bin_size_t with the
 * length. The failure tests drive the readers with a bad tag and compare the text that code_of
 * makes of the exception. A changed byte here means that data already written can no longer be
 * read the same way.
 */
#include "base/plinth/lib/numbers/plinth_sexp_bin.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

using plinth::testing_matchers::IsError;

using namespace plinth;
using namespace plinth::Plinth_sexp;
using bin_test::Bytes;
using Lenient = Sexp_lenient::t<int64_t>;
using Lenient_bin = Sexp_lenient::Bin_io<int64_t>;

// Turns the readers' two exception types into one comparable text. A Read_error also carries a
// position, so an " at N" ending shows which of the two was thrown; other exceptions fall through
// to what().
std::string code_of(const std::exception& e) {
    if (auto* r = dynamic_cast<const wirepack::Common::Read_error*>(&e)) {
        return wirepack::Common::Read_error_code::to_string(r->code()) + " at " +
               std::to_string(r->position());
    }
    if (auto* u = dynamic_cast<const wirepack::Unsafe_read_c::Error*>(&e)) {
        return wirepack::Common::Read_error_code::to_string(u->code());
    }
    return e.what();
}

// The value behind tag 0; the kept S-expression and then the error behind tag 1.
TEST(Plinth_sexp_bin, LenientHasTheResultForm) {
    Lenient ok = Sexp_lenient::t_of_sexp<int64_t>(parenlib::Conv::int_of_sexp, atom("300"));
    // Tag 0, then 300 = 0x012C as the marker 0xFE and two bytes, low byte first. A small value
    // such as the 5 below takes one byte with no marker.
    EXPECT_EQ(bin_test::dump<Lenient_bin>(ok), (Bytes{0x00, 0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::load<Lenient_bin>({0x00, 0x05}).ok_value(), 5);

    auto refuse = [](const t&) -> int64_t { throw parenlib::Failure("no"); };
    Lenient failed = Sexp_lenient::t_of_sexp<int64_t>(refuse, atom("42"));
    // Tag 1, then the kept atom in its own form: atom tag 0, length 2 and the characters.
    Bytes expected{0x01, 0x00, 0x02, '4', '2'};
    // The error's bytes come from Info's own writer, so this test does not depend on how an error
    // is laid out.
    Bytes error = bin_test::dump<Info::Bin_io>(failed.error_value().second);
    expected.insert(expected.end(), error.begin(), error.end());
    EXPECT_EQ(bin_test::dump<Lenient_bin>(failed), expected);
    EXPECT_EQ(Lenient_bin::bin_size_t(failed), static_cast<int64_t>(expected.size()));
    Lenient back = bin_test::load<Lenient_bin>(expected);
    ASSERT_THAT(back, IsError());
    EXPECT_EQ(back.error_value().first, atom("42"));
    EXPECT_EQ(Error::to_string_hum(back.error_value().second), "(Failure no)");
    // No space follows 42 because the opening parenthesis already separates the two in the compact
    // form.
    EXPECT_EQ(to_string_mach(Sexp_lenient::sexp_of_t(parenlib::Conv::sexp_of_int, back)),
              "(sexp_parse_error 42(Failure no))");
}

// Each wrapper's reader after a polymorphic variant's tag, and a bad tag byte.
TEST(Plinth_sexp_bin, ReadFailures) {
    using No_raise_int = No_raise_bin_io<int64_t>;
    const unsigned char byte = 0;
    // Gives the reader a one-byte buffer, with &byte + 1 as its end, and returns "none" if nothing
    // is thrown, so a missing exception shows up as a text mismatch.
    auto after_tag = [&](auto read) {
        const unsigned char* cursor = &byte;
        try {
            read(&cursor, &byte + 1);
        } catch (const std::exception& e) {
            return code_of(e);
        }
        return std::string("none");
    };
    // The expected texts have no " at N", so these readers do not throw a Read_error.
    EXPECT_EQ(after_tag([](auto c, auto e) { No_raise_int::bin_read_t__(c, e, 0); }),
              "Silly_type / plinth_sexp.no_raise");
    EXPECT_EQ(
        after_tag([](auto c, auto e) { Sexp_opaque::Bin_io<int64_t>::bin_read_t__(c, e, 0); }),
        "Silly_type / plinth_sexp.Sexp_opaque.t");
    EXPECT_EQ(after_tag([](auto c, auto e) { Lenient_bin::bin_read_t__(c, e, 0); }),
              "Variant_wrong_type / result.Stable.V1.t");
    try {
        bin_test::load<Lenient_bin>({0x02});
        // Without this line, a load that accepted tag 2 would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // The position is 1 because the tag byte has been consumed by the time its value is
        // refused.
        EXPECT_EQ(code_of(e), "Sum_tag / result.Stable.V1.t at 1");
    }
}

TEST(Plinth_sexp_bin, SexpOpaqueHasTheElementsBytesAndReader) {
    using Opaque = Sexp_opaque::Bin_io<int64_t>;
    EXPECT_EQ(bin_test::dump<Opaque>(int64_t{300}), (Bytes{0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::load<Opaque>({0xFE, 0x2C, 0x01}), 300);
    // One marker byte and two value bytes; the wrapper adds none.
    EXPECT_EQ(Opaque::bin_size_t(300), 3);
}

// An atom is tag 0 and its string, a list tag 1, its count and its elements; the field types
// have an option's, a list's and an array's bytes.
TEST(Plinth_sexp_bin, SexpsAndFieldTypesHaveTheirForms) {
    EXPECT_EQ(bin_test::dump<Bin_io>(atom("")), (Bytes{0x00, 0x00}));
    EXPECT_EQ(bin_test::dump<Bin_io>(atom("ab")), (Bytes{0x00, 0x02, 'a', 'b'}));
    EXPECT_EQ(bin_test::dump<Bin_io>(list({})), (Bytes{0x01, 0x00}));
    const t nested = list({atom("a"), list({})});
    // List tag 1 and count 2, then the atom as 0, 1, 'a', then the empty list as 1, 0.
    const Bytes nested_bytes{0x01, 0x02, 0x00, 0x01, 'a', 0x01, 0x00};
    EXPECT_EQ(bin_test::dump<Bin_io>(nested), nested_bytes);
    EXPECT_EQ(bin_test::load<Bin_io>(nested_bytes), nested);
    // One tag byte, three for the length 200 (a marker and two bytes) and 200 characters make 204.
    EXPECT_EQ(Bin_io::bin_size_t(atom(std::string(200, 'x'))), 204);

    using Option = Sexp_option::Bin_io<int64_t>;
    EXPECT_EQ(bin_test::dump<Option>(Sexp_option::t<int64_t>(5)), (Bytes{0x01, 0x05}));
    EXPECT_EQ(bin_test::dump<Option>(Sexp_option::t<int64_t>()), (Bytes{0x00}));
    EXPECT_EQ(bin_test::load<Option>({0x01, 0x07}), Sexp_option::t<int64_t>(7));
    // The count 2 and then the elements 1 and 2; the list and the array share these bytes.
    const Bytes two{0x02, 0x01, 0x02};
    EXPECT_EQ(bin_test::dump<Sexp_list::Bin_io<int64_t>>(Sexp_list::t<int64_t>{1, 2}), two);
    EXPECT_EQ(bin_test::load<Sexp_list::Bin_io<int64_t>>(two), (Sexp_list::t<int64_t>{1, 2}));
    EXPECT_EQ(bin_test::dump<Sexp_array::Bin_io<int64_t>>(Sexp_array::t<int64_t>{1, 2}), two);
    EXPECT_EQ(bin_test::load<Sexp_array::Bin_io<int64_t>>(two), (Sexp_array::t<int64_t>{1, 2}));
}

// The value's own bytes, through the value's default form or a named one.
TEST(Plinth_sexp_bin, NoRaiseHasTheValuesForm) {
    using Plain = No_raise_bin_io<no_raise<int64_t>>;
    using Wide = No_raise_bin_io<int64_t, wirepack::Form::int_64bit>;
    EXPECT_EQ(bin_test::dump<Plain>(int64_t{300}), (Bytes{0xFE, 0x2C, 0x01}));
    EXPECT_EQ(bin_test::load<Plain>({0xFE, 0x2C, 0x01}), 300);
    // -2 in two's complement, low byte first. The leading 0xFE is part of the number here, not a
    // marker, and the size stays 8 even for 0.
    EXPECT_EQ(bin_test::dump<Wide>(int64_t{-2}),
              (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Wide::bin_size_t(0), 8);
    EXPECT_EQ(bin_test::load<Wide>({1, 0, 0, 0, 0, 0, 0, 0}), 1);
}

}  // namespace
