/*
 * Reads date, string and string-list selectors from s-expressions and checks both what they are
 * read as and which values they select. The two reader helpers flatten a selector, or the
 * exception raised while reading it, into one string, so a single table can hold accepted and
 * rejected input side by side. The evaluation tables go through the same readers, which ties the
 * written form directly to its effect. Further tests cover the slash notation for patterns and the
 * conversion of string lists.
 */
#include "base/plinth/extended/lib/core/selector.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended {
namespace {

namespace Dsel = Selector::Date_selector;
namespace Ssel = Selector::String_selector;
namespace Lsel = Selector::String_list_selector;

parenlib::Sexp::t selector_sexp(const std::string& text) {
    return parenlib::Sexp::of_string(text);
}

plinth::Date::t selector_date(const char* text) {
    return plinth::Date::of_string(text);
}

// The selector read from `text` as one line, or what reading it raised.
std::string date_selector_read(const std::string& text) {
    try {
        const Dsel::t d = Dsel::t_of_sexp(selector_sexp(text));
        // The last branch takes whatever alternative is left and prints it as `On`, so a new
        // alternative needs its own branch here, or it would be mislabelled or fail to compile.
        return std::visit(
            [](const auto& c) -> std::string {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Dsel::GT>) {
                    return "GT " + plinth::Date::to_string(c.date);
                } else if constexpr (std::is_same_v<C, Dsel::LT>) {
                    return "LT " + plinth::Date::to_string(c.date);
                } else if constexpr (std::is_same_v<C, Dsel::Between>) {
                    return "Between " + plinth::Date::to_string(c.low) + " " +
                           plinth::Date::to_string(c.high);
                } else {
                    return "On " + plinth::Date::to_string(c.date);
                }
            },
            d);
    } catch (...) {
        // The bare `throw` raises the exception being handled once more so that `raised` can
        // render it. It works only inside this handler; with no exception in flight it would end
        // the program.
        return plinth::test::raised([] { throw; });
    }
}

// Renders a string selector with literals in single quotes and patterns between slashes, so the
// expected text shows how each item was understood. Exceptions are rendered as in the date helper.
std::string string_selector_read(const std::string& text) {
    try {
        const Ssel::t s = Ssel::t_of_sexp(selector_sexp(text));
        std::string out;
        // Each item brings its own leading space, so a selector without items prints as the bare
        // word, such as `Mixed` for `()`.
        auto add = [&out](const std::string& x) { out += " " + x; };
        if (const auto* e = std::get_if<Ssel::Equal>(&s)) {
            out = "Equal";
            for (const std::string& x : e->strings) {
                add("'" + x + "'");
            }
        } else if (const auto* m = std::get_if<Ssel::Matches>(&s)) {
            out = "Matches";
            for (const Ssel::Regexp::t& r : m->regexps) {
                // `to_string` gives the pattern without its slashes, so they are put back here.
                add("/" + Ssel::Regexp::to_string(r) + "/");
            }
        } else {
            out = "Mixed";
            for (const Ssel::item& i : std::get<Ssel::Mixed>(s).items) {
                if (const auto* l = std::get_if<Ssel::Literal>(&i)) {
                    add("'" + l->text + "'");
                } else {
                    add("/" + Ssel::Regexp::to_string(std::get<Ssel::Regexp_item>(i).regexp) + "/");
                }
            }
        }
        return out;
    } catch (...) {
        return plinth::test::raised([] { throw; });
    }
}

TEST(Selector, DateReaders) {
    // Inclusive bounds are read as strict ones moved by a day: `<= 2012-04-19` becomes `LT
    // 2012-04-20`, and `>= 2012-04-19` becomes `GT 2012-04-18`. Tags may start with a small
    // letter, as in `lT`. A lone `On` is tried as a date, not as a tag. Errors end with the
    // expression that was refused: just `x` for `(< x)`, but the whole list when its shape is
    // wrong.
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {"2012-04-19", "On 2012-04-19"},
        {"(< 2012-04-19)", "LT 2012-04-19"},
        {"(<= 2012-04-19)", "LT 2012-04-20"},
        {"(> 2012-04-19)", "GT 2012-04-19"},
        {"(>= 2012-04-19)", "GT 2012-04-18"},
        {"(2012-01-01 >< 2012-01-31)", "Between 2012-01-01 2012-01-31"},
        {"(>< 2012-01-01 2012-01-31)", "Between 2012-01-01 2012-01-31"},
        {"(2012-01-01 2012-01-31)", "Between 2012-01-01 2012-01-31"},
        {"(On 2012-01-01)", "On 2012-01-01"},
        {"(on 2012-01-01)", "On 2012-01-01"},
        {"(GT 2012-01-01)", "GT 2012-01-01"},
        {"(lT 2012-01-01)", "LT 2012-01-01"},
        {"(Between 2012-01-01 2012-01-31)", "Between 2012-01-01 2012-01-31"},
        {"(between 2012-01-01 2012-01-31)", "Between 2012-01-01 2012-01-31"},
        {"x", "(Parenlib.Conv.Of_sexp_error(Failure\"Date.of_string (x): (Failure \\\"invalid "
              "date: x\\\")\")x)"},
        {"(< x)", "(Parenlib.Conv.Of_sexp_error(Failure\"Date.of_string (x): (Failure \\\"invalid "
                  "date: x\\\")\")x)"},
        {"(< (2012-01-01))", "(Parenlib.Conv.Of_sexp_error(Failure\"selector.Date_selector.t_of_"
                             "sexp: unexpected sum tag\")(<(2012-01-01)))"},
        {"(< 2012-01-01 2012-01-02)",
         "(Parenlib.Conv.Of_sexp_error(Failure\"selector.Date_selector.t_of_sexp: unexpected sum "
         "tag\")(< 2012-01-01 2012-01-02))"},
        {"()", "(Parenlib.Conv.Of_sexp_error(Failure\"selector.Date_selector.t_of_sexp: the empty "
               "list is an invalid sum\")())"},
        {"((On) 2012-01-01)", "(Parenlib.Conv.Of_sexp_error(Failure\"selector.Date_selector.t_of_"
                              "sexp: a nested list is an invalid sum\")((On)2012-01-01))"},
        {"(Between 2012-01-01)",
         "(Parenlib.Conv.Of_sexp_error(Failure\"selector.Date_selector.t_of_sexp: sum tag "
         "\\\"Between\\\" has incorrect number of arguments\")(Between 2012-01-01))"},
        {"On", "(Parenlib.Conv.Of_sexp_error(Failure\"Date.of_string (On): (Failure \\\"invalid "
               "date: On\\\")\")On)"},
    };
    for (const auto& c : cases) {
        // The input text is streamed so that a failure names its row.
        EXPECT_EQ(date_selector_read(c.text), c.read) << c.text;
    }
}

TEST(Selector, StringReaders) {
    // One atom is a literal unless it starts with a slash, and then it must also end with another
    // one: `//` is an empty pattern, but a single `/` is refused. Inner slashes belong to the
    // pattern. `(Equal a)` is a plain list of two literals, because a tag takes effect only when a
    // list follows it, as in `(Equal (a b))`. The item tag `literal` is not accepted in small
    // letters, so that row fails like any nested list. Patterns holding parentheses are quoted to
    // stay one atom.
    const struct {
        std::string text;
        std::string read;
    } cases[] = {
        {"foo", "Equal 'foo'"},
        {"\"\"", "Equal ''"},
        {"/fo+/", "Matches /fo+/"},
        {"//", "Matches //"},
        {"/a/b/", "Matches /a/b/"},
        {"(a /b/ c)", "Mixed 'a' /b/ 'c'"},
        {"()", "Mixed"},
        {"(Equal a)", "Mixed 'Equal' 'a'"},
        {"(Equal (a b))", "Equal 'a' 'b'"},
        {"(equal (a))", "Equal 'a'"},
        {"(Matches (/x/ /y+/))", "Matches /x/ /y+/"},
        {"(mixed ((Literal s) (Regexp /r/)))", "Mixed 's' /r/"},
        {"/abc", "(Parenlib.Conv.Of_sexp_error(Failure\"expected string bounded with / on both "
                 "sides\")/abc)"},
        {"/",
         "(Parenlib.Conv.Of_sexp_error(Failure\"expected string bounded with / on both sides\")/)"},
        {"((a b))", "(Parenlib.Conv.Of_sexp_error(Failure\"expected Atom\")(a b))"},
        {"(a (b))", "(Parenlib.Conv.Of_sexp_error(Failure\"expected Atom\")(b))"},
        {"(Mixed ((literal s)))",
         "(Parenlib.Conv.Of_sexp_error(Failure\"expected Atom\")((literal s)))"},
        {"\"/a(/\"", "(regex.Error\"missing closing parenthesis\")"},
        {"(a \"/(/\")", "(regex.Error\"missing closing parenthesis\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(string_selector_read(c.text), c.read) << c.text;
    }
}

TEST(Selector, DateEval) {
    // The rows sit on either side of each bound. `(<= 2012-04-19)` is held as `LT 2012-04-20`, so
    // it takes the 19th and refuses the 20th. A range includes both its ends, and one written with
    // the later date first selects nothing, not even a day between the two.
    const struct {
        std::string selector;
        const char* date;
        bool selected;
    } cases[] = {
        {"2012-04-19", "2012-04-19", true},
        {"2012-04-19", "2012-04-20", false},
        {"(<= 2012-04-19)", "2012-04-19", true},
        {"(<= 2012-04-19)", "2012-04-20", false},
        {"(< 2012-04-19)", "2012-04-18", true},
        {"(< 2012-04-19)", "2012-04-19", false},
        {"(>= 2012-04-19)", "2012-04-19", true},
        {"(>= 2012-04-19)", "2012-04-18", false},
        {"(> 2012-04-19)", "2012-04-19", false},
        {"(> 2012-04-19)", "2012-04-20", true},
        {"(2012-01-01 2012-01-31)", "2012-01-01", true},
        {"(2012-01-01 2012-01-31)", "2012-01-31", true},
        {"(2012-01-01 2012-01-31)", "2011-12-31", false},
        {"(2012-01-01 2012-01-31)", "2012-02-01", false},
        {"(2012-01-31 2012-01-01)", "2012-01-15", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dsel::eval(Dsel::t_of_sexp(selector_sexp(c.selector)), selector_date(c.date)),
                  c.selected)
            << c.selector << " " << c.date;
    }
}

TEST(Selector, StringEval) {
    // A literal must equal the whole value, while a pattern may match anywhere in it unless it is
    // anchored. One fitting item is enough: with `(a /b/ c)`, `abc` passes through `/b/`, but `ac`
    // equals neither literal and has no `b`. A selector without items refuses everything tried,
    // even the empty string.
    const struct {
        std::string selector;
        std::string value;
        bool selected;
    } cases[] = {
        {"foo", "foo", true},
        {"foo", "xfooy", false},
        {"/fo+/", "xfooy", true},
        {"/^fo+$/", "xfooy", false},
        {"/fo+/", "f", false},
        {"\"\"", "", true},
        {"\"\"", "a", false},
        {"(a /b/ c)", "c", true},
        {"(a /b/ c)", "abc", true},
        {"(a /b/ c)", "ac", false},
        {"()", "", false},
        {"(Equal (a b))", "b", true},
        {"(Matches (/x/ /y/))", "zzy", true},
        {"(Matches ())", "", false},
        {"(Mixed ((Literal s) (Regexp /r/)))", "rr", true},
        {"(Mixed ((Literal s) (Regexp /r/)))", "ss", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ssel::eval(Ssel::t_of_sexp(selector_sexp(c.selector)), c.value), c.selected)
            << c.selector << " " << c.value;
    }
}

TEST(Selector, RegexpForms) {
    // `of_regexp` takes the bare pattern; the slashes belong to the s-expression form alone.
    const Ssel::Regexp::t re = Ssel::Regexp::of_regexp("a/b");
    EXPECT_EQ(Ssel::Regexp::to_string(re), "a/b");
    EXPECT_EQ(Ssel::Regexp::sexp_of_t(re), parenlib::Sexp::atom("/a/b/"));
    EXPECT_TRUE(Regex::matches(Ssel::Regexp::to_regexp(re), "xa/by"));
    // Reading strips only the outer pair of slashes, so the one inside `a/b` survives the round
    // trip.
    EXPECT_EQ(Ssel::Regexp::to_string(Ssel::Regexp::t_of_sexp(parenlib::Sexp::atom("/a/b/"))),
              "a/b");
    // A bad pattern's compile error reaches the caller unchanged.
    EXPECT_THROW(Ssel::Regexp::of_regexp("a("), Regex::Error);
    // A pattern that fails to compile while being read still arrives as `Regex::Error`, not
    // wrapped in the reader's own conversion error, both for a lone atom and inside a list.
    EXPECT_THROW(Ssel::t_of_sexp(selector_sexp("\"/a(/\"")), Regex::Error);
    EXPECT_THROW(Ssel::t_of_sexp(selector_sexp("(x \"/a(/\")")), Regex::Error);
}

TEST(Selector, StringLists) {
    // A lone atom is accepted as a list of one, but writing that list gives `(x)`, so the short
    // form does not survive a round trip.
    EXPECT_EQ(Lsel::t_of_sexp(parenlib::Sexp::atom("x")), Lsel::t{"x"});
    EXPECT_EQ(Lsel::sexp_of_t(Lsel::t{"x"}), selector_sexp("(x)"));
    EXPECT_EQ(Lsel::t_of_sexp(selector_sexp("(a b c)")), (Lsel::t{"a", "b", "c"}));
    EXPECT_EQ(Lsel::t_of_sexp(selector_sexp("()")), Lsel::t{});
    // The error carries only the offending element `(b)`, not the whole list.
    EXPECT_EQ(plinth::test::raised([] { Lsel::t_of_sexp(selector_sexp("(a (b))")); }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"string_of_sexp: atom needed\")(b))");
    EXPECT_TRUE(Lsel::eval(Lsel::t{"a", "b"}, "b"));
    // Elements are compared whole: `ab` is neither `a` nor `b`.
    EXPECT_FALSE(Lsel::eval(Lsel::t{"a", "b"}, "ab"));
    // An empty list has nothing to equal, so it refuses the empty string too.
    EXPECT_FALSE(Lsel::eval(Lsel::t{}, ""));
}

}  // namespace
}  // namespace plinth_extended
