/*
 * Tests sum types written as s-expressions: enums, std::variant types with named constructors, and
 * polymorphic variants that can include one another. The game namespace describes sample types,
 * pairing each alternative with a written name and the members that are its arguments. A
 * constructor without arguments is written as an atom, one with arguments as a list headed by its
 * name. Ordinary variants accept a lower-case first letter when read, polymorphic ones need the
 * exact name. The Cases tests walk the same descriptions through descriptors, and the last two
 * cover values outside an enum and independence from the C locale.
 */
#include "base/sexp/conv/variant.hpp"

#include <clocale>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace game {
enum class Month { Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec };
// Names are matched to enumerators by position from 0, so this list must keep the order of the
// enum: Mar is the third name and has the value 2.
constexpr auto describe(parenlib::tag<Month>) {
    return parenlib::enumeration<Month>("game.Month.t", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec");
}

struct Team1_wins {
    std::string reason;
};
struct Tie {};
struct Moved {
    int64_t from = 0;
    int64_t to = 0;  // an int64: the full 64-bit range
};
using outcome = std::variant<Team1_wins, Tie, Moved>;
// The alternatives are listed in the order of the std::variant, which is also the index used by
// descriptor<N>. In Moved, from goes through the default integer converter, while to asks for
// int64 and so takes the full 64-bit range.
constexpr auto describe(parenlib::tag<outcome>) {
    return parenlib::variant<outcome>(
        "game.Result.t", parenlib::case_<Team1_wins>("Team1_wins", &Team1_wins::reason),
        parenlib::case_<Tie>("Tie"),
        parenlib::case_<Moved>("Moved", &Moved::from,
                               parenlib::arg<parenlib::Conv::int64>(&Moved::to)));
}

struct Abs {
    double v = 0;
};
struct Pct {
    double v = 0;
};
using amount = std::variant<Abs, Pct>;
constexpr auto describe(parenlib::tag<amount>) {
    return parenlib::variant<amount>("game.Amount.t", parenlib::case_<Abs>("Abs", &Abs::v),
                                     parenlib::case_<Pct>("Pct", &Pct::v));
}

// Polymorphic variants: [ `Red | `Rgb of int ] and [ color | `Blank ].
struct Red {};
struct Rgb {
    int64_t code = 0;
};
using color = std::variant<Red, Rgb>;
// poly_variant selects the stricter reader: no change of letter case and its own failure texts.
constexpr auto describe(parenlib::tag<color>) {
    return parenlib::poly_variant<color>("game.color", parenlib::case_<Red>("Red"),
                                         parenlib::case_<Rgb>("Rgb", &Rgb::code));
}
struct Painted {
    color c;
};
struct Blank {};
// Its first name starts with a byte that Latin-1 locales take for a capital letter.
enum class Mood { Aerger, Calm };
// The hex escape ends before r, which is no hex digit, so the name is the single byte 0xC4
// followed by "rger".
constexpr auto describe(parenlib::tag<Mood>) {
    return parenlib::enumeration<Mood>("game.Mood.t", "\xC4rger", "Calm");
}
using cell = std::variant<Painted, Blank>;
// inherit adds no name of its own: a Painted cell is written exactly as its colour, so
// Painted{Rgb{3}} gives (Rgb 3).
constexpr auto describe(parenlib::tag<cell>) {
    return parenlib::poly_variant<cell>("game.cell", parenlib::inherit(&Painted::c),
                                        parenlib::case_<Blank>("Blank"));
}
}  // namespace game

namespace variant_rebinding {
using parenlib::test::rebinding_int;
struct Span {
    int64_t from = 0;
    int64_t to = 0;
};
using t = std::variant<Span>;
// The first argument's converter changes the caller's handle, so the second has to be read after
// that change.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "rebinding.t",
        parenlib::case_<Span>("Span", parenlib::arg<rebinding_int>(&Span::from), &Span::to));
}
}  // namespace variant_rebinding

namespace parenlib {
namespace {

using test::A;
using test::catch_conv;
using test::L;

TEST(Variant, EnumWritesAndReadsConstructorNames) {
    EXPECT_EQ(Sexp::to_string(sexp_of(game::Month::Mar)), "Mar");
    EXPECT_EQ(of_sexp<game::Month>(A("Dec")), game::Month::Dec);
    // The first letter may be lower case on reading; writing uses the declared name.
    EXPECT_EQ(of_sexp<game::Month>(A("dec")), game::Month::Dec);
}

TEST(Variant, WritesConstructorsWithAndWithoutArguments) {
    EXPECT_EQ(Sexp::to_string(sexp_of(game::outcome(game::Tie{}))), "Tie");
    EXPECT_EQ(Sexp::to_string(sexp_of(game::outcome(game::Team1_wins{"time out"}))),
              "(Team1_wins\"time out\")");
    EXPECT_EQ(Sexp::to_string(sexp_of(game::outcome(game::Moved{1, 2}))), "(Moved 1 2)");
}

TEST(Variant, ReadsNamesAlsoWithALowerCaseFirstLetter) {
    EXPECT_TRUE(std::holds_alternative<game::Tie>(of_sexp<game::outcome>(A("Tie"))));
    EXPECT_TRUE(std::holds_alternative<game::Tie>(of_sexp<game::outcome>(A("tie"))));
    for (const char* tag : {"Team1_wins", "team1_wins"}) {
        auto v = of_sexp<game::outcome>(L({A(tag), A("v")}));
        ASSERT_TRUE(std::holds_alternative<game::Team1_wins>(v));
        EXPECT_EQ(std::get<game::Team1_wins>(v).reason, "v");
    }
    auto m = std::get<game::Moved>(of_sexp<game::outcome>(L({A("Moved"), A("3"), A("4")})));
    EXPECT_EQ(m.from, 3);
    EXPECT_EQ(m.to, 4);
    // The largest 64-bit value fits in to because of its int64 converter.
    auto wide = std::get<game::Moved>(
        of_sexp<game::outcome>(L({A("Moved"), A("1"), A("9223372036854775807")})));
    EXPECT_EQ(wide.to, INT64_MAX);
    // 4611686018427387904 is 2^62, one more than the default integer reader takes, so the same
    // kind of number that passes in to is refused in from.
    auto f = catch_conv([] {
        (void)of_sexp<game::outcome>(L({A("Moved"), A("4611686018427387904"), A("1")}));
    });
    EXPECT_EQ(f.message, "int_of_sexp: (Failure int_of_string)");
    EXPECT_EQ(Sexp::to_string(sexp_of(game::outcome(game::Moved{1, INT64_MIN}))),
              "(Moved 1 -9223372036854775808)");
    // Index 2 is Moved. For a constructor with arguments the descriptor holds a function that
    // takes them in declared order and returns the whole variant.
    auto moved = parenlib::Cases<game::outcome>::descriptor<2>();
    EXPECT_EQ(std::get<game::Moved>(moved.constructor(5, 6)).to, 6);
}

// An argument's converter that rebinds the caller's only handle does not pull the value from
// under the reader.
TEST(Variant, ReaderHoldsTheValueItReads) {
    Sexp::t s = L({A("Span"), A("1"), A("2")});
    // The first argument's converter rebinds s during the read, and s is the caller's one handle
    // on the list. The second argument, 2, is reached just if the reader keeps the list alive
    // itself.
    test::rebinding_int::victim = &s;
    const variant_rebinding::t v = of_sexp<variant_rebinding::t>(s);
    // Cleared at once, so that later conversions do not write through a pointer to a dead local.
    test::rebinding_int::victim = nullptr;
    EXPECT_EQ(std::get<variant_rebinding::Span>(v).from, 1);
    EXPECT_EQ(std::get<variant_rebinding::Span>(v).to, 2);
    EXPECT_EQ(s, A("rebound"));
}

TEST(Variant, ReportsExactFailures) {
    struct row {
        Sexp::t input;
        std::string message;
    };
    // The quoted tag is the one from the input, so "team1_wins" stays in lower case in its
    // message. TIE is refused because the leniency covers the first letter alone. (tie) is found
    // but fails for being a list, even with no arguments in it.
    const row rows[] = {
        {L({A("Team1_wins")}),
         "game.Result.t_of_sexp: sum tag \"Team1_wins\" has incorrect number of arguments"},
        {L({A("team1_wins"), A("a"), A("b")}),
         "game.Result.t_of_sexp: sum tag \"team1_wins\" has incorrect number of arguments"},
        {L({A("tie")}), "game.Result.t_of_sexp: sum tag does not take arguments"},
        {A("Team1_wins"), "game.Result.t_of_sexp: sum tag must be a structured value"},
        {A("Foo"), "game.Result.t_of_sexp: unexpected sum tag"},
        {L({A("Foo"), A("1")}), "game.Result.t_of_sexp: unexpected sum tag"},
        {L({L({A("Tie")})}), "game.Result.t_of_sexp: a nested list is an invalid sum"},
        {L({}), "game.Result.t_of_sexp: the empty list is an invalid sum"},
        {A("TIE"), "game.Result.t_of_sexp: unexpected sum tag"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(Sexp::to_string(r.input));
        auto f = catch_conv([&] { (void)of_sexp<game::outcome>(r.input); });
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        // The failure must carry the very node that was passed in, not an equal one.
        EXPECT_TRUE(f.sexp.same_node(r.input));
    }
    // Enums share this rule: a constant constructor inside a list is refused.
    auto f = catch_conv([] { (void)of_sexp<game::Month>(L({A("Jan")})); });
    EXPECT_EQ(f.message, "game.Month.t_of_sexp: sum tag does not take arguments");
}

TEST(Variant, PolymorphicReaderMatchesExactlyWithItsOwnFailures) {
    EXPECT_TRUE(std::holds_alternative<game::Red>(of_sexp<game::color>(A("Red"))));
    EXPECT_EQ(std::get<game::Rgb>(of_sexp<game::color>(L({A("Rgb"), A("7")}))).code, 7);
    struct row {
        Sexp::t input;
        std::string message;
    };
    // "red" is unknown here, whereas an ordinary variant would have accepted it as Red.
    const row rows[] = {
        {A("red"), "game.color_of_sexp: no matching variant found"},
        {L({A("Blue"), A("1")}), "game.color_of_sexp: no matching variant found"},
        {A("Rgb"), "game.color_of_sexp: polymorphic variant tag takes an argument"},
        {L({A("Red")}), "game.color_of_sexp: polymorphic variant does not take arguments"},
        {L({A("Rgb"), A("1"), A("2")}),
         "game.color_of_sexp: polymorphic variant tag \"Rgb\" has incorrect number of arguments"},
        {L({L({A("Red")})}), "game.color_of_sexp: a nested list is an invalid polymorphic variant"},
        {L({}), "game.color_of_sexp: the empty list is an invalid polymorphic variant"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(Sexp::to_string(r.input));
        auto f = catch_conv([&] { (void)of_sexp<game::color>(r.input); });
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        EXPECT_TRUE(f.sexp.same_node(r.input));
    }
    // The inner reader signals no match instead of failing.
    static constexpr auto decl = describe(tag<game::color>{});
    // inner_of_sexp throws a distinct signal for an unknown tag, which lets a type that includes
    // this one go on to its other cases. The outer of_sexp turns the signal into a normal
    // conversion failure.
    EXPECT_THROW((void)decl.inner_of_sexp(A("Blank")), Conv_error::No_variant_match);
}

TEST(Variant, PolymorphicInclusionTriesTheIncludedTypeFirst) {
    // Rgb belongs to the included colour type, so the result is nested: a cell holding Painted,
    // which holds Rgb.
    auto c = of_sexp<game::cell>(L({A("Rgb"), A("9")}));
    ASSERT_TRUE(std::holds_alternative<game::Painted>(c));
    EXPECT_EQ(std::get<game::Rgb>(std::get<game::Painted>(c).c).code, 9);
    // The colour type has no Blank, so its no-match signal passes the input on to the cell's own
    // case.
    EXPECT_TRUE(std::holds_alternative<game::Blank>(of_sexp<game::cell>(A("Blank"))));
    EXPECT_EQ(Sexp::to_string(sexp_of(game::cell(game::Painted{game::Rgb{3}}))), "(Rgb 3)");
    auto f = catch_conv([] { (void)of_sexp<game::cell>(A("Green")); });
    // The message names the outer type, although the included one was tried first.
    EXPECT_EQ(f.message, "game.cell_of_sexp: no matching variant found");
    // An element of a list: the no-match signal still becomes the conversion failure.
    auto g = catch_conv([] { (void)of_sexp<std::vector<game::color>>(L({A("Red"), A("x")})); });
    EXPECT_EQ(g.message, "game.color_of_sexp: no matching variant found");
}

TEST(Cases, DescriptorsOfConstantConstructors) {
    using Cases = parenlib::Cases<game::Month>;
    constexpr auto mar = Cases::descriptor<2>();
    EXPECT_EQ(mar.name, "Mar");
    EXPECT_EQ(mar.ordinal, 2);
    // A constant constructor's descriptor holds the value itself, not a function to call.
    EXPECT_EQ(mar.constructor, game::Month::Mar);
    std::vector<std::string_view> seen;
    // Takes the accumulator by value and returns the extended copy, which fold hands to the next
    // constructor's function.
    auto visit = [&](std::vector<std::string_view> acc, const auto& d) {
        acc.push_back(d.name);
        return acc;
    };
    // fold takes one function per constructor, hence twelve times the same visitor after the
    // starting value.
    seen = Cases::fold(seen, visit, visit, visit, visit, visit, visit, visit, visit, visit, visit,
                       visit, visit);
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen.front(), "Jan");
    EXPECT_EQ(seen.back(), "Dec");
}

TEST(Cases, ArgumentsReachTheConstructorsFunction) {
    using Cases = parenlib::Cases<game::amount>;
    EXPECT_EQ(Cases::arities(),
              (std::vector<std::pair<std::string, int64_t>>{{"Abs", 1}, {"Pct", 1}}));
    std::string called;
    // Just the function for the alternative held is run, with the descriptor first and then the
    // arguments. For Pct{0.5} that is the second one: 0.5 * 100 = 50.
    double r = Cases::map(
        game::amount(game::Pct{0.5}),
        [&](const auto& d, double v) {
            called = d.name;
            return v;
        },
        [&](const auto& d, double v) {
            called = d.name;
            return v * 100;
        });
    EXPECT_EQ(called, "Pct");
    EXPECT_EQ(r, 50);
    auto pct = Cases::descriptor<1>();
    EXPECT_EQ(std::get<game::Pct>(pct.constructor(0.25)).v, 0.25);
    auto tie = parenlib::Cases<game::outcome>::descriptor<1>();
    // Tie has no arguments, so its descriptor's constructor is a ready-made outcome and is used
    // without a call.
    EXPECT_TRUE(std::holds_alternative<game::Tie>(tie.constructor));
    std::string order;
    // iter needs no outcome value: it visits the descriptors of all three constructors in declared
    // order.
    parenlib::Cases<game::outcome>::iter(
        [&](const auto& d) {
            order += d.name;
            order += ' ';
        },
        [&](const auto& d) {
            order += d.name;
            order += ' ';
        },
        [&](const auto& d) { order += d.name; });
    EXPECT_EQ(order, "Team1_wins Tie Moved");
}

TEST(Variant, EachDeclarationWritesItsOwnNames) {
    // Other names for the same enum. Position still decides, so Feb, with the value 1, becomes
    // Fevr.
    constexpr auto french =
        enumeration<game::Month>("fr.Month.t", "Janv", "Fevr", "Mars", "Avr", "Mai", "Juin", "Juil",
                                 "Aout", "Sept", "Oct", "Nov", "Dec");
    constexpr auto renamed = variant<game::outcome>(
        "other.Result.t", case_<game::Team1_wins>("Won", &game::Team1_wins::reason),
        case_<game::Tie>("Draw"),
        case_<game::Moved>("Step", &game::Moved::from, arg<Conv::int64>(&game::Moved::to)));
    // Switching between the descriptions over two rounds would expose names stored per type
    // instead of per description.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Sexp::to_string(sexp_of(game::Month::Feb)), "Feb");
        EXPECT_EQ(Sexp::to_string(french.sexp_of(game::Month::Feb)), "Fevr");
        EXPECT_EQ(Sexp::to_string(sexp_of(game::outcome(game::Moved{1, 2}))), "(Moved 1 2)");
        // The bare Moved converts implicitly to outcome at the call.
        EXPECT_EQ(Sexp::to_string(renamed.sexp_of(game::Moved{1, 2})), "(Step 1 2)");
        EXPECT_EQ(Sexp::to_string(renamed.sexp_of(game::Tie{})), "Draw");
    }
}

TEST(Variant, EnumValueWithoutConstructorIsRefused) {
    // 12 is one past Dec, whose value is 11, and -1 lies below Jan, so both ends of the range are
    // covered. The casts are well defined because an enum class has int as its underlying type by
    // default.
    for (int value : {12, -1}) {
        try {
            (void)sexp_of(static_cast<game::Month>(value));
            // Reached when nothing was thrown, which would mean that a value without a name had
            // been written.
            ADD_FAILURE() << value << " written";
        } catch (const Invalid_argument& e) {
            EXPECT_EQ(e.message(),
                      "game.Month.t: no constructor has the value " + std::to_string(value));
        }
    }
}

TEST(Variant, LowerCaseFirstLetterIsAsciiWhateverTheLocale) {
    // Only a Latin-1 locale tells the byte 0xC4 (a capital letter there) from ASCII; without
    // one the test still checks the ASCII rule.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because later setlocale calls may overwrite the text that the pointer
    // refers to.
    const std::string saved = previous == nullptr ? "C" : previous;
    // Locale names differ between systems, so the first one that can be set is used. If none can,
    // the current locale stays in force.
    for (const char* name : {"de_DE.ISO-8859-1", "de_DE", "en_US.ISO-8859-1", "fr_FR.ISO-8859-1"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            break;
        }
    }
    // Both reads have to happen while the chosen locale is active. Their results are kept and
    // checked after it has been restored.
    const bool calm = of_sexp<game::Mood>(A("calm")) == game::Mood::Calm;
    // 0xE4 is the lower-case partner of 0xC4 in Latin-1. A locale-aware comparison would match it
    // to the first name, while the ASCII rule leaves the two bytes different and reports an
    // unknown tag.
    const auto accent = catch_conv([] { (void)of_sexp<game::Mood>(A("\xE4rger")); });
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(calm);
    EXPECT_EQ(accent.message, "game.Mood.t_of_sexp: unexpected sum tag");
}

}  // namespace
}  // namespace parenlib
