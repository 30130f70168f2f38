/*
 * Checks the text and binary forms of normalization actions and rules. The two read helpers turn a
 * text into either its machine form written back or the reader's error message, so accepted and
 * refused inputs share one table of expected strings. The golden test then fixes exact bytes and
 * texts, and reads a dumped rule back.
 */
#include "domain/symbol/normalization/normalization_rule.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/normalization/normalization_rule_bin.hpp"

namespace {

namespace Rule = tolvar::Symbol::Normalization::Rule;

// What a rule reads as (its machine form written back), or the reader's message.
std::string rule_read(const std::string& text) {
    std::string out;
    try {
        out = plinth::test::mach(Rule::sexp_of_t(Rule::t_of_sexp(parenlib::Sexp::of_string(text))));
    } catch (const parenlib::Conv::Of_sexp_error&) {
        // The failing read is run a second time, because `of_sexp_message` takes the call itself
        // and gives back the message of its error.
        out = plinth::test::of_sexp_message(
            [&] { Rule::t_of_sexp(parenlib::Sexp::of_string(text)); });
    }
    return out;
}

std::string action_read(const std::string& text) {
    std::string out;
    try {
        out = plinth::test::mach(
            Rule::sexp_of_action(Rule::action_of_sexp(parenlib::Sexp::of_string(text))));
    } catch (const parenlib::Conv::Of_sexp_error&) {
        out = plinth::test::of_sexp_message(
            [&] { Rule::action_of_sexp(parenlib::Sexp::of_string(text)); });
    }
    return out;
}

// A constructor tag may start with a small letter and is written back with a capital: `(multiplier
// 7)` becomes `(Multiplier 7)`. A bad number is reported with the integer reader's prefix, not the
// action's.
TEST(SymbolNormalizationRule, Readers) {
    const std::string act = "symbol.Normalization.Rule.action_of_sexp: ";
    const std::string rule = "symbol.Normalization.Rule.t_of_sexp: ";
    const std::vector<std::pair<std::string, std::string>> actions = {
        {"(multiplier 7)", "(Multiplier 7)"},
        {"(Multiplier 0)", "(Multiplier 0)"},
        {"(Multiplier -5)", "(Multiplier -5)"},
        {"canada_multiplier", "Canada_multiplier"},
        {"Multiplier", act + "sum tag must be a structured value"},
        {"(Not_available)", act + "sum tag does not take arguments"},
        {"(Multiplier 1 2)", act + "sum tag \"Multiplier\" has incorrect number of arguments"},
        {"Scale", act + "unexpected sum tag"},
        {"(Scale 1)", act + "unexpected sum tag"},
        {"()", act + "the empty list is an invalid sum"},
        {"((Multiplier) 1)", act + "a nested list is an invalid sum"},
        {"(Multiplier x)", "int_of_sexp: (Failure int_of_string)"},
    };
    for (const auto& [text, outcome] : actions) {
        EXPECT_EQ(action_read(text), outcome) << text;
    }
    // Fields may be given out of order and are written in declared order. `price` may be left out,
    // but `(price)` without a value is refused as an extra field. In the last case the bad
    // `market` value is reported, not the empty `book`.
    const std::vector<std::pair<std::string, std::string>> rules = {
        {"((book Not_available) (market (Multiplier 100)))",
         "((market(Multiplier 100))(book Not_available))"},
        {"((market No_normalization))",
         rule + "the following record elements were undefined: book"},
        {"((price 0.01))", rule + "the following record elements were undefined: market book"},
        {"((market No_normalization) (book No_normalization) (market Not_available))",
         rule + "duplicate fields: market"},
        {"((market No_normalization) (book No_normalization) (price))",
         rule + "extra fields: price"},
        {"((market No_normalization) (book No_normalization) (size 1))",
         rule + "extra fields: size"},
        {"Rule", rule + "list instead of atom for record expected"},
        {"((market No_normalization) book)",
         rule + "record conversion: only pairs expected, their first element must be an atom"},
        {"((market Bad) (book))", act + "unexpected sum tag"},
    };
    for (const auto& [text, outcome] : rules) {
        EXPECT_EQ(rule_read(text), outcome) << text;
    }
}

TEST(SymbolNormalizationRule, Goldens) {
    const Rule::t cents{Rule::Multiplier{100}, Rule::No_normalization{}, 0.01};
    // Index 1 and 0x64 are `Multiplier` 100, 0x00 is `No_normalization`, 0x01 says that a price
    // follows, and the last eight bytes are the double 0.01, lowest byte first.
    EXPECT_EQ(
        bin_test::dump<Rule::Bin_io>(cents),
        (bin_test::Bytes{0x01, 0x64, 0x00, 0x01, 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F}));
    EXPECT_EQ(plinth::test::mach(Rule::sexp_of_t(cents)),
              "((market(Multiplier 100))(book No_normalization)(price 0.010000000000000000208))");
    // Two constructor indexes of 0 and an absent price.
    EXPECT_EQ(bin_test::dump<Rule::Bin_io>(Rule::default_), (bin_test::Bytes{0x00, 0x00, 0x00}));
    EXPECT_EQ(plinth::test::mach(Rule::sexp_of_t(Rule::default_)),
              "((market No_normalization)(book No_normalization))");
    // 1000000 is 0x000F4240: too large for a single byte, it is written as the marker 0xFD and
    // four bytes, lowest first.
    EXPECT_EQ(bin_test::dump<Rule::Action_bin_io>(Rule::action{Rule::Multiplier{1000000}}),
              (bin_test::Bytes{0x01, 0xFD, 0x40, 0x42, 0x0F, 0x00}));
    const Rule::t back = bin_test::load<Rule::Bin_io>(bin_test::dump<Rule::Bin_io>(cents));
    EXPECT_EQ(std::get<Rule::Multiplier>(back.market).n, 100);
    EXPECT_EQ(back.price, 0.01);
    // The four constructors have indexes 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(bin_test::read_failure<Rule::Action_bin_io>({0x04}),
              "Sum_tag / symbol.Normalization.Rule.action at 1");
}

}  // namespace
