/*
 * Checks how an info turns into text, S-expressions and bytes, when its deferred parts are
 * computed, and that long chains and concurrent readers leave the results unchanged. Builders make
 * an info; `to_string_hum`, `sexp_of_t` or `detail::to_message` then forces its message, and the
 * renderings work from that message. Copies of an info share one cell, so a conversion done for
 * one reader serves the others. Expected results mostly sit in tables whose rows are run through
 * the same assertions.
 */
#include "base/plinth/lib/core/info.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info_bin.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Info {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using sexp = parenlib::Sexp::t;
namespace Message = detail::Message;

sexp sexp_of_int(int64_t n) {
    return atom(std::to_string(n));
}
sexp sexp_of_string(const std::string& s) {
    return atom(s);
}
std::string mach(const sexp& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// Without options there is no limit, so the text shows every item; the tests of cut lists pass
// `max_items` through here.
t strings(std::initializer_list<const char*> texts, of_list_options options = {}) {
    std::vector<t> infos;
    for (const char* s : texts) {
        infos.push_back(of_string(s));
    }
    return of_list(infos, options);
}

// Takes the info's message at once, so a deferred info is forced here and not at the first
// rendering. This puts a backtrace around any message, lists included, without going through an
// exception.
t with_backtrace(const t& info, std::string backtrace) {
    return detail::of_message(
        {Message::With_backtrace{detail::to_message(info), std::move(backtrace)}});
}

// One info with both of its expected renderings. The two can differ in content as well as in
// syntax, since a limit on list items or a source position shows in only one of them.
struct form_row {
    const char* name;
    t info;
    std::string text;
    std::string sexp;  // machine form of the human S-expression
};

// A limit changes the text alone, and the number left out is the item count minus the limit. Three
// items with limit 2 give "and 1 more info", limit -1 gives 3 - (-1) = 4, and one item with the
// smallest 64-bit limit wraps round to -9223372036854775807.
TEST(Info, TextAndSexpForms) {
    Source_code_position::t board{"board", 3, 20, 25};
    // A list puts "; " after its last item too when anything follows it. In the nested row, "a; b;
    // " comes from the inner list because "c" follows, and the outer list then adds its own
    // separator, giving "a; b; ; c". The same rule puts "; " in front of a backtrace.
    const form_row rows[] = {
        {"string", of_string("hello"), "hello", "hello"},
        {"tag", tag(of_string("b"), "a"), "a: b", "(a b)"},
        {"create", create("tag", int64_t{13}, sexp_of_int), "tag: 13", "(tag 13)"},
        {"create here", create("tag", int64_t{13}, sexp_of_int, {.here = board}), "tag: 13",
         "(tag 13((file board)(line 3)))"},
        {"tag_arg", tag_arg(of_string("hello"), "tag", int64_t{13}, sexp_of_int), "tag: 13: hello",
         "(tag 13 hello)"},
        {"blank atom", create("v", std::string("a b"), sexp_of_string), "v: \"a b\"", "(v\"a b\")"},
        {"list", strings({"a", "b", "c"}), "a; b; c", "(a b c)"},
        {"list cut at 2", strings({"a", "b", "c"}, {.max_items = 2}), "a; b; and 1 more info",
         "(a b c)"},
        {"list cut at 0", strings({"a", "b", "c"}, {.max_items = 0}), "and 3 more info", "(a b c)"},
        {"negative count shows nothing", strings({"a", "b", "c"}, {.max_items = -1}),
         "and 4 more info", "(a b c)"},
        {"most negative count wraps", strings({"a"}, {.max_items = INT64_MIN}),
         "and -9223372036854775807 more info", "a"},
        {"list count 3", strings({"a", "b", "c"}, {.max_items = 3}), "a; b; c", "(a b c)"},
        {"list count 7", strings({"a", "b", "c"}, {.max_items = 7}), "a; b; c", "(a b c)"},
        {"nested list leaves two separators", of_list({strings({"a", "b"}), of_string("c")}),
         "a; b; ; c", "(a b c)"},
        {"plain items after a nested one, cut",
         of_list({of_string("a"), tag(of_string("b"), "t"), of_string("c"), of_string("d")},
                 {.max_items = 3}),
         "a; t: b; c; and 1 more info", "(a(t b)c d)"},
        {"quoted atom inside a list",
         of_list({create("v", std::string("a b"), sexp_of_string), of_string("c")}),
         "v: \"a b\"; c", "((v\"a b\")c)"},
        {"empty list", strings({}), "", "()"},
        {"empty list item keeps its separator",
         of_list({of_list({of_string("a"), strings({})}), of_string("b")}), "a; ; ; b", "(a b)"},
        {"tag of empty list", tag(strings({}), "t"), "t: ", "(t)"},
        {"backtrace after list", with_backtrace(strings({"a", "b"}), "T"), "a; b; \nBacktrace:\nT",
         "((a b)T)"},
        {"backtrace after string", with_backtrace(of_string("a"), "T"), "a\nBacktrace:\nT",
         "(a T)"},
        {"of_exn", of_exn(std::make_exception_ptr(parenlib::Failure("foo"))), "(Failure foo)",
         "(Failure foo)"},
        {"of_exn given backtrace",
         of_exn(std::make_exception_ptr(parenlib::Not_found()), {.backtrace = Given{"T"}}),
         "Not_found\nBacktrace:\nT", "(Not_found T)"},
        {"t_of_sexp", t_of_sexp(list({atom("x"), atom("y z")})), "(x\"y z\")", "(x\"y z\")"},
    };
    for (const form_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_string_hum(r.info), r.text);
        // Nested lists are spliced into the outer one here, so the grouping seen in the text's
        // doubled separators disappears. A list of one item renders as that item alone, and an
        // empty one as "()".
        EXPECT_EQ(mach(sexp_of_t(r.info)), r.sexp);
    }
}

// The exception is thrown when the info is forced, not here, so a caller gets an ordinary info
// whose message records the failure.
t failing_info() {
    return of_thunk([]() -> std::string { throw parenlib::Failure("boom"); });
}

// Rendering prepends a message's pieces to the pieces that come after it, so a list can see
// whether anything follows and decide on its last separator. Only the presence of a following
// piece counts: an empty string still brings the separator out.
TEST(Info, MessagePiecesGoInFrontOfWhatFollows) {
    struct row {
        const char* name;
        t info;
        std::vector<std::string> following;
        std::vector<std::string> pieces;
    };
    // In "nested lists followed", three lists lie around "a" and each has "x" somewhere after its
    // last item, so three separators are added. With nothing following, the same info gives just
    // "a".
    const row rows[] = {
        {"string", of_string("a"), {"x"}, {"a", "x"}},
        {"list", strings({"a", "b"}), {"x"}, {"a", "; ", "b", "; ", "x"}},
        {"list at the end", strings({"a", "b"}), {}, {"a", "; ", "b"}},
        {"empty piece follows", strings({"a"}), {""}, {"a", "; ", ""}},
        {"empty list", strings({}), {"x"}, {"x"}},
        {"empty list last", of_list({of_string("a"), strings({})}), {"x"}, {"a", "; ", "; ", "x"}},
        {"cut list",
         strings({"a", "b", "c"}, {.max_items = 1}),
         {},
         {"a", "; ", "and 2 more info"}},
        {"tag", tag(of_string("b"), "a"), {"x"}, {"a", ": ", "b", "x"}},
        {"cut list followed",
         strings({"a", "b", "c"}, {.max_items = 1}),
         {"x"},
         {"a", "; ", "and 2 more info", "; ", "x"}},
        {"nested lists at the end", of_list({of_list({strings({"a"})})}), {}, {"a"}},
        {"nested lists followed",
         of_list({of_list({strings({"a"})})}),
         {"x"},
         {"a", "; ", "; ", "; ", "x"}},
        {"list inside a tag, inside a list",
         of_list({tag(strings({"a", "b"}), "t"), of_string("c")}),
         {},
         {"t", ": ", "a", "; ", "b", "; ", "; ", "c"}},
        {"tag_arg",
         tag_arg(of_string("m"), "t", int64_t{13}, sexp_of_int),
         {"x"},
         {"t", ": ", "13", ": ", "m", "x"}},
        {"create", create("t", std::string("a b"), sexp_of_string), {}, {"t", ": ", "\"a b\""}},
        {"sexp", t_of_sexp(list({atom("p"), atom("q")})), {"x"}, {"(p q)", "x"}},
        {"could not construct",
         failing_info(),
         {"x"},
         {"could not construct info: ", "(Failure boom)", "x"}},
        {"backtrace",
         with_backtrace(strings({"a"}), "T"),
         {"x"},
         {"a", "; ", "\nBacktrace:\n", "T", "x"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const Message::message_ptr m = detail::to_message(r.info);
        EXPECT_EQ(Message::detail::to_strings_hum(*m, r.following), r.pieces);
        std::string joined;
        for (const std::string& piece : Message::detail::to_strings_hum(*m, {})) {
            joined += piece;
        }
        // The one-string rendering must equal the pieces joined with nothing between them, since
        // the separators are pieces themselves.
        EXPECT_EQ(Message::detail::to_string_hum(*m), joined);
    }
}

// The S-expression counterpart of the pieces test: a message adds any number of expressions in
// front of what follows. An empty list adds none, a list adds one per item, and a tag gathers
// everything under it into a single list.
TEST(Info, MessageSexpsGoInFrontOfWhatFollows) {
    const sexp x = atom("x");
    struct row {
        const char* name;
        t info;
        std::vector<sexp> sexps;  // in front of x
    };
    // The splice explains the shapes: a tag "t" over the list a, b becomes (t a b), not (t (a b)).
    // A backtrace first closes its message into one expression, so there the list keeps its own
    // parentheses.
    const row rows[] = {
        {"string", of_string("a"), {atom("a"), x}},
        {"list spliced", strings({"a", "b"}, {.max_items = 1}), {atom("a"), atom("b"), x}},
        {"empty list", strings({}), {x}},
        {"tag of list",
         tag(strings({"a", "b"}), "t"),
         {list({atom("t"), atom("a"), atom("b")}), x}},
        {"tag_arg",
         tag_arg(strings({}), "t", int64_t{1}, sexp_of_int),
         {list({atom("t"), atom("1")}), x}},
        {"create here",
         create("t", int64_t{1}, sexp_of_int, {.here = Source_code_position::t{"f", 2, 0, 0}}),
         {list({atom("t"), atom("1"),
                list({list({atom("file"), atom("f")}), list({atom("line"), atom("2")})})}),
          x}},
        {"backtrace",
         with_backtrace(strings({"a", "b"}), "T"),
         {list({list({atom("a"), atom("b")}), atom("T")}), x}},
        {"could not construct",
         failing_info(),
         {list({atom("Could_not_construct"), list({atom("Failure"), atom("boom")})}), x}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const Message::message_ptr m = detail::to_message(r.info);
        EXPECT_EQ(Message::detail::to_sexps_hum(*m, {x}), r.sexps);
        std::vector<sexp> alone = Message::detail::to_sexps_hum(*m, {});
        // A message standing alone must give exactly one expression. A single result is used as it
        // is, while none or several are wrapped in a list, so an empty list yields "()".
        EXPECT_EQ(Message::detail::to_sexp_hum(*m), alone.size() == 1 ? alone[0] : list(alone));
    }
}

// A failure replaces the whole message of the info whose part failed, tag and inner message
// included, because that message could not be built. Infos beside it in a list are unaffected.
TEST(Info, FailingPartsBecomeCouldNotConstruct) {
    int runs = 0;
    t thunk = of_thunk([&runs]() -> std::string {
        ++runs;
        throw parenlib::Failure("x");
    });
    auto failing_converter = [](int64_t) -> sexp { throw parenlib::Failure("x"); };
    const form_row rows[] = {
        {"thunk", thunk, "could not construct info: (Failure x)",
         "(Could_not_construct(Failure x))"},
        {"create loses its tag", create("tag", int64_t{1}, failing_converter),
         "could not construct info: (Failure x)", "(Could_not_construct(Failure x))"},
        {"tag_arg loses its inner message",
         tag_arg(of_string("inner"), "tag", int64_t{1}, failing_converter),
         "could not construct info: (Failure x)", "(Could_not_construct(Failure x))"},
        {"neighbours render normally", of_list({of_string("a"), thunk, of_string("b")}),
         "a; could not construct info: (Failure x); b", "(a(Could_not_construct(Failure x))b)"},
    };
    for (const form_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(to_string_hum(r.info), r.text);
        EXPECT_EQ(mach(sexp_of_t(r.info)), r.sexp);
    }
    // The thunk is read four times, as text and as S-expression in the first and in the last row,
    // yet it ran once: its failure is kept like a result.
    EXPECT_EQ(runs, 1);
}

TEST(Info, ConvertsAtFirstForcingOnly) {
    auto value = std::make_shared<int64_t>(1);
    int conversions = 0;
    // The converter reads through the shared pointer only when it runs, so the change to 2 made
    // after this call is still picked up.
    t info = create("v", value, [&conversions](const std::shared_ptr<int64_t>& v) {
        ++conversions;
        return sexp_of_int(*v);
    });
    *value = 2;
    EXPECT_EQ(conversions, 0);
    t copy = info;
    EXPECT_EQ(to_string_hum(copy), "v: 2");
    *value = 3;
    // The copy was read first and settled the text for both handles. Setting the value to 3 comes
    // too late, and no second conversion takes place.
    EXPECT_EQ(to_string_hum(info), "v: 2");
    EXPECT_EQ(conversions, 1);
}

TEST(Info, AForcedListOwnsItsItems) {
    // The builders' handles are gone: the list's, one per item even for an item given twice,
    // keep the messages alive, and so do outside copies once the list has been forced.
    t a = create("a", int64_t{1}, sexp_of_int);
    // The list is built from temporaries that end with the lambda, and `a` goes in twice, so the
    // second use must not depend on the first one's handle.
    t l = [&a] { return of_list({a, of_string("b"), a}); }();
    EXPECT_EQ(to_string_hum(l), "a: 1; b; a: 1");
    // Rebinding drops the outside handle on the first item. The list must go on showing "a: 1" in
    // both places, because it refers to the item's message and not to the variable.
    a = of_string("other");
    EXPECT_EQ(to_string_hum(l), "a: 1; b; a: 1");
    EXPECT_EQ(mach(sexp_of_t(l)), "((a 1)b(a 1))");
}

TEST(Info, OfLazyForcesTheStringOnce) {
    int runs = 0;
    t info = of_lazy(Plinth_lazy::lazy_from_fun([&runs] {
        ++runs;
        return std::string("late");
    }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(to_string_hum(info), "late");
    // The second form reads the string already computed for the text, so the count below stays at
    // one.
    EXPECT_EQ(mach(sexp_of_t(info)), "late");
    EXPECT_EQ(runs, 1);
}

TEST(Info, OfExnOfToExnIsTheSameInfo) {
    t info = of_string("x");
    t back = of_exn(to_exn(info));
    // The comparison is of cells, not of contents: an info that went through an exception comes
    // back as the very same one. Giving a backtrace needs a new message around it, hence a
    // different cell below.
    EXPECT_EQ(back.get_cell(), info.get_cell());
    t with_bt = of_exn(to_exn(info), {.backtrace = Given{"T"}});
    EXPECT_NE(with_bt.get_cell(), info.get_cell());
    EXPECT_EQ(to_string_hum(with_bt), "x\nBacktrace:\nT");
}

TEST(Info, OfExnRetriesAFailingRenderingOnEveryReading) {
    struct unrendered : parenlib::Exception {};
    int attempts = 0;
    // The exception type is local to this test, so the converter registered for it, which refers
    // to the local counter, answers for no other test's exceptions.
    parenlib::Conv::Exn_converter::add_auto<unrendered>([&attempts](const unrendered&) -> sexp {
        ++attempts;
        throw parenlib::Failure("render");
    });
    t info = of_exn(std::make_exception_ptr(unrendered()));
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(to_string_hum(info), "could not construct info: (Failure render)");
    EXPECT_EQ(to_string_hum(info), "could not construct info: (Failure render)");
    // One attempt per reading: unlike a failing thunk or converter, a failed rendering of an
    // exception is not kept by its own info. Making the info attempted nothing.
    EXPECT_EQ(attempts, 2);
}

TEST(Info, ExnRendersAsTheInfoItself) {
    t info = tag(of_string("b"), "a");
    Exn e(info);
    EXPECT_EQ(parenlib::Conv::sexp_of_exn(e), sexp_of_t(info));
    // The text given by `what()` is the S-expression form, "(a b)", and not the readable "a: b".
    EXPECT_STREQ(e.what(), "(a b)");
}

TEST(Info, SexpRoundTripIsStable) {
    sexp odd = list({list({atom("random"), atom("sexp"), atom("1")}), list({atom("b"), atom("2")}),
                     list({list({atom("c"), list({atom("1"), atom("2"), atom("3")})})})});
    const t infos[] = {
        of_string("hello"),
        create("tag", int64_t{13}, sexp_of_int, {.here = Source_code_position::t{"f", 1, 0, 0}}),
        tag_arg(of_string("hello"), "tag", int64_t{13}, sexp_of_int),
        strings({"a", "b"}, {.max_items = 1}),
        with_backtrace(strings({"a"}), "T"),
        t_of_sexp(odd),
    };
    for (const t& info : infos) {
        sexp once = sexp_of_t(info);
        SCOPED_TRACE(mach(once));
        // Reading an S-expression back does not restore the original structure, only an info that
        // prints as the same expression. The limit and the constructor names are not in the
        // expression, so equality is asked of the printed forms and not of the infos.
        EXPECT_EQ(sexp_of_t(t_of_sexp(once)), once);
    }
    EXPECT_EQ(sexp_of_t(t_of_sexp(odd)), odd);
}

// This form shows the constructors themselves, where the human one hides them. It keeps the list
// limit, written as an optional value (3), and all four fields of a source position, of which the
// human form shows just the file and line.
TEST(Info, StructuralFormOfMessages) {
    t nested =
        of_list({tag(of_string("s"), "t"), with_backtrace(of_string("m"), "b")}, {.max_items = 3});
    EXPECT_EQ(mach(Message::detail::sexp_of_t(*detail::to_message(nested))),
              "(Of_list(3)((Tag_t t(String s))(With_backtrace(String m)b)))");
    t tagged =
        create("x", int64_t{1}, sexp_of_int, {.here = Source_code_position::t{"f", 2, 3, 4}});
    EXPECT_EQ(mach(Message::detail::sexp_of_t(*detail::to_message(tagged))),
              "(Tag_sexp x 1(((pos_fname f)(pos_lnum 2)(pos_bol 3)(pos_cnum 4))))");
    EXPECT_EQ(mach(Message::detail::sexp_of_t(*detail::to_message(of_string("s")))), "(String s)");
}

TEST(Info, DeepNestingRendersWithoutRecursion) {
    t info = of_string("x");
    for (int i = 0; i < 100000; ++i) {
        // Each turn wraps a message that already exists, so the depth lies in the messages and not
        // in infos waiting to be forced. The chain tests further down cover the waiting kind.
        info = detail::of_message({Message::Tag_t{"t", detail::to_message(info)}});
    }
    // Every tag adds the three characters "t: " in front of the single "x", 300001 in all.
    EXPECT_EQ(to_string_hum(info).size(), 100000 * 3 + 1);
    EXPECT_TRUE(sexp_of_t(info).is_list());
}

// Each forced suspension holds its message, which holds the next one's cell: releasing the
// outermost must not recurse through them.
TEST(Info, DeepForcedSuspensionsReleaseWithoutRecursion) {
    t info = of_string("x");
    for (int i = 0; i < 100000; ++i) {
        info = tag(info, "t");
        // Forcing at every step means that only one new link is ever pending. This builds the
        // depth out of cells that are already computed, so the release at the end of the test is
        // what is under strain.
        detail::to_message(info);
    }
    EXPECT_EQ(to_string_hum(info).size(), 100000 * 3 + 1);
}

// Chains built by a loop, each link on the one before, none read while building unless
// `read_every` says so: reading one forces its links from the bottom up and dropping one
// releases them, both in constant stack (these used to overflow it when first read at 40,000
// links, and when dropped unread at 1,000,000). Each row reads one form: the forcing is the
// same for all, and the forms of deep messages are tested on their own.
enum class form { text, report, binary };

// One chain to build and one way to read it. The expected results are given per link, so a single
// row describes a chain of any depth without storing its text.
struct chain_row {
    const char* shape;
    int64_t depth;
    int64_t read_every;  // 0: never
    form read;
    t (*link)(const t& below);
    // The text is `text_prefix` once per link, "x", then `text_suffix` once per link; the
    // S-expression's machine form has `sexp_per_link` bytes per link beyond those of one link.
    std::string text_prefix;
    std::string text_suffix;
    // For a tag, one link is "(t x)", 5 bytes, and a further one gives "(t(t x))", 8 bytes, so
    // each adds 3. A list adds only 2, because "(y x)" is spliced to "(y y x)".
    int64_t sexp_one;
    int64_t sexp_per_link;
    // Too slow under a sanitizer for a test's time budget.
    bool optimised_only = false;
};

void PrintTo(const chain_row& r, std::ostream* os) {
    *os << r.shape << " " << r.depth << " read every " << r.read_every;
}

t tag_link(const t& below) {
    return tag(below, "t");
}
t tag_arg_link(const t& below) {
    return tag_arg(below, "t", int64_t{1}, sexp_of_int);
}
t list_link(const t& below) {
    return of_list({of_string("y"), below});
}
t backtrace_link(const t& below) {
    // Passing the info through an exception with a given backtrace puts a new message around it;
    // without the backtrace the same info would come back and the chain would not grow.
    return of_exn(to_exn(below), {.backtrace = Given{"T"}});
}

t chain(const chain_row& r) {
    t info = of_string("x");
    // Counting from 1 makes `read_every` a number of links: with 1000, forcing happens at links
    // 1000, 2000 and so on, and each time only the links added since then are still waiting.
    for (int64_t i = 1; i <= r.depth; ++i) {
        info = r.link(info);
        if (r.read_every != 0 && i % r.read_every == 0) {
            detail::to_message(info);
        }
    }
    return info;
}

std::string repeated(const std::string& s, int64_t n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

class InfoChain : public testing::TestWithParam<chain_row> {};

// Each case drops two chains, one after reading it and one that was never read, because pending
// and computed links are held differently and both have to be released without deep recursion.
TEST_P(InfoChain, ReadsAndDropsInConstantStack) {
    const chain_row& r = GetParam();
    if (r.optimised_only && plinth::test::sanitized) {
        GTEST_SKIP() << "too slow under the sanitizer";
    }
    const std::string text =
        repeated(r.text_prefix, r.depth) + "x" + repeated(r.text_suffix, r.depth);
    {
        t info = chain(r);
        switch (r.read) {
        case form::text:
            EXPECT_EQ(to_string_hum(info), text);
            break;
        case form::report: {
            // The uncaught-exception report renders it through the exception converters.
            const sexp report = parenlib::Conv::sexp_of_exn(std::make_exception_ptr(Exn(info)));
            EXPECT_EQ(static_cast<int64_t>(mach(report).size()),
                      r.sexp_one + r.sexp_per_link * (r.depth - 1));
            break;
        }
        case form::binary: {
            const bin_test::Bytes bytes = bin_test::dump<Bin_io>(info);
            EXPECT_EQ(bin_size_t(info), static_cast<int64_t>(bytes.size()));
            // The reloaded info must render the same text as the original, so both writing and
            // reading of deep chains are exercised here.
            EXPECT_EQ(to_string_hum(bin_test::load<Bin_io>(bytes)), text);
            break;
        }
        }
    }
    // Never read at all.
    chain_row unread = r;
    unread.read_every = 0;
    // The result is a temporary that dies at the end of this statement, still unforced at every
    // link.
    chain(unread);
}

// The depths of 10 check the expected formulas cheaply; the long ones strain the stack. With
// 100,000 links read every 999, the last forcing happens at link 99,900, so the final reading
// meets 100 pending links on top of computed ones.
const chain_row chain_rows[] = {
    {"tag", 10, 0, form::text, tag_link, "t: ", "", 5, 3},
    {"tag", 100'000, 0, form::text, tag_link, "t: ", "", 5, 3},
    {"tag", 1'000'000, 0, form::text, tag_link, "t: ", "", 5, 3, true},
    {"tag", 100'000, 0, form::report, tag_link, "t: ", "", 5, 3},
    {"tag", 100'000, 0, form::binary, tag_link, "t: ", "", 5, 3},
    {"tag", 100'000, 1000, form::text, tag_link, "t: ", "", 5, 3},
    {"tag_arg", 10, 0, form::report, tag_arg_link, "t: 1: ", "", 7, 5},
    {"tag_arg", 100'000, 999, form::binary, tag_arg_link, "t: 1: ", "", 7, 5},
    {"of_list", 10, 0, form::report, list_link, "y; ", "", 5, 2},
    {"of_list", 100'000, 0, form::text, list_link, "y; ", "", 5, 2},
    {"backtrace", 10, 0, form::report, backtrace_link, "", "\nBacktrace:\nT", 5, 3},
    {"backtrace", 100'000, 0, form::text, backtrace_link, "", "\nBacktrace:\nT", 5, 3},
};

// The names must be unique within the suite and may hold only letters, digits and underscores, so
// depth, form and `read_every` are all included: several "tag" rows differ in nothing else.
std::string chain_row_name(const testing::TestParamInfo<chain_row>& i) {
    // Indexed by the enumerator's value, so the order must stay that of `form`.
    const std::string forms[] = {"text", "report", "binary"};
    return std::string(i.param.shape) + "_" + std::to_string(i.param.depth) + "_" +
           forms[static_cast<int>(i.param.read)] + "_" + std::to_string(i.param.read_every);
}

INSTANTIATE_TEST_SUITE_P(Info, InfoChain, testing::ValuesIn(chain_rows), chain_row_name);

// A list whose items wait on infos of their own forces its items in list order, each once,
// and keeps what a failing one gave.
TEST(Info, ListItemsAreForcedOnceInOrder) {
    struct unrendered : parenlib::Exception {};
    std::string order;
    parenlib::Conv::Exn_converter::add_auto<unrendered>([&order](const unrendered&) -> sexp {
        order += "e";
        throw parenlib::Failure("render");
    });
    // The lambda takes its own copy of the name, since it runs long after this call has returned;
    // `order` is shared so that the calls leave one common trace.
    auto thunk = [&order](std::string name) {
        return of_thunk([&order, name] {
            order += name;
            return name;
        });
    };
    // The third item hides its thunk under two tags, so it has to be reached through infos still
    // waiting. Its "b" must nevertheless come before "c".
    t l = of_list({thunk("a"), of_exn(std::make_exception_ptr(unrendered())),
                   tag(tag(thunk("b"), "in"), "out"), thunk("c")});
    const std::string text = "a; could not construct info: (Failure render); out: in: b; c";
    EXPECT_EQ(to_string_hum(l), text);
    EXPECT_EQ(to_string_hum(l), text);
    // Two readings leave one letter per item, the failing exception's "e" included. Inside a list
    // its failure is kept with the list's message, whereas an exception info read on its own tries
    // again.
    EXPECT_EQ(order, "aebc");
}

// A computation that reads its own info, directly or through infos built on it, gets the
// reading of a value forced while it is computed; its own text is what it returns. Another
// thread's reading waits for it (ThreadsForcingAtOnceShareOneConversion).
struct row_rebind {
    const char* shape;
    t (*make)(t& self);
};

// Such a reading can neither wait for the value, which would block the thread on itself, nor start
// the computation again. It is answered with a failed message, and that answer becomes part of the
// computed text.
TEST(Info, AComputationReadingItsOwnInfoGetsCouldNotConstruct) {
    const std::string undefined = "could not construct info: Lazy.Undefined";
    struct row {
        const char* shape;
        // The info read by the computation, built on the one that computes.
        t (*around)(const t& self);
        std::string text;        // of the info that computes
        std::string read_again;  // of the info read, read afterwards
    };
    // For "tag", `self` is forced first and reads "t: " plus the failure, so its text is "a t:
    // could not construct info: Lazy.Undefined". In "exception" the failure appears as an
    // S-expression, because the info sits inside another exception that renders that way.
    const row rows[] = {
        {"itself", [](const t& self) { return self; }, "a " + undefined, "a " + undefined},
        {"tag", [](const t& self) { return tag(self, "t"); }, "a t: " + undefined,
         "t: " + undefined},
        {"tags",
         [](const t& self) { return tag(tag_arg(self, "u", int64_t{1}, sexp_of_int), "t"); },
         "a t: u: 1: " + undefined, "t: u: 1: " + undefined},
        {"list",
         [](const t& self) {
             return of_list({of_string("b"), self});
         },
         "a b; " + undefined, "b; " + undefined},
        {"exception",
         [](const t& self) {
             return of_exn(std::make_exception_ptr(plinth::Exn::Reraised("r", to_exn(self))));
         },
         "a (exn.Reraised r(Could_not_construct Lazy.Undefined))",
         "(exn.Reraised r(Could_not_construct Lazy.Undefined))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shape);
        t read = of_string("unset");
        // The lambda refers to the variable `read`, not to its present value, so it sees the info
        // assigned on the next line. Without that detour an info could not refer to itself.
        t self = of_thunk([&read] { return "a " + to_string_hum(read); });
        read = r.around(self);
        EXPECT_EQ(to_string_hum(self), r.text);
        EXPECT_EQ(to_string_hum(self), r.text);
        // The info that was read keeps the failure it met, although the one it is built on has a
        // good value by now: its message was settled during the computation.
        EXPECT_EQ(to_string_hum(read), r.read_again);
    }
}

// A computation that rebinds the info being read, dropping its only handle: the reading
// answers the computed message, and the info read afterwards is the new one.
TEST(Info, AComputationRebindingItsOwnInfoIsReadWhole) {
    // In the first row the cell being forced is the one whose handle goes away; in the second it
    // is the tag around it, so the computing info is released along with its owner. Both need the
    // reading to keep what it works on alive.
    const row_rebind rows[] = {
        {"thunk",
         [](t& self) {
             return of_thunk([&self] {
                 // The assignment releases the handle through which the running computation was
                 // reached, so whatever the lambda does afterwards depends on the reader's hold.
                 self = of_string("rebound");
                 return std::string(64, 'o');
             });
         }},
        {"tag of a thunk",
         [](t& self) {
             return tag(of_thunk([&self] {
                            self = of_string("rebound");
                            return std::string(64, 'o');
                        }),
                        "t");
         }},
    };
    for (const row_rebind& r : rows) {
        SCOPED_TRACE(r.shape);
        t self = of_string("unset");
        self = r.make(self);
        const std::string first = to_string_hum(self);
        // Only the computed text is looked for, so one check serves both rows, with or without the
        // "t: " in front.
        EXPECT_NE(first.find(std::string(64, 'o')), std::string::npos) << first;
        EXPECT_EQ(to_string_hum(self), "rebound");
    }
}

// The same, when the info read is first read from outside and reaches the computing one
// through a chain still to be forced.
TEST(Info, AComputationReachedThroughAChainReadsItsOwnInfo) {
    t outer = of_string("unset");
    t self = of_thunk([&outer] { return "a " + to_string_hum(outer); });
    outer = tag(tag(self, "u"), "t");
    // Reading `outer` forces `self`, which reads `outer` again while it is still being computed.
    // That inner reading fails at the outermost info, so the failure carries no "t: u: " of its
    // own, and the two tags appear just once, in front of the "a".
    EXPECT_EQ(to_string_hum(outer), "t: u: a could not construct info: Lazy.Undefined");
    EXPECT_EQ(to_string_hum(self), "a could not construct info: Lazy.Undefined");
}

// A thread's own destructors may render after the buffers it kept for rendering are gone.
TEST(InfoThreads, RendersFromADestructorAtThreadExit) {
    std::string seen;
    std::thread([&seen] {
        struct renders_at_exit {
            std::string* out;
            ~renders_at_exit() { *out = to_string_hum(strings({"a", "b"})); }
        };
        // Made before the kept buffers, so destroyed after them.
        thread_local renders_at_exit r{&seen};
        // This first rendering makes the thread's buffers after `r` was constructed. Thread-local
        // objects are destroyed in reverse order, so `r` renders when those are already gone.
        EXPECT_EQ(to_string_hum(of_string("warm")), "warm");
    }).join();
    // The join returns only after the thread's local objects have been destroyed, so the
    // destructor's text is in `seen` by now.
    EXPECT_EQ(seen, "a; b");
}

// Runs `f(i)` for each i below `n`, on threads of their own released together.
void at_once(std::size_t n, const std::function<void(std::size_t)>& f) {
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&go, &f, i] {
            // The threads spin until the flag is set, so that the calls overlap as much as
            // possible instead of each finishing before the next thread starts.
            while (!go) {
            }
            f(i);
        });
    }
    go = true;
    for (std::thread& th : threads) {
        // Joining before the return is what lets the threads refer to `go` and `f`, which live in
        // this call and its caller.
        th.join();
    }
}

TEST(InfoThreads, ThreadsForcingAtOnceShareOneConversion) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> conversions = 0;
        t info = create("v", int64_t{7}, [&conversions](int64_t v) {
            ++conversions;
            return parenlib::Sexp::atom(std::to_string(v));
        });
        std::vector<Message::message_ptr> seen(4);
        // Each thread writes its own element, so the vector needs no lock; `info` is the one
        // object they all contend for.
        at_once(seen.size(), [&](std::size_t i) { seen[i] = detail::to_message(info); });
        EXPECT_EQ(conversions, 1);
        for (const Message::message_ptr& m : seen) {
            // The pointers are compared, so the threads must have received the same message and
            // not merely equal ones.
            EXPECT_EQ(m, seen[0]);
        }
        EXPECT_EQ(to_string_hum(info), "v: 7");
    }
}

// Threads forcing one long unread chain at once each walk it, and meet cells the others are
// computing or have computed: every conversion still runs once.
TEST(InfoThreads, ThreadsForcingALongChainAtOnceConvertEachLinkOnce) {
    constexpr int64_t depth = 20'000;
    std::atomic<int64_t> conversions = 0;
    t info = of_string("x");
    for (int64_t i = 0; i < depth; ++i) {
        // The value is the last digit of `i`, so each link's text, such as "t: 7: ", has the same
        // six characters and the total length can be computed.
        info = tag_arg(info, "t", i % 10, [&conversions](int64_t v) {
            ++conversions;
            return sexp_of_int(v);
        });
    }
    std::vector<std::string> seen(4);
    at_once(seen.size(), [&](std::size_t i) { seen[i] = to_string_hum(info); });
    // Four threads walk 20,000 links each, but the conversions add up to 20,000 and not 80,000: a
    // link computed by one thread is taken over by the others.
    EXPECT_EQ(conversions, depth);
    EXPECT_EQ(seen[0].size(), static_cast<std::size_t>(depth * 6 + 1));
    for (const std::string& s : seen) {
        EXPECT_EQ(s, seen[0]);
    }
}

// Forcing an info forces the infos inside it under its own cell's lock, so the cells of one
// round, freed, come back as the cells of the next in other roles: each thread must see only
// its own infos' texts, and a checker of lock order only the order each round takes.
TEST(InfoThreads, NestedInfosForcedRoundAfterRoundOnSeveralThreads) {
    constexpr int rounds = 200;
    std::vector<std::string> last(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < last.size(); ++i) {
        threads.emplace_back([&last, i] {
            for (int round = 0; round < rounds; ++round) {
                // Thread and round are part of the text, so a text from another thread or an
                // earlier round would show in the result.
                const std::string n = std::to_string(i) + "." + std::to_string(round);
                t inner = create("v", int64_t{round}, sexp_of_int);
                t lazy = of_thunk([n] { return "lazy " + n; });
                t nested = tag(of_list({tag(inner, "in"), lazy, Error::of_string(n)}), "out");
                // The number of outer links runs through 0, 1, 2 and 3, so that successive rounds
                // nest to different depths and a given cell can be an outer one in one round and
                // an inner one in the next.
                for (int depth = 0; depth < round % 4; ++depth) {
                    nested = tag_arg(nested, "d", int64_t{depth}, sexp_of_int);
                }
                last[i] = to_string_hum(nested);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (size_t i = 0; i < last.size(); ++i) {
        const std::string n = std::to_string(i) + "." + std::to_string(rounds - 1);
        // The last round is 199, and 199 % 4 is 3, so three links were added, with 2 outermost.
        // Thread 0 therefore ends with "d: 2: d: 1: d: 0: out: in: v: 199; lazy 0.199; 0.199".
        EXPECT_EQ(last[i], "d: 2: d: 1: d: 0: out: in: v: " + std::to_string(rounds - 1) +
                               "; lazy " + n + "; " + n);
    }
}

}  // namespace
}  // namespace plinth::Info
