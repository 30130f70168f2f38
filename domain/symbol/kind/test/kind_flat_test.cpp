/*
 * Pins down the text, order, hash and binary string of the flat kinds. The reader cases go through
 * the s-expression converter and then through `of_string`, which wraps the same refusal in a
 * different exception. The binary cases dump and load through `Bin_io`, and the last test calls
 * its checked reader directly to see where a refusal is reported. The tests share no state.
 */
#include "domain/symbol/kind/kind_flat.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/common.hpp"
#include "domain/symbol/kind/kind_flat_bin.hpp"

namespace {

namespace Flat = tolvar::Symbol::Kind::Flat;

TEST(SymbolKindFlat, Reader) {
    const std::string loc = "symbol.Kind.Flat.T.t_of_sexp: ";
    // Each pair holds an input and either the name it reads as or the whole error message, so one
    // loop checks both. Only the first letter's case is free: `future` reads as `Future`, while
    // `FUTURE` is refused. `(Option x)` fails on its unknown tag, `(Index)` on being a list round
    // a known one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"unspecified_option", "Unspecified_option"},
        {"Index_option", "Index_option"},
        {"future", "Future"},
        {"FUTURE", loc + "unexpected sum tag"},
        {"Option", loc + "unexpected sum tag"},
        {"(Option x)", loc + "unexpected sum tag"},
        {"(Index)", loc + "sum tag does not take arguments"},
        {"()", loc + "the empty list is an invalid sum"},
        {"((Index))", loc + "a nested list is an invalid sum"},
    };
    for (const auto& [sexp, outcome] : cases) {
        std::string got;
        try {
            got = Flat::to_string(Flat::t_of_sexp(parenlib::Sexp::of_string(sexp)));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            // The helper takes a callable and returns the message, so the conversion runs a second
            // time here.
            got = plinth::test::of_sexp_message(
                [&] { Flat::t_of_sexp(parenlib::Sexp::of_string(sexp)); });
        }
        EXPECT_EQ(got, outcome) << sexp;
    }
    EXPECT_EQ(Flat::of_string("unspecified_option"), Flat::t::Unspecified_option);
    // The text is parsed as an s-expression first, so `(Index)` arrives as a list and the message
    // ends with that list.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([] { Flat::of_string("(Index)"); }),
              "of_string failed on (Index) with (Parenlib.Conv.Of_sexp_error\n (Failure \"" + loc +
                  "sum tag does not take arguments\")\n (Index))");
}

// Identity is the name: order, hash and the binary string.
TEST(SymbolKindFlat, NameOrderAndBinary) {
    std::vector<Flat::t> all;
    // The casts cover 0 to 11, the twelve enumerators; this bound and `expected` must grow with
    // the enumeration.
    for (int i = 0; i < 12; ++i) {
        all.push_back(static_cast<Flat::t>(i));
    }
    // Starts from declaration order, where `Commodity` stands eighth; sorting by name brings it
    // first.
    std::sort(all.begin(), all.end(), [](Flat::t a, Flat::t b) { return Flat::compare(a, b) < 0; });
    std::vector<std::string> names;
    for (Flat::t k : all) {
        names.push_back(Flat::to_string(k));
        EXPECT_EQ(bin_test::load<Flat::Bin_io>(bin_test::dump<Flat::Bin_io>(k)), k);
        EXPECT_EQ(Flat::hash(k), plinth::String::hash(Flat::to_string(k)));
    }
    const std::vector<std::string> expected = {"Commodity",       "Currency",
                                               "Domestic_equity", "Domestic_equity_option",
                                               "Foreign_equity",  "Foreign_equity_option",
                                               "Forward",         "Future",
                                               "Future_spread",   "Index",
                                               "Index_option",    "Unspecified_option"};
    EXPECT_EQ(names, expected);
    // The first byte is the length: 0x0C is 12, the characters in `Index_option`.
    const bin_test::Bytes index_option = {0x0C, 'I', 'n', 'd', 'e', 'x', '_',
                                          'o',  'p', 't', 'i', 'o', 'n'};
    EXPECT_EQ(bin_test::dump<Flat::Bin_io>(Flat::t::Index_option), index_option);
    EXPECT_EQ(bin_test::dump<Flat::Bin_io>(Flat::t::Future),
              (bin_test::Bytes{0x06, 'F', 'u', 't', 'u', 'r', 'e'}));
    // Loading goes through `of_string`, so a small first letter is accepted here too.
    EXPECT_EQ(bin_test::load<Flat::Bin_io>({0x06, 'f', 'u', 't', 'u', 'r', 'e'}), Flat::t::Future);
    EXPECT_EQ(bin_test::read_failure<Flat::Bin_io>({0x06, 'O', 'p', 't', 'i', 'o', 'n'}), "other");
}

// The checked reader moves the position only on success; a name it refuses is reported at the
// cursor, the rejection inside.
TEST(SymbolKindFlat, CheckedReaderRefusesInPlace) {
    struct refusal_case {
        bin_test::Bytes bytes;  // read from position 1
        // Counted from the buffer's start to just past the string: 1 skipped byte, 1 length byte
        // and 6 letters give 8.
        wirepack::Common::pos at;
        std::string inner;
    };
    const std::vector<refusal_case> cases = {
        {{0xFF, 0x06, 'O', 'p', 't', 'i', 'o', 'n'},
         8,
         "(binable0.Of_stringable.Of_binable Option"},
        {{0xFF, 0x05, 'I', 'N', 'D', 'E', 'X'}, 7, "(binable0.Of_stringable.Of_binable INDEX"},
    };
    for (const refusal_case& c : cases) {
        wirepack::Common::buf b(static_cast<int64_t>(c.bytes.size()));
        std::copy(c.bytes.begin(), c.bytes.end(), b.data());
        wirepack::Common::pos p = 1;
        try {
            Flat::Bin_io::bin_read_t(b, p);
            ADD_FAILURE() << "read a value";
        } catch (const wirepack::Common::Read_exc& e) {
            EXPECT_EQ(e.position(), c.at);
            // `rfind` from position 0 can only match at the front, so this tests a prefix.
            EXPECT_EQ(
                plinth::test::raised([&] { std::rethrow_exception(e.inner()); }).rfind(c.inner, 0),
                0u);
        }
        EXPECT_EQ(p, 1);
    }
}

}  // namespace
