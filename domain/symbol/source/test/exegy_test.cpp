/*
 * Checks how an Exegy identifier splits into country, exchange and optional symbol. A table of
 * texts goes through `of_string` and then `to_parts`, and the later checks cover the accessors,
 * the record reader and the normalisation key. The form is judged only in `to_parts`: "ABC" can be
 * created, and its error comes back as a value.
 */
#include "domain/symbol/source/exegy.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using tolvar::Symbol::Exegy;
using Parts = Exegy::Parts;

TEST(SymbolExegy, PartsOfTexts) {
    struct exegy_case {
        std::string text;
        std::string outcome;  // the parts' S-expression, or the error's rendering
    };
    // The first colon is required and the second starts the symbol, which keeps any further
    // colons: "US:XNAS:A:B" has the symbol "A:B". An absent symbol, `(symbol())`, differs from an
    // empty one, `(symbol(""))`, which a trailing colon gives.
    const std::vector<exegy_case> cases = {
        {"US:XNAS:ABC", "((country US)(exchange XNAS)(symbol(ABC)))"},
        {"US:XNAS", "((country US)(exchange XNAS)(symbol()))"},
        {"US:XNAS:A:B", "((country US)(exchange XNAS)(symbol(A:B)))"},
        {"US:XNAS:", "((country US)(exchange XNAS)(symbol(\"\")))"},
        {"US:", "((country US)(exchange\"\")(symbol()))"},
        {"::", "((country\"\")(exchange\"\")(symbol(\"\")))"},
        {"ABC", "(symbol.Exegy.Exegy_symbol_error\"ABC is not of form country:exchange:symbol or "
                "country:exchange\")"},
    };
    for (const exegy_case& c : cases) {
        const auto r = Exegy::to_parts(Exegy::of_string(c.text));
        // Parts and errors are both rendered as machine-form text, so one expected column serves
        // both.
        const std::string outcome =
            r.is_ok() ? plinth::test::mach(Parts::sexp_of_t(r.ok_value()))
                      : plinth::test::mach(parenlib::Conv::sexp_of_exn(r.error_value()));
        EXPECT_EQ(outcome, c.outcome) << c.text;
        if (r.is_ok()) {
            EXPECT_EQ(Parts::t_of_sexp(Parts::sexp_of_t(r.ok_value())), r.ok_value());
        }
    }
    const Parts::t whole = Exegy::to_parts(Exegy::of_string("US:XNAS")).ok_value();
    EXPECT_TRUE(Parts::represents_whole_exchange(whole));
    // The same condition is reported in two ways: `symbol` returns an error, `symbol_exn` raises.
    EXPECT_TRUE(Parts::symbol(whole).is_error());
    EXPECT_EQ(plinth::test::raised([&] { Parts::symbol_exn(whole); }),
              "(\"symbol represents the whole exchange\"((country US)(exchange XNAS)(symbol())))");
    const Parts::t one = Exegy::to_parts(Exegy::of_string("US:XNAS:ABC")).ok_value();
    EXPECT_FALSE(Parts::represents_whole_exchange(one));
    EXPECT_EQ(Parts::symbol_exn(one), "ABC");
    EXPECT_EQ(Parts::country(one), "US");
    EXPECT_EQ(Parts::exchange(one), "XNAS");
    // The identifier's text may leave the symbol out, but the record may not: a whole exchange has
    // to be written with `(symbol())`.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  Parts::t_of_sexp(parenlib::Sexp::of_string("((country US) (exchange XNAS))"));
              }),
              "symbol.Exegy.Parts.t_of_sexp: the following record elements were undefined: "
              "symbol");
    // The key carries the identifier's text unsplit.
    EXPECT_EQ(Exegy::normalize_key(Exegy::of_string("US:XNAS:ABC")),
              (tolvar::Symbol::Normalization::Key::t{tolvar::Symbol::Quote_source_type::t::Exegy,
                                                     "US:XNAS:ABC"}));
    // Creating one checks the identifier only.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] { Exegy::of_string(""); }),
              "Attempt to use empty identifier");
}

}  // namespace
