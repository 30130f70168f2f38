/*
 * Checks that the gathered frozen calendar forms survive a trip through S-expressions and through
 * bytes. One template does the work for six types, each passed with its own pair of converters and
 * a projection used for the comparison. A separate test pins the error raised when a date is read
 * in a variant position.
 */
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/utility/stable.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"

namespace {

using namespace plinth;

// Writes v in a gathered form's S-expression and binary forms (the binary one of type T) and
// reads both back; `key` projects a value to something comparable.
template <typename T, typename To_sexp, typename Of_sexp, typename Key>
void expect_round_trip(const T& v, To_sexp to_sexp, Of_sexp of_sexp, Key key) {
    // Six calls share these assertions, so the trace adds the value to a failure message and shows
    // which type broke.
    SCOPED_TRACE(parenlib::Sexp::to_string(to_sexp(v)));
    EXPECT_EQ(key(of_sexp(to_sexp(v))), key(v));
    using B = wirepack::Binable::S<T>;
    EXPECT_EQ(key(bin_test::load<B>(bin_test::dump<B>(v))), key(v));
}

constexpr auto same = [](const auto& x) { return x; };

TEST(StableCalendar, EachGatheredFormRoundTrips) {
    expect_round_trip<Stable::Date::V1::t>(Date::t{2012, Month::t::Apr, 19},
                                           Stable::Date::V1::sexp_of_t, Stable::Date::V1::t_of_sexp,
                                           same);
    expect_round_trip<Stable::Month::V1::t>(Month::t::Nov, Stable::Month::V1::sexp_of_t,
                                            Stable::Month::V1::t_of_sexp, same);
    expect_round_trip<Stable::Ofday::V1::t>(Ofday::of_string("13:45:07.250"),
                                            Stable::Ofday::V1::sexp_of_t,
                                            Stable::Ofday::V1::t_of_sexp, same);
    expect_round_trip<Stable::Time::V1::t>(Time::of_float(1.0e9), Stable::Time::V1::sexp_of_t,
                                           Stable::Time::V1::t_of_sexp, same);
    expect_round_trip<Stable::Weekday::V1::t>(Weekday::sat, Stable::Weekday::V1::sexp_of_t,
                                              Stable::Weekday::V1::t_of_sexp, same);
    // Zones are compared by name, so this case says nothing about the rest of a zone's data.
    expect_round_trip<Stable::Zone::V1::t>(Zone::find_exn("hkg"), Stable::Zone::V1::sexp_of_t,
                                           Stable::Zone::V1::t_of_sexp,
                                           [](const Zone::t& z) { return Zone::name(z); });
}

// A date is no polymorphic variant: reading one after a variant's tag names the frozen type.
TEST(StableCalendar, DateAfterVariantTagNamesItsType) {
    // One byte gives the reader a real, non-empty range, from &byte up to &byte + 1.
    const unsigned char byte = 0;
    const unsigned char* cursor = &byte;
    try {
        Stable::Date::V1::Bin_io::bin_read_t__(&cursor, &byte + 1, 0);
        // Reached when the read returns normally; without it, a reader that stopped raising would
        // pass the test.
        ADD_FAILURE() << "no exception";
    } catch (const wirepack::Unsafe_read_c::Error& e) {
        EXPECT_EQ(wirepack::Common::Read_error_code::to_string(e.code()),
                  "Variant_wrong_type / date.Stable.V1.T.t");
    }
}

}  // namespace
