/*
 * Pins what the text-based symbol identifiers share: which texts they refuse and in what order,
 * how they are written as atoms, bytes and printed text, how an extension is split off, and how
 * they form a normalized key. Different identifier types are used in turn for the shared rules.
 * The last test depends on the process-wide list of pretty printers and checks the names and order
 * of those under the "Tolvar.Symbol." prefix.
 */
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/identifier/ext.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/stable.hpp"
#include "domain/symbol/identifier/trading.hpp"
#include "domain/symbol/source/activ.hpp"
#include "domain/symbol/source/ouch_pricing.hpp"

namespace {

namespace Symbol = tolvar::Symbol;
using Ext_split = std::pair<std::string, std::optional<std::string>>;

// Both text readers refuse in the same order: whitespace at an edge, emptiness, a pipe.
TEST(SymbolIdentifiers, ReadersRefuseInOrder) {
    struct ids_case {
        std::string text;
        std::string outcome;
    };
    // Rows that break two rules show the order: " | " has both edge blanks and a pipe, and the
    // blank is reported. A single " " counts as whitespace at the edge, not as empty. A blank
    // inside the text, as in "A B", is allowed.
    const std::vector<ids_case> cases = {
        {" AB", "' AB' is not a valid identifier because it has whitespace on the edge"},
        {"AB ", "'AB ' is not a valid identifier because it has whitespace on the edge"},
        {" ", "' ' is not a valid identifier because it has whitespace on the edge"},
        {" | ", "' | ' is not a valid identifier because it has whitespace on the edge"},
        {"", "Attempt to use empty identifier"},
        {"A|B", "Identifier contains a pipe '|'"},
        {"A B", "ok"},
        {"ABC", "ok"},
    };
    for (const ids_case& c : cases) {
        // of_string's result is dropped. Throwing "ok" after it gives an accepted text a message
        // too, so a single table column serves for both outcomes.
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([&] {
                      Symbol::Reuters::of_string(c.text);
                      throw parenlib::Invalid_argument("ok");
                  }),
                  c.outcome)
            << c.text;
        // The S-expression reader reports the same wording, but as a conversion error.
        // of_sexp_message answers "no exception" when nothing is thrown, hence the mapping from
        // "ok" below.
        const std::string read = plinth::test::of_sexp_message(
            [&] { Symbol::Trading::t_of_sexp(parenlib::Sexp::atom(c.text)); });
        EXPECT_EQ(read, c.outcome == "ok" ? "no exception" : c.outcome) << c.text;
    }
    // A list is the string reader's refusal.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Symbol::Route::t_of_sexp(parenlib::Sexp::of_string("(A B)")); }),
              "string_of_sexp: atom needed");
}

TEST(SymbolIdentifiers, FormsAndBinaryEmptyText) {
    const Symbol::Reuters::t ric = Symbol::Reuters::t_of_sexp(parenlib::Sexp::atom("ABC"));
    EXPECT_EQ(Symbol::Reuters::to_string(ric), "ABC");
    // The stable V1 module takes the same value type and writes the same atom.
    EXPECT_EQ(Symbol::Stable::V1::Reuters::sexp_of_t(ric), parenlib::Sexp::atom("ABC"));
    const bin_test::Bytes bytes = {0x03, 'A', 'B', 'C'};
    EXPECT_EQ(bin_test::dump<Symbol::Reuters::Bin_io>(ric), bytes);
    // The binary reader takes whatever was stored, even a text the other readers refuse.
    const Symbol::Position::t empty = bin_test::load<Symbol::Position::Bin_io>({0x00});
    // of_string would have refused this value, so code that loads identifiers from bytes cannot
    // count on a non-empty text.
    EXPECT_EQ(Symbol::Position::to_string(empty), "");
    std::ostringstream out;
    // The printer writes the bare text; an S-expression would put quotes around the blank.
    Symbol::Ouch_pricing::pp(out, Symbol::Ouch_pricing::of_string("A B"));
    EXPECT_EQ(out.str(), "A B");
}

TEST(SymbolIdentifiers, ExtensionsAndKeys) {
    // The cut is at the last dot, so "A.B.C" gives "A.B" and "C". No dot means no extension, which
    // is different from the empty extension of "ABC.". The part before the dot may be empty too,
    // as in ".N".
    const std::vector<std::pair<std::string, Ext_split>> cases = {
        {"ABC", {"ABC", std::nullopt}}, {"A.B.C", {"A.B", "C"}},
        {"ABC.", {"ABC", ""}},          {".N", {"", "N"}},
        {"A..B", {"A.", "B"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Symbol::detail::Ext::split(text), expected) << text;
        EXPECT_EQ(Symbol::detail::Ext::extension(text), expected.second) << text;
    }
    // The identifier types give the same split as the raw string functions above.
    EXPECT_EQ(Symbol::Reuters::split(Symbol::Reuters::of_string("ABC.DE")),
              (Ext_split{"ABC", "DE"}));
    EXPECT_EQ(Symbol::Position::extension(Symbol::Position::of_string("ABC")), std::nullopt);
    // The key is the source type paired with the whole text; the extension is not cut off.
    EXPECT_EQ(Symbol::Activ::normalize_key(Symbol::Activ::of_string("X.Y")),
              (Symbol::Normalization::Key::t{Symbol::Quote_source_type::t::Activ, "X.Y"}));
    EXPECT_EQ(Symbol::Ouch_pricing::normalize_key(Symbol::Ouch_pricing::of_string("Z")).first,
              Symbol::Quote_source_type::t::Ouch_pricing);
    EXPECT_EQ(Symbol::Activ::split(Symbol::Activ::of_string("VOD.L")), (Ext_split{"VOD", "L"}));
}

TEST(SymbolIdentifiers, PrinterNamesInBuildOrder) {
    std::vector<std::string> names;
    // Inserting at the front reverses the walk, so the names come out in build order only if all()
    // lists the latest printer first. The prefix test leaves out printers that other libraries
    // have added.
    for (const std::string& name : plinth::Pretty_printer::all()) {
        if (name.starts_with("Tolvar.Symbol.")) {
            names.insert(names.begin(), name);
        }
    }
    // The whole list is compared, so a printer added under this prefix needs an entry here at its
    // place in the build order.
    const std::vector<std::string> expected = {
        "Tolvar.Symbol.Reuters.pp", "Tolvar.Symbol.Activ.pp",    "Tolvar.Symbol.Feedos.pp",
        "Tolvar.Symbol.Trading.pp", "Tolvar.Symbol.Position.pp", "Tolvar.Symbol.Ouch_pricing.pp",
        "Tolvar.Symbol.Exegy.pp",   "Tolvar.Symbol.Route.pp",    "Tolvar.Symbol.Mama.pp",
    };
    EXPECT_EQ(names, expected);
}

}  // namespace
