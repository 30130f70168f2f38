/*
 * Checks the small option enumerations (put or call, exercise type, position effect) in their
 * text, character, S-expression, hash and binary forms, and then two properties of contracts that
 * carry kinds or identifier symbols. Most tables convert a value to each form and back, so a row
 * fails if either direction drifts. Error texts are compared in full, including the module name in
 * the message. The three enumerations differ on purpose in how tolerant their readers are, and the
 * tables pin these differences one by one.
 */
#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/contract/options_exercise_type_bin.hpp"
#include "domain/contract/options_kind_contract.hpp"
#include "domain/contract/options_position_effect_bin.hpp"
#include "domain/contract/options_type_bin.hpp"

namespace {

namespace Type = tolvar::Options::Type;
namespace Exercise_type = tolvar::Options::Exercise_type;
namespace Position_effect = tolvar::Options::Position_effect;
using Dir = tolvar::Dir::t;

// Turns test text into an S-expression, so the reader tables can hold plain strings. Malformed
// text throws here, before the reader under test is reached.
parenlib::Sexp::t options_kinds_parse(const std::string& text) {
    return parenlib::Sexp::of_string(text);
}

// For each option type, covers every form that has a reader and a writer. The one-letter and full
// names both go through of_string, and the hash equals the byte written in binary.
TEST(OptionsType, FormsBothWays) {
    struct type_case {
        Type::t o;
        std::string text;
        char letter;
        uint8_t byte;
    };
    // The rows name type_case explicitly because a bare nested brace list has no type from which
    // the loop could deduce its range.
    for (const type_case& c :
         {type_case{Type::t::Put, "Put", 'P', 0}, type_case{Type::t::Call, "Call", 'C', 1}}) {
        EXPECT_EQ(Type::to_string(c.o), c.text);
        EXPECT_EQ(plinth::test::mach(Type::sexp_of_t(c.o)), c.text);
        EXPECT_EQ(Type::to_char(c.o), c.letter);
        EXPECT_EQ(Type::of_char(c.letter), c.o);
        // Built as a string of length one, since of_string takes text and not a character.
        EXPECT_EQ(Type::of_string(std::string(1, c.letter)), c.o);
        EXPECT_EQ(Type::of_string(c.text), c.o);
        EXPECT_EQ(bin_test::dump<Type::Bin_io>(c.o), bin_test::Bytes{c.byte});
        EXPECT_EQ(bin_test::load<Type::Bin_io>({c.byte}), c.o);
        EXPECT_EQ(Type::hash(c.o), c.byte);
        std::ostringstream out;
        Type::pp(out, c.o);
        EXPECT_EQ(out.str(), c.text);
    }
    // Lower-case names go through the S-expression reader; a lower-case letter does not.
    EXPECT_EQ(Type::of_string("call"), Type::t::Call);
    EXPECT_EQ(Type::of_string("put"), Type::t::Put);
    // An unknown letter gives an empty optional here, whereas the exercise type's of_char throws
    // for the same kind of input.
    EXPECT_EQ(Type::of_char('c'), std::nullopt);
    EXPECT_EQ(Type::of_char('X'), std::nullopt);
    // The text "c" is neither a known letter nor a tag, so the S-expression reader's error is
    // wrapped in the message, together with the atom that caused it.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Type::of_string("c"); }),
              "of_string failed on c with (Parenlib.Conv.Of_sexp_error\n (Failure "
              "\"options.Type.T.t_of_sexp: unexpected sum tag\") c)");
    // Two is the first byte past the valid tags 0 and 1. The reported position is 1, just after
    // the tag byte that was read.
    EXPECT_EQ(bin_test::read_failure<Type::Bin_io>({2}), "Sum_tag / options.Type.T.t at 1");
}

TEST(OptionsType, HedgeFlipAndOrder) {
    // A call's value rises with its underlying and a put's falls, so the hedge direction is
    // reversed for a call and kept for a put.
    EXPECT_EQ(Type::hedge_dir(Type::t::Call, Dir::Buy), Dir::Sell);
    EXPECT_EQ(Type::hedge_dir(Type::t::Call, Dir::Sell), Dir::Buy);
    EXPECT_EQ(Type::hedge_dir(Type::t::Put, Dir::Buy), Dir::Buy);
    EXPECT_EQ(Type::hedge_dir(Type::t::Put, Dir::Sell), Dir::Sell);
    EXPECT_EQ(Type::to_char(Type::flip(Type::t::Put)), 'C');
    // The order follows the tags, Put 0 and Call 1, and not the alphabet, which would place Call
    // first. The input starts in the wrong order so that the sort has to move something.
    std::vector<Type::t> sorted = {Type::t::Call, Type::t::Put};
    std::sort(sorted.begin(), sorted.end(),
              [](Type::t a, Type::t b) { return Type::compare(a, b) < 0; });
    EXPECT_EQ(sorted, (std::vector<Type::t>{Type::t::Put, Type::t::Call}));
    EXPECT_TRUE(Type::lt(Type::t::Put, Type::t::Call));
}

// Each table goes through the four ways an S-expression can fail to be a constructor without
// arguments: an unknown atom, a known tag inside a list, the empty list and a list whose head is a
// list.
TEST(OptionsKinds, SexpReaderErrors) {
    struct kinds_error_case {
        std::string text;
        std::string message;
    };
    // Upper-case PUT is refused: the option type's reader takes the tag as written or with a
    // lower-case first letter, but not in capitals.
    const std::vector<kinds_error_case> type_cases = {
        {"PUT", "options.Type.T.t_of_sexp: unexpected sum tag"},
        {"(Put)", "options.Type.T.t_of_sexp: sum tag does not take arguments"},
        {"()", "options.Type.T.t_of_sexp: the empty list is an invalid sum"},
        {"((Put))", "options.Type.T.t_of_sexp: a nested list is an invalid sum"},
    };
    for (const kinds_error_case& c : type_cases) {
        EXPECT_EQ(
            plinth::test::of_sexp_message([&] { Type::t_of_sexp(options_kinds_parse(c.text)); }),
            c.message)
            << c.text;
    }
    // The letter A is accepted by of_string but not by this reader, which knows full names alone.
    const std::vector<kinds_error_case> exercise_cases = {
        {"A", "options.Exercise_type.T.t_of_sexp: unexpected sum tag"},
        {"(German)", "options.Exercise_type.T.t_of_sexp: sum tag does not take arguments"},
        {"()", "options.Exercise_type.T.t_of_sexp: the empty list is an invalid sum"},
        {"((Italian))", "options.Exercise_type.T.t_of_sexp: a nested list is an invalid sum"},
    };
    for (const kinds_error_case& c : exercise_cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Exercise_type::t_of_sexp(options_kinds_parse(c.text)); }),
                  c.message)
            << c.text;
    }
    // The short form is recognised as a bare atom only. Inside a list, (open) is an unexpected
    // tag, while (Closing) is known and fails for being given as a list.
    const std::vector<kinds_error_case> effect_cases = {
        {"OPENING", "options.Position_effect.T.t_of_sexp: unexpected sum tag"},
        {"(open)", "options.Position_effect.T.t_of_sexp: unexpected sum tag"},
        {"(Closing)", "options.Position_effect.T.t_of_sexp: sum tag does not take arguments"},
        {"()", "options.Position_effect.T.t_of_sexp: the empty list is an invalid sum"},
        {"((open))", "options.Position_effect.T.t_of_sexp: a nested list is an invalid sum"},
    };
    for (const kinds_error_case& c : effect_cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Position_effect::t_of_sexp(options_kinds_parse(c.text)); }),
                  c.message)
            << c.text;
    }
}

// The four exercise types go through the same round trips as the option types. Their bytes 0 to 3
// fix the binary format, so a reordered enumeration would fail here.
TEST(OptionsExerciseType, FormsBothWays) {
    struct exercise_case {
        Exercise_type::t x;
        std::string text;
        char letter;
        uint8_t byte;
    };
    for (const exercise_case& c : std::vector<exercise_case>{
             {Exercise_type::t::American, "American", 'A', 0},
             {Exercise_type::t::European, "European", 'E', 1},
             {Exercise_type::t::German, "German", 'G', 2},
             {Exercise_type::t::Italian, "Italian", 'I', 3},
         }) {
        EXPECT_EQ(Exercise_type::to_string(c.x), c.text);
        EXPECT_EQ(Exercise_type::of_string(c.text), c.x);
        EXPECT_EQ(Exercise_type::of_string(std::string(1, c.letter)), c.x);
        EXPECT_EQ(Exercise_type::to_char(c.x), c.letter);
        EXPECT_EQ(Exercise_type::of_char(c.letter), c.x);
        EXPECT_EQ(plinth::test::mach(Exercise_type::sexp_of_t(c.x)), c.text);
        // Lowers the first letter by its distance from 'A', so 'G' (71) becomes 'g' (103). This
        // relies on each name starting with an ASCII capital.
        std::string lowered = c.text;
        lowered[0] = static_cast<char>(lowered[0] - 'A' + 'a');
        EXPECT_EQ(Exercise_type::t_of_sexp(options_kinds_parse(lowered)), c.x);
        EXPECT_EQ(bin_test::dump<Exercise_type::Bin_io>(c.x), bin_test::Bytes{c.byte});
        EXPECT_EQ(bin_test::load<Exercise_type::Bin_io>({c.byte}), c.x);
    }
    // Unlike the S-expression reader tested in the loop, of_string is case-sensitive and does not
    // fall back to the lower-case names.
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([] { Exercise_type::of_string("american"); }),
        "Exercise_type.of_string: invalid Exercise_type [american]");
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Exercise_type::of_char('X'); }),
              "Exercise_type.of_char: invalid Exercise_type [X]");
    // Four is the first byte beyond Italian, the last valid tag.
    EXPECT_EQ(bin_test::read_failure<Exercise_type::Bin_io>({4}),
              "Sum_tag / options.Exercise_type.T.t at 1");
    // The starting order is mixed, so the comparison has to bring the values back to tag order:
    // American, European, German, Italian.
    std::vector<Exercise_type::t> sorted = {Exercise_type::t::Italian, Exercise_type::t::German,
                                            Exercise_type::t::American, Exercise_type::t::European};
    std::sort(sorted.begin(), sorted.end(), [](Exercise_type::t a, Exercise_type::t b) {
        return Exercise_type::compare(a, b) < 0;
    });
    EXPECT_EQ(sorted,
              (std::vector<Exercise_type::t>{Exercise_type::t::American, Exercise_type::t::European,
                                             Exercise_type::t::German, Exercise_type::t::Italian}));
}

// Position effects accept the short words open and close as well as the full names, in several
// casings. Both entry points are run on each row, so they can't drift apart.
TEST(OptionsPositionEffect, TolerantReader) {
    struct effect_case {
        std::string text;
        Position_effect::t p;
    };
    // Tolerance has limits: OPEN in capitals is read as Opening, but OPENING is refused, as the
    // error table for this type shows.
    for (const effect_case& c : std::vector<effect_case>{
             {"open", Position_effect::t::Opening},
             {"OPEN", Position_effect::t::Opening},
             {"Open", Position_effect::t::Opening},
             {"opening", Position_effect::t::Opening},
             {"Opening", Position_effect::t::Opening},
             {"close", Position_effect::t::Closing},
             {"CLOSE", Position_effect::t::Closing},
             {"Closing", Position_effect::t::Closing},
             {"closing", Position_effect::t::Closing},
         }) {
        EXPECT_EQ(Position_effect::t_of_sexp(options_kinds_parse(c.text)), c.p) << c.text;
        EXPECT_EQ(Position_effect::of_string(c.text), c.p) << c.text;
    }
    // Whatever spelling was read, the writer gives the full capitalised name, so reading and then
    // writing normalises the text.
    EXPECT_EQ(Position_effect::to_string(Position_effect::t::Opening), "Opening");
    EXPECT_EQ(Position_effect::to_string(Position_effect::t::Closing), "Closing");
    EXPECT_EQ(bin_test::dump<Position_effect::Bin_io>(Position_effect::t::Closing),
              bin_test::Bytes{1});
    EXPECT_EQ(bin_test::read_failure<Position_effect::Bin_io>({2}),
              "Sum_tag / options.Position_effect.T.t at 1");
    EXPECT_EQ(Position_effect::hash(Position_effect::t::Closing), 1);
    EXPECT_LT(Position_effect::compare(Position_effect::t::Opening, Position_effect::t::Closing),
              0);
    // The text is parsed as an S-expression first. The atom "open" ends at position 4 and the
    // leftover " x" is an error, so the tolerant matching is never reached.
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([] { Position_effect::of_string("open x"); }),
        "of_string failed on open x with (Failure\n \"Parenlib.Sexp.of_string: S-expression "
        "followed by data at position 4: \\\" x\\\"...\")");
}

// Each module's inner T is the module itself: the same readers (the tolerant one for position
// effects), order, hash and binary form.
TEST(OptionsKinds, InnerModuleT) {
    EXPECT_EQ(Type::T::t_of_sexp(options_kinds_parse("call")), Type::t::Call);
    EXPECT_EQ(plinth::test::mach(Type::T::sexp_of_t(Type::t::Put)), "Put");
    EXPECT_LT(Type::T::compare(Type::t::Put, Type::t::Call), 0);
    EXPECT_EQ(Type::T::hash(Type::t::Call), 1);
    EXPECT_EQ(bin_test::dump<Type::T::Bin_io>(Type::t::Call), bin_test::Bytes{1});
    // The error names the same type path as the outer module's reader does.
    EXPECT_EQ(bin_test::read_failure<Type::T::Bin_io>({2}), "Sum_tag / options.Type.T.t at 1");

    EXPECT_EQ(Exercise_type::T::t_of_sexp(options_kinds_parse("italian")),
              Exercise_type::t::Italian);
    EXPECT_EQ(plinth::test::mach(Exercise_type::T::sexp_of_t(Exercise_type::t::German)), "German");
    // European has tag 1 and American 0, so the comparison is positive.
    EXPECT_GT(Exercise_type::T::compare(Exercise_type::t::European, Exercise_type::t::American), 0);
    EXPECT_EQ(bin_test::load<Exercise_type::T::Bin_io>({3}), Exercise_type::t::Italian);

    // A spelling that a strict reader would refuse shows that the inner module has the tolerant
    // one.
    EXPECT_EQ(Position_effect::T::t_of_sexp(options_kinds_parse("CLOSE")),
              Position_effect::t::Closing);
    EXPECT_EQ(plinth::test::mach(Position_effect::T::sexp_of_t(Position_effect::t::Opening)),
              "Opening");
    EXPECT_LT(Position_effect::T::compare(Position_effect::t::Opening, Position_effect::t::Closing),
              0);
    EXPECT_EQ(Position_effect::T::hash(Position_effect::t::Closing), 1);
    EXPECT_EQ(bin_test::load<Position_effect::T::Bin_io>({1}), Position_effect::t::Closing);
}

// An option whose expiration has no date is written all the same, the expiration as its
// number.
TEST(OptionsKindContract, OptionWithoutADateIsWritten) {
    using K = tolvar::Options::Reuters_kind;
    using C = tolvar::Options::Kind_contract<tolvar::Symbol::Reuters>::C;
    // Pairs an expiration with the field text expected somewhere in the written option.
    struct expiration_case {
        double expiration;
        std::string text;
    };
    // The last row is a finite time that still has no date form. January 1 of the year 10000 is
    // 253402300800 seconds after the epoch; June 1 comes 152 days later in that leap year, adding
    // 13132800, and noon adds 43200, which makes 253415476800.
    const std::vector<expiration_case> cases = {
        {std::numeric_limits<double>::quiet_NaN(), "(expiration NAN)"},
        {std::numeric_limits<double>::infinity(), "(expiration INF)"},
        {-std::numeric_limits<double>::infinity(), "(expiration -INF)"},
        {plinth::Time::utc_mktime(10000, 6, 1, 12, 0, 0, 0, 0), "(expiration 253415476800)"},
    };
    for (const expiration_case& c : cases) {
        // The option is wrapped in its kind before writing, so the path through the kind's own
        // writer is covered along with the contract's.
        const K::t k = K::Option{C::create_domestic(tolvar::Symbol::Reuters::of_string("IBM"),
                                                    c.expiration, Type::t::Call, 10.0)};
        const std::string text = plinth::test::mach(K::sexp_of_t(k));
        // Searching for the one field keeps the test independent of the rest of the record; the
        // whole text is shown if the search fails.
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

// A contract reader starts from a default-made symbol; its form must read back.
TEST(OptionsKindContract, DefaultSymbolReadsBack) {
    using Sym = tolvar::Options::Identifier_symbol<tolvar::Symbol::Reuters>;
    // The braces value-initialise the symbol, so the test doesn't read indeterminate members.
    const Sym::t x{};
    EXPECT_EQ(Sym::t_of_sexp(Sym::sexp_of_t(x)), x);
}

}  // namespace
