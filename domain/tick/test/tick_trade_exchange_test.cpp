/*
 * Checks how a trade exchange is written and read as text and as bytes. A known exchange is a
 * plain name or one index byte; an unknown one also carries its text. The text reader does not
 * refuse the odd inputs tried here but falls back to Unknown_exchange, while the binary reader
 * refuses a bad index or a buffer that ends early.
 */
#include "domain/tick/tick_trade_exchange.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/tick/test/tick_bytes.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"

namespace {

namespace Tte = tolvar::Tick_trade_exchange;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using named = Tte::named;

TEST(TickTradeExchange, WritesAtomsAndTheUnknownList) {
    struct row {
        Tte::t value;
        std::string text;
    };
    // An unknown exchange whose text is Nyse must stay unknown: it is written as a list, so it
    // reads back as something other than the atom Nyse.
    const std::vector<row> rows = {
        {named::Adf, "Adf"},
        {named::Nyse, "Nyse"},
        {named::Cmx, "Cmx"},
        {named::Comex, "Comex"},
        {named::Nyse_liffe_us, "Nyse_liffe_us"},
        {named::Unspecified, "Unspecified"},
        {Tte::Unknown_exchange{"XNAS"}, "(Unknown_exchange XNAS)"},
        {Tte::Unknown_exchange{"Nyse"}, "(Unknown_exchange Nyse)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Tte::sexp_of_t(r.value)), r.text);
        EXPECT_EQ(tick_test::bytes(Tte::t_of_sexp(Tte::sexp_of_t(r.value))),
                  tick_test::bytes(r.value));
    }
}

TEST(TickTradeExchange, ReaderFallsBackToTheTextOfWhatItCannotRead) {
    struct row {
        parenlib::Sexp::t input;
        Tte::t expected;
    };
    // The first letter of a name may be of either case but the rest must match, so NYSE is
    // unknown. A known name wrapped in a list does not count either. The fallback text is the
    // compact printed form, which is why "(Unknown_exchange(a))" has no space.
    const std::vector<row> rows = {
        {atom("Nyse"), named::Nyse},
        {atom("nyse"), named::Nyse},
        {atom("nyse_liffe_us"), named::Nyse_liffe_us},
        {atom("unspecified"), named::Unspecified},
        {atom("NYSE"), Tte::Unknown_exchange{"NYSE"}},
        {atom("XNAS"), Tte::Unknown_exchange{"XNAS"}},
        {list({atom("Unknown_exchange"), atom("XNAS")}), Tte::Unknown_exchange{"XNAS"}},
        {list({atom("unknown_exchange"), atom("XNAS")}), Tte::Unknown_exchange{"XNAS"}},
        {atom("Unknown_exchange"), Tte::Unknown_exchange{"Unknown_exchange"}},
        {list({atom("Nyse")}), Tte::Unknown_exchange{"(Nyse)"}},
        {list({}), Tte::Unknown_exchange{"()"}},
        {list({atom("Unknown_exchange"), atom("a"), atom("b")}),
         Tte::Unknown_exchange{"(Unknown_exchange a b)"}},
        {list({atom("Unknown_exchange"), list({atom("a")})}),
         Tte::Unknown_exchange{"(Unknown_exchange(a))"}},
        {list({list({atom("Nyse")})}), Tte::Unknown_exchange{"((Nyse))"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(r.input));
        EXPECT_EQ(tick_test::bytes(Tte::t_of_sexp(r.input)), tick_test::bytes(r.expected));
    }
}

TEST(TickTradeExchange, BinaryIsTheIndexByteAndTheUnknownText) {
    using B = Tte::Bin_io;
    struct row {
        Tte::t value;
        bin_test::Bytes bytes;
    };
    // 25 marks an unknown exchange and is followed by a length byte and the text.
    const std::vector<row> rows = {
        {named::Adf, {0}},
        {named::Comex, {10}},
        {named::Nyse_liffe_us, {24}},
        {named::Unspecified, {26}},
        {Tte::Unknown_exchange{"X"}, {25, 1, 'X'}},
    };
    for (const row& r : rows) {
        const std::string text = parenlib::Sexp::to_string_mach(Tte::sexp_of_t(r.value));
        SCOPED_TRACE(text);
        EXPECT_EQ(bin_test::dump<B>(r.value), r.bytes);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(Tte::sexp_of_t(bin_test::load<B>(r.bytes))), text);
    }
    // 27 comes right after Unspecified's 26 and is refused; position 1 is just past the index
    // byte.
    EXPECT_EQ(bin_test::read_failure<B>({27}), "Sum_tag / tick_trade_exchange.t at 1");
    EXPECT_EQ(bin_test::read_failure<B>({25, 3, 'a'}), "other");  // the buffer ends early
}

}  // namespace
