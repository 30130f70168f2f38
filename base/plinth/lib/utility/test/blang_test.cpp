/*
 * Checks boolean expression trees, whose leaves hold a string or an integer, by building them in
 * several ways and comparing the results as trees. Small helpers make leaves, print and parse
 * text, and reduce the library's three-way comparison to a yes or no. Tables of hand-written cases
 * pin down simplification, parsing, ordering and short-circuit evaluation, and random trees are
 * then held against a plain recursive evaluator. Constructors fold constants away while the binary
 * reader does not, so the tests load bytes when they need a tree outside the normal form. The last
 * two tests cover million-level trees and callbacks that rebind the caller's variable. The tests
 * share no mutable state and can run in any order.
 */
#include "base/plinth/lib/utility/blang.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/walk_hold_support.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace Blang = plinth::Blang;
using Blang::kind;
using Sexp = parenlib::Sexp::t;
using sb = Blang::t<std::string>;
using ib = Blang::t<int64_t>;
// The inner module holds the type.
static_assert(std::is_same_v<Blang::T::t<std::string>, sb>);

// Reduces the result to exactly -1, 0 or 1. `std::string::compare` promises only a sign, while the
// ordering test compares the outcome with these three numbers by equality.
int compare_strings(const std::string& a, const std::string& b) {
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}
// Compares instead of subtracting, because a difference of two distant 64-bit values could
// overflow.
int compare_ints(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}
// Equality here is structural, not logical: `(a and b) and c` differs from `a and (b and c)`,
// though both evaluate alike. It yields a bare bool, so a failing check shows no tree unless the
// caller streams `text_of`.
bool same_tree(const sb& a, const sb& b) {
    return Blang::compare(compare_strings, a, b) == 0;
}
bool same_tree(const ib& a, const ib& b) {
    return Blang::compare(compare_ints, a, b) == 0;
}
sb leaf(const char* v) {
    return Blang::base(std::string(v));
}
ib leaf(int64_t v) {
    return Blang::base(v);
}
// The text flattens chains of one connective, so trees with different nesting can print the same.
// Use it for messages and for checks of the text itself, and `same_tree` to decide equality.
std::string text_of(const sb& x) {
    return parenlib::Sexp::to_string_hum(Blang::sexp_of_t(parenlib::Conv::sexp_of_string, x));
}
// Parsing simplifies as it builds, so the result may be smaller than the text: `(and x)` gives the
// leaf `x`. Malformed input throws `Of_sexp_error`.
sb read_text(const std::string& text) {
    return Blang::t_of_sexp(parenlib::Conv::string_of_sexp, parenlib::Sexp::of_string(text));
}
std::string text_of(const ib& x) {
    return parenlib::Sexp::to_string_hum(Blang::sexp_of_t(parenlib::Conv::sexp_of_int, x));
}

using string_bin = Blang::Bin_io<wirepack::Bin<std::string>>;

// The wanted side of many rows is built by a different constructor, so the table also states
// equivalences. For instance `if a b true` must equal `(not a) or b`: with a false both are true,
// with a true both are b.
TEST(Blang, constructors_simplify_constants_away) {
    const sb t = Blang::true_<std::string>(), f = Blang::false_<std::string>();
    const sb a = leaf("a"), b = leaf("b"), c = leaf("c");
    const sb na = Blang::not_(a);
    struct row {
        const char* name;
        sb got;
        sb want;
    };
    // These expressions are built while the table is initialised, so a constructor that throws
    // fails the test before a row name has been traced.
    const std::vector<row> rows = {
        {"not true", Blang::not_(t), f},
        {"not false", Blang::not_(f), t},
        {"andalso true b", Blang::T::detail::andalso(t, b), b},
        {"andalso a true", Blang::T::detail::andalso(a, t), a},
        {"andalso false b", Blang::T::detail::andalso(f, b), f},
        {"andalso a false", Blang::T::detail::andalso(a, f), f},
        {"orelse false b", Blang::T::detail::orelse(f, b), b},
        {"orelse a false", Blang::T::detail::orelse(a, f), a},
        {"orelse true b", Blang::T::detail::orelse(t, b), t},
        {"orelse a true", Blang::T::detail::orelse(a, t), t},
        {"if true", Blang::if_(t, b, c), b},
        {"if false", Blang::if_(f, b, c), c},
        {"if a true c", Blang::if_(a, t, c), Blang::T::detail::orelse(a, c)},
        {"if a b false", Blang::if_(a, b, f), Blang::T::detail::andalso(a, b)},
        {"if a b true", Blang::if_(a, b, t), Blang::if_(na, t, b)},
        {"if a b true / orelse", Blang::if_(a, b, t), Blang::T::detail::orelse(na, b)},
        {"if a false c", Blang::if_(a, f, c), Blang::if_(na, c, f)},
        {"if a false c / andalso", Blang::if_(a, f, c), Blang::T::detail::andalso(na, c)},
        {"if a true true", Blang::if_(a, t, t), t},
        {"if a true false", Blang::if_(a, t, f), a},
        {"if a false true", Blang::if_(a, f, t), na},
        {"if a false false", Blang::if_(a, f, f), f},
        {"and_ abc", Blang::and_<std::string>({a, b, c}),
         Blang::T::detail::andalso(Blang::T::detail::andalso(a, b), c)},
        {"or_ abc", Blang::or_<std::string>({a, b, c}),
         Blang::T::detail::orelse(Blang::T::detail::orelse(a, b), c)},
        {"and_ []", Blang::and_<std::string>({}), t},
        {"or_ []", Blang::or_<std::string>({}), f},
        {"and_ [a]", Blang::and_<std::string>({a}), a},
        {"or_ [a]", Blang::or_<std::string>({a}), a},
        {"and_ [true]", Blang::and_<std::string>({t}), t},
        {"or_ [true]", Blang::or_<std::string>({t}), t},
        {"and_ [false]", Blang::and_<std::string>({f}), f},
        {"or_ [false]", Blang::or_<std::string>({f}), f},
        {"and_ a true b", Blang::and_<std::string>({a, t, b}), Blang::T::detail::andalso(a, b)},
        {"or_ a true b", Blang::or_<std::string>({a, t, b}), t},
        {"and_ a false b", Blang::and_<std::string>({a, f, b}), f},
        {"or_ a false b", Blang::or_<std::string>({a, f, b}), Blang::T::detail::orelse(a, b)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(same_tree(r.got, r.want)) << text_of(r.got);
        // Matching the wanted tree is not enough, since that tree comes from the same constructors
        // and could carry the same stray constant. The invariant check catches that case.
        EXPECT_NO_THROW(Blang::invariant(r.got));
    }
    // A negation is never removed, and nesting stays as built.
    const sb nna = Blang::not_(na);
    EXPECT_EQ(nna.kind(), kind::Not);
    EXPECT_EQ(nna.operand().kind(), kind::Not);
    const sb right = Blang::T::detail::andalso(a, Blang::T::detail::andalso(b, c));
    // `and_` folds from the left, giving `(a and b) and c`, so the left child of its root is a
    // conjunction while the left child of `right` is the leaf a.
    EXPECT_FALSE(same_tree(right, Blang::and_<std::string>({a, b, c})));
    EXPECT_EQ(right.right().kind(), kind::And);
    EXPECT_EQ(Blang::constant_value(a), std::nullopt);
    EXPECT_EQ(Blang::constant_value(t), true);
    EXPECT_EQ(Blang::constant_value(f), false);
}

TEST(Blang, gathering_and_values) {
    const auto and2 = [](const ib& a, const ib& b) { return Blang::T::detail::andalso(a, b); };
    const auto or2 = [](const ib& a, const ib& b) { return Blang::T::detail::orelse(a, b); };
    // Turns each gathered operand into text, so an operand left whole, such as `(or 4 5)`, shows
    // as one entry and not as two leaves.
    const auto leaves = [](const std::vector<ib>& xs) {
        std::vector<std::string> r;
        for (const ib& x : xs) {
            r.push_back(text_of(x));
        }
        return r;
    };
    using texts = std::vector<std::string>;
    // Nested conjunctions on both the left and the right are opened up, but the disjunction of 4
    // and 5 is a boundary and stays one operand. Six operands come out of seven leaves.
    const ib conj = and2(and2(and2(leaf(1), leaf(2)), leaf(3)),
                         and2(or2(leaf(4), leaf(5)), and2(leaf(6), leaf(7))));
    EXPECT_EQ(leaves(Blang::gather_conjuncts(conj)), (texts{"1", "2", "3", "(or 4 5)", "6", "7"}));
    const ib disj = or2(or2(or2(leaf(1), leaf(2)), leaf(3)),
                        or2(and2(leaf(4), leaf(5)), or2(leaf(6), leaf(7))));
    EXPECT_EQ(leaves(Blang::gather_disjuncts(disj)), (texts{"1", "2", "3", "(and 4 5)", "6", "7"}));
    EXPECT_EQ(leaves(Blang::gather_conjuncts(leaf(1))), (texts{"1"}));
    // An empty conjunction is `true`, and gathering conjuncts from `true` gives no operands.
    // `false` is not neutral for a conjunction, so it comes back as a single operand. The disjunct
    // checks below mirror this with the constants swapped.
    EXPECT_EQ(leaves(Blang::gather_conjuncts(Blang::and_<int64_t>({}))), texts{});
    EXPECT_EQ(leaves(Blang::gather_conjuncts(Blang::and_<int64_t>({leaf(1), leaf(2), leaf(3)}))),
              (texts{"1", "2", "3"}));
    EXPECT_EQ(leaves(Blang::gather_conjuncts(Blang::false_<int64_t>())), (texts{"false"}));
    EXPECT_EQ(leaves(Blang::gather_disjuncts(Blang::true_<int64_t>())), (texts{"true"}));
    EXPECT_EQ(leaves(Blang::gather_disjuncts(Blang::false_<int64_t>())), texts{});
    // The `true` operand is folded away by `and_`, which leaves exactly the leaves 1 to 7. They
    // are listed left to right, with an `if` giving its condition, then branch and else branch in
    // that order.
    const ib mixed =
        Blang::and_<int64_t>({or2(leaf(1), leaf(2)), leaf(3), Blang::true_<int64_t>(),
                              Blang::if_(leaf(4), leaf(5), leaf(6)), Blang::not_(leaf(7))});
    EXPECT_EQ(Blang::values(mixed), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Blang::to_list(mixed), Blang::values(mixed));
    EXPECT_EQ(Blang::length(mixed), 7);
    EXPECT_EQ(Blang::length(Blang::true_<int64_t>()), 0);
    EXPECT_TRUE(Blang::is_empty(Blang::true_<int64_t>()));
    EXPECT_FALSE(Blang::is_empty(mixed));
    EXPECT_TRUE(Blang::mem(mixed, int64_t{5}));
    EXPECT_EQ(Blang::find(mixed, [](int64_t v) { return v > 4; }), 5);
    // The searches stop at the first decisive value.
    int seen = 0;
    // Leaf 1 fails the test and leaf 2 passes, so the callback must have run twice and the other
    // five leaves are not visited.
    EXPECT_TRUE(Blang::exists(mixed, [&seen](int64_t v) {
        ++seen;
        return v == 2;
    }));
    EXPECT_EQ(seen, 2);
}

TEST(Blang, sexp_reader) {
    struct row {
        const char* in;
        const char* out;  // the expression read, written back; or the failure
    };
    // One column serves both outcomes: rows that parse give the text written back, and rows that
    // fail give the error message. Keywords match in several letter cases but are written in lower
    // case, in messages as well, as the `NOT` row shows.
    const std::vector<row> rows = {
        {"(AND a b)", "(and a b)"},
        {"(And a b)", "(and a b)"},
        {"TRUE", "true"},
        {"True", "true"},
        {"(and)", "true"},
        {"(or)", "false"},
        {"(and x)", "x"},
        {"(or x true)", "true"},
        {"(and x false y)", "false"},
        {"(not true)", "false"},
        {"(not (not x))", "(not (not x))"},
        {"(if true x y)", "x"},
        {"(if foo (not (or bara barb)) (not (and baza bazb)))",
         "(if foo (not (or bara barb)) (not (and baza bazb)))"},
        {"(not)", "not expects one argument, 0 found"},
        {"(not a b)", "not expects one argument, 2 found"},
        {"(NOT a b)", "not expects one argument, 2 found"},
        {"(if a b)", "if expects three arguments, 2 found"},
        {"(if a b c d)", "if expects three arguments, 4 found"},
        // A base failure passes through: a string reader rejects a list.
        {"()", "string_of_sexp: atom needed"},
        {"(and a (x y))", "string_of_sexp: atom needed"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        std::string got;
        // Only `Of_sexp_error` counts as an expected failure; another exception escapes and fails
        // the test. The text is read a second time in the handler because the message helper takes
        // a callable that throws.
        try {
            got = text_of(read_text(r.in));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            got = plinth::test::of_sexp_message([&] { read_text(r.in); });
        }
        EXPECT_EQ(got, r.out);
    }
    // The failure carries the whole list as read.
    try {
        read_text("(NOT a b)");
        // Reached only if the read above did not throw; without it a reader that accepts the input
        // would pass unnoticed.
        ADD_FAILURE();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_EQ(parenlib::Sexp::to_string(e.sexp()), "(NOT a b)");
    }
    // Atoms and lists that are no constant or connective go whole to the base reader.
    const auto as_base = [](const char* text) {
        // The base reader here returns its input unchanged, so a leaf holds the very S-expression
        // handed to it. Printing that leaf shows whether the whole form arrived, and an input
        // taken for a constant or connective yields `not a leaf` instead.
        const auto x =
            Blang::t_of_sexp([](const Sexp& s) { return s; }, parenlib::Sexp::of_string(text));
        return x.kind() == kind::Base ? parenlib::Sexp::to_string_hum(x.value()) : "not a leaf";
    };
    for (const char* text : {"and", "or", "not", "if", "()", "(true)", "((and a b) c)", "(x y)"}) {
        EXPECT_EQ(as_base(text), text);
    }
    // A right-nested conjunction is written flat and read back nested to the left.
    const sb right =
        Blang::T::detail::andalso(leaf("a"), Blang::T::detail::andalso(leaf("b"), leaf("c")));
    EXPECT_EQ(text_of(right), "(and a b c)");
    EXPECT_TRUE(same_tree(
        read_text("(and a b c)"),
        Blang::T::detail::andalso(Blang::T::detail::andalso(leaf("a"), leaf("b")), leaf("c"))));
}

TEST(Blang, binary_form_golden) {
    const sb example =
        Blang::if_(leaf("foo"), Blang::not_(Blang::or_<std::string>({leaf("bara"), leaf("barb")})),
                   Blang::not_(Blang::and_<std::string>({leaf("baza"), leaf("bazb")})));
    // The bytes are written out by hand so that the encoding itself is fixed. A round trip alone
    // would still pass if writer and reader changed together, yet data stored earlier would no
    // longer load.
    const bin_test::Bytes bytes = {0x05, 0x06, 0x03, 0x66, 0x6f, 0x6f, 0x04, 0x03, 0x06,
                                   0x04, 0x62, 0x61, 0x72, 0x61, 0x06, 0x04, 0x62, 0x61,
                                   0x72, 0x62, 0x04, 0x02, 0x06, 0x04, 0x62, 0x61, 0x7a,
                                   0x61, 0x06, 0x04, 0x62, 0x61, 0x7a, 0x62};
    EXPECT_EQ(bin_test::dump<string_bin>(example), bytes);
    // The size function must agree with the number of bytes the writer produced, so a change to
    // one needs the matching change to the other.
    EXPECT_EQ(string_bin::bin_size_t(example), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(same_tree(bin_test::load<string_bin>(bytes), example));
    EXPECT_EQ(bin_test::dump<string_bin>(Blang::true_<std::string>()), bin_test::Bytes{0x00});
    EXPECT_EQ(bin_test::dump<string_bin>(Blang::false_<std::string>()), bin_test::Bytes{0x01});
    EXPECT_EQ(bin_test::load<string_bin>({0x01}).kind(), kind::False);

    // The reader builds what it reads, outside the normal form if so.
    const sb odd = bin_test::load<string_bin>({0x02, 0x00, 0x06, 0x01, 0x78});
    EXPECT_EQ(odd.left().kind(), kind::True);
    // The `true` operand does not appear in the text, and reading `(and x)` gives the plain leaf
    // `x`. The text form therefore cannot carry this tree, while the binary form can.
    EXPECT_EQ(text_of(odd), "(and x)");
    EXPECT_THROW(Blang::invariant(odd), parenlib::Assert_failure);
    // `bind` and `specialize` rebuild it in normal form; `eval` and `fold` take it as it is.
    EXPECT_EQ(
        Blang::specialize(odd, [](const std::string&) { return Blang::known{Blang::Unknown{}}; })
            .kind(),
        kind::Base);
    EXPECT_TRUE(Blang::eval(odd, [](const std::string& v) { return v == "x"; }));
    // Length counts leaves, so the constant operand adds nothing.
    EXPECT_EQ(Blang::length(odd), 1);

    const auto failure = [](const bin_test::Bytes& in) {
        return bin_test::read_failure<string_bin>(in);
    };
    // The reported position lies just after the tag that was refused: one byte in gives 1, and a
    // bad third byte gives 3. Input that merely stops short is reported as a different kind of
    // failure.
    EXPECT_EQ(failure({0x07}), "Sum_tag / blang.T.t at 1");
    EXPECT_EQ(failure({0x04, 0x04, 0x09}), "Sum_tag / blang.T.t at 3");
    EXPECT_EQ(failure({0x02, 0x06}), "other");
}

// `invariant` lets the root alone be a constant; the deep check refuses one anywhere.
TEST(Blang, subterms_and_constant_checks) {
    const sb t = Blang::true_<std::string>();
    const sb p = leaf("p"), q = leaf("q"), r = leaf("r");
    // This tree must come from bytes, because the constructors would reduce it: `not false`
    // becomes `true`, and its negation becomes `false`, leaving no constant below the root.
    const sb odd = bin_test::load<string_bin>({0x04, 0x04, 0x01});  // not (not false)
    struct row {
        const char* name;
        sb x;
        std::vector<sb> subterms;
        bool deep_ok;
        bool invariant_ok;
    };
    const std::vector<row> rows = {
        {"true", t, {}, false, true},
        {"leaf", p, {}, true, true},
        {"and", Blang::and_<std::string>({p, q}), {p, q}, true, true},
        {"not", Blang::not_(p), {p}, true, true},
        {"if", Blang::if_(p, q, r), {p, q, r}, true, true},
        {"constant two levels down", odd, {odd.operand()}, false, false},
    };
    for (const row& w : rows) {
        const std::vector<sb> got = Blang::detail::subterms(w.x);
        // Stops the test on a size mismatch, since the loop below indexes the expected list with
        // positions taken from the actual one.
        ASSERT_EQ(got.size(), w.subterms.size()) << w.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Asks for the same node and not just an equal tree: building an expression, and
            // copying it into the table, must keep its operands shared.
            EXPECT_TRUE(got[i].same_node(w.subterms[i])) << w.name << " " << i;
        }
        if (w.deep_ok) {
            EXPECT_NO_THROW(Blang::detail::contains_no_constants(w.x)) << w.name;
        } else {
            EXPECT_THROW(Blang::detail::contains_no_constants(w.x), parenlib::Assert_failure)
                << w.name;
        }
        if (w.invariant_ok) {
            EXPECT_NO_THROW(Blang::invariant(w.x)) << w.name;
        } else {
            // The refused row has its constant two levels below the root, so a check that looked
            // only at the direct operands would miss it.
            EXPECT_THROW(Blang::invariant(w.x), parenlib::Assert_failure) << w.name;
        }
    }
}

TEST(Blang, compare_orders_kinds_then_fields) {
    // The list is strictly ascending. Kinds decide first, with constants lowest and leaves
    // highest; within one kind the fields are compared from the left, so `a and c` comes before `b
    // and a`.
    const std::vector<sb> ascending = {
        Blang::true_<std::string>(),
        Blang::false_<std::string>(),
        Blang::T::detail::andalso(leaf("a"), leaf("b")),
        Blang::T::detail::andalso(leaf("a"), leaf("c")),
        Blang::T::detail::andalso(leaf("b"), leaf("a")),
        Blang::T::detail::orelse(leaf("a"), leaf("b")),
        Blang::not_(leaf("a")),
        Blang::if_(leaf("a"), leaf("b"), leaf("c")),
        leaf("a"),
        leaf("b"),
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            // The loops cover all 100 ordered pairs of the ten entries, so each pair is tried both
            // ways round and each entry is compared with itself.
            const int want = i < j ? -1 : i == j ? 0 : 1;
            EXPECT_EQ(Blang::compare(compare_strings, ascending[i], ascending[j]), want)
                << text_of(ascending[i]) << " vs " << text_of(ascending[j]);
        }
    }
    // The same node is equal without a call of the base comparison.
    const sb x = Blang::T::detail::andalso(leaf("a"), leaf("b"));
    // The comparison throws if it is ever called, so the result 0 can only come from noticing that
    // both arguments are one node.
    EXPECT_EQ(Blang::compare([](const std::string&, const std::string&) -> int { throw 1; }, x, x),
              0);
}

TEST(Blang, eval_bind_specialize_cases) {
    const sb p = leaf("p"), q = leaf("q"), r = leaf("r");
    std::vector<std::string> calls;
    // Makes an evaluator that gives p the chosen value and answers true for the rest, logging each
    // leaf it is asked about. The log is shared by reference, so it has to be cleared before each
    // use.
    const auto truth = [&calls](bool p_value) {
        return [&calls, p_value](const std::string& v) {
            calls.push_back(v);
            return v == "p" ? p_value : true;
        };
    };
    struct row {
        const char* name;
        sb x;
        bool p;
        bool want;
        std::vector<std::string> calls;
    };
    // The last column proves the short circuit: when p is false, `p and q` asks only about p, and
    // an `if` asks about its condition and the one branch taken.
    const std::vector<row> rows = {
        {"true", Blang::true_<std::string>(), true, true, {}},
        {"and p false", Blang::T::detail::andalso(p, q), false, false, {"p"}},
        {"and p true", Blang::T::detail::andalso(p, q), true, true, {"p", "q"}},
        {"or p true", Blang::T::detail::orelse(p, q), true, true, {"p"}},
        {"or p false", Blang::T::detail::orelse(p, q), false, true, {"p", "q"}},
        {"if p", Blang::if_(p, q, r), true, true, {"p", "q"}},
        {"if not p", Blang::if_(p, q, r), false, true, {"p", "r"}},
        {"not", Blang::not_(p), true, false, {"p"}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        calls.clear();
        EXPECT_EQ(Blang::eval(c.x, truth(c.p)), c.want);
        EXPECT_EQ(calls, c.calls);
    }
    // bind calls f for every leaf, even the discarded ones.
    calls.clear();
    const sb bound = Blang::bind(Blang::T::detail::andalso(p, q), [&](const std::string& v) {
        calls.push_back(v);
        return v == "p" ? Blang::false_<std::string>() : r;
    });
    // p becomes `false`, which decides the conjunction by itself, yet the log still has q, as its
    // replacement is computed before the tree is rebuilt.
    EXPECT_EQ(bound.kind(), kind::False);
    EXPECT_EQ(calls, (std::vector<std::string>{"p", "q"}));
    const sb mixed = Blang::if_(Blang::T::detail::orelse(p, q), Blang::not_(r), q);
    // Replacing each leaf with itself must give back the same tree, as must mapping with the
    // identity. This works because the tree is already in normal form, so rebuilding finds nothing
    // to fold.
    EXPECT_TRUE(
        same_tree(Blang::bind(mixed, [](const std::string& v) { return Blang::base(v); }), mixed));
    EXPECT_TRUE(same_tree(Blang::map(mixed, [](const std::string& v) { return v; }), mixed));

    using Blang::known;
    const auto answers = [](known pv, known qv, known rv) {
        // Captures the three answers by value, because the parameters are gone by the time the
        // returned function is called.
        return [=](const std::string& v) { return v == "p" ? pv : v == "q" ? qv : rv; };
    };
    const known u = Blang::Unknown{}, yes = Blang::Known{true}, no = Blang::Known{false};
    const sb cond = Blang::if_(p, q, r);
    EXPECT_TRUE(same_tree(Blang::specialize(cond, answers(yes, u, u)), q));
    // With q true and r false, `if p q r` becomes `if p true false`, which folds to p itself.
    EXPECT_TRUE(same_tree(Blang::specialize(cond, answers(u, yes, no)), p));
    // With only q known, and false, the expression becomes `if p false r`. That is true just when
    // p is false and r is true, hence the negated p.
    EXPECT_TRUE(same_tree(Blang::specialize(cond, answers(u, no, u)),
                          Blang::T::detail::andalso(Blang::not_(p), r)));
    EXPECT_EQ(Blang::specialize(Blang::T::detail::andalso(p, q), answers(no, u, u)).kind(),
              kind::False);
    EXPECT_TRUE(
        same_tree(Blang::specialize(Blang::T::detail::andalso(p, q), answers(yes, u, u)), q));

    // join substitutes the inner expressions.
    const Blang::t<sb> nested =
        Blang::T::detail::andalso(Blang::base(Blang::T::detail::orelse(p, q)), Blang::base(r));
    EXPECT_EQ(text_of(Blang::join(nested)), "(and (or p q) r)");
}

// A random tree over the leaves 0..7, built through the constructors or as raw nodes.
ib random_tree(std::mt19937_64& rng, int depth) {
    // At depth zero only the first three cases remain, a leaf or a constant, so the recursion
    // ends. Above that a leaf has two chances in seven and each other form one. Constants fold on
    // the way up, so a tree is often shallower than the depth allows and may be a lone constant.
    const int k = static_cast<int>(rng() % (depth <= 0 ? 3 : 7));
    switch (k) {
    case 0:
    case 1:
        return leaf(static_cast<int64_t>(rng() % 8));
    case 2:
        return Blang::constant<int64_t>(rng() % 2 == 0);
    case 3:
        return Blang::T::detail::andalso(random_tree(rng, depth - 1), random_tree(rng, depth - 1));
    case 4:
        return Blang::T::detail::orelse(random_tree(rng, depth - 1), random_tree(rng, depth - 1));
    case 5:
        return Blang::not_(random_tree(rng, depth - 1));
    default: {
        // Drawing these two into variables first fixes the order of the three draws; as arguments
        // of one call their order would be left open by the language.
        ib a = random_tree(rng, depth - 1);
        ib b = random_tree(rng, depth - 1);
        return Blang::if_(a, b, random_tree(rng, depth - 1));
    }
    }
}

// `x` with every chain of conjunctions (disjunctions) nested to the left; trees are shallow here.
ib left_nested(const ib& x) {
    // Gives the shape that survives the text form, which writes chains flat and reads them nested
    // to the left. For example `1 and (2 and 3)` gathers to 1, 2, 3 and is rebuilt as `(1 and 2)
    // and 3`.
    switch (x.kind()) {
    case kind::And:
    case kind::Or: {
        const bool conj = x.kind() == kind::And;
        std::vector<ib> ops;
        for (const ib& o : conj ? Blang::gather_conjuncts(x) : Blang::gather_disjuncts(x)) {
            // Gathering opens only chains of the current connective, so an operand may still
            // contain chains of its own that need the same treatment.
            ops.push_back(left_nested(o));
        }
        // The list is not empty here: in a normal-form tree a conjunction or disjunction has no
        // constant operands, so gathering finds at least two entries. A tree loaded with constants
        // inside would break that precondition.
        ib acc = ops[0];
        for (std::size_t i = 1; i < ops.size(); ++i) {
            acc = conj ? Blang::T::detail::andalso(acc, ops[i])
                       : Blang::T::detail::orelse(acc, ops[i]);
        }
        return acc;
    }
    case kind::Not:
        return Blang::not_(left_nested(x.operand()));
    case kind::If:
        return Blang::if_(left_nested(x.cond()), left_nested(x.then_()), left_nested(x.else_()));
    default:
        return x;
    }
}

// The short-circuit evaluation written plainly, recording the leaves it asks about.
bool reference_eval(const ib& x, const std::vector<bool>& h, std::vector<int64_t>& asked) {
    switch (x.kind()) {
    case kind::True:
        return true;
    case kind::False:
        return false;
    case kind::And:
        // The built-in `&&` and `||` evaluate the left side first and skip the right once the
        // answer is settled. That gives the order in which `asked` must fill, so the operands
        // cannot be swapped.
        return reference_eval(x.left(), h, asked) && reference_eval(x.right(), h, asked);
    case kind::Or:
        return reference_eval(x.left(), h, asked) || reference_eval(x.right(), h, asked);
    case kind::Not:
        return !reference_eval(x.operand(), h, asked);
    case kind::If:
        return reference_eval(x.cond(), h, asked) ? reference_eval(x.then_(), h, asked)
                                                  : reference_eval(x.else_(), h, asked);
    case kind::Base:
        asked.push_back(x.value());
        // The leaf value is used as an index, so it must lie within `h`. The random trees meet
        // this with leaves 0 to 7 and eight entries.
        return h[static_cast<std::size_t>(x.value())];
    }
    return false;
}

TEST(Blang, laws_over_random_trees) {
    // The seed is fixed so that a failing round can be reproduced.
    std::mt19937_64 rng(48);
    using bin = Blang::Bin_io<wirepack::Bin<int64_t>>;
    for (int round = 0; round < 2000; ++round) {
        const ib x = random_tree(rng, 5);
        ASSERT_NO_THROW(Blang::invariant(x));
        // A partial assignment g, and a total h that agrees with it.
        std::vector<int> g(8);  // 0 false, 1 true, 2 unknown
        std::vector<bool> h(8);
        for (int i = 0; i < 8; ++i) {
            g[i] = static_cast<int>(rng() % 3);
            // A leaf known in `g` keeps its value in `h`, and an unknown one gets a random value.
            // `h` is thus one possible completion of `g`, which is what makes the two evaluations
            // below comparable.
            h[i] = g[i] == 2 ? rng() % 2 == 0 : g[i] == 1;
        }
        const auto answer = [&g](int64_t v) {
            return g[v] == 2 ? Blang::known{Blang::Unknown{}}
                             : Blang::known{Blang::Known{g[v] == 1}};
        };
        const ib s = Blang::specialize(x, answer);
        ASSERT_NO_THROW(Blang::invariant(s));
        std::vector<int64_t> reached;
        const auto eval_h = [&](int64_t v) {
            reached.push_back(v);
            // Indexing a `std::vector<bool>` yields a proxy object, and without the cast the
            // lambda would return that proxy instead of a bool.
            return static_cast<bool>(h[v]);
        };
        // Specializing may drop or fold parts of the tree, but under a completion of the partial
        // assignment the value must stay the same.
        EXPECT_EQ(Blang::eval(s, eval_h), Blang::eval(x, eval_h)) << text_of(x);
        for (int64_t v : Blang::values(s)) {
            // A known leaf must have been replaced, so the leaves that remain are ones the
            // assignment leaves open.
            EXPECT_EQ(g[v], 2);
        }
        EXPECT_TRUE(same_tree(
            Blang::specialize(x, [](int64_t) { return Blang::known{Blang::Unknown{}}; }), x));
        const ib all_known =
            Blang::specialize(x, [&h](int64_t v) { return Blang::known{Blang::Known{h[v]}}; });
        // With each leaf known the tree must collapse to a constant. An empty optional compares
        // unequal to either bool, so a tree that fails to collapse is caught too.
        EXPECT_EQ(Blang::constant_value(all_known), Blang::eval(x, eval_h));
        // eval asks about exactly the leaves the short-circuit order reaches, in that order.
        reached.clear();
        std::vector<int64_t> asked;
        EXPECT_EQ(Blang::eval(x, eval_h), reference_eval(x, h, asked));
        EXPECT_EQ(reached, asked) << text_of(x);
        const ib read_back = Blang::t_of_sexp(parenlib::Conv::int_of_sexp,
                                              Blang::sexp_of_t(parenlib::Conv::sexp_of_int, x));
        EXPECT_TRUE(same_tree(read_back, left_nested(x))) << text_of(x);
        // The binary form keeps the exact nesting, so the comparison is with `x` itself and not
        // with its left-nested version.
        EXPECT_TRUE(same_tree(bin_test::load<bin>(bin_test::dump<bin>(x)), x));
    }
}

TEST(Blang, deep_trees_do_not_recurse) {
    // Chains of this many levels would need about a million stack frames in a walk that recursed
    // per level. The same holds for releasing them when they go out of scope.
    constexpr int64_t n = 1000000;
    std::vector<ib> leaves;
    leaves.reserve(n);
    for (int64_t i = 0; i < n; ++i) {
        leaves.push_back(leaf(i));
    }
    using bin = Blang::Bin_io<wirepack::Bin<int64_t>>;
    for (const bool conj : {true, false}) {
        SCOPED_TRACE(conj ? "and" : "or");
        const ib x = conj ? Blang::and_(leaves) : Blang::or_(leaves);
        EXPECT_EQ(static_cast<int64_t>(conj ? Blang::gather_conjuncts(x).size()
                                            : Blang::gather_disjuncts(x).size()),
                  n);
        int64_t calls = 0;
        // The callback answers with the neutral value, true for a conjunction and false for a
        // disjunction, so nothing short-circuits and all n leaves are asked.
        EXPECT_EQ(Blang::eval(x,
                              [&](int64_t) {
                                  ++calls;
                                  return conj;
                              }),
                  conj);
        EXPECT_EQ(calls, n);
        // The sum of 0 to n - 1 is 499999500000, beyond 32 bits, which is why the accumulator
        // starts as an `int64_t`.
        EXPECT_EQ(Blang::fold(x, int64_t{0}, [](int64_t acc, int64_t v) { return acc + v; }),
                  n * (n - 1) / 2);
        const Sexp s = Blang::sexp_of_t(parenlib::Conv::sexp_of_int, x);
        // A chain is written as one flat list: the connective followed by n operands.
        EXPECT_EQ(static_cast<int64_t>(s.items().size()), n + 1);
        const ib back = Blang::t_of_sexp(parenlib::Conv::int_of_sexp, s);
        // No re-nesting is needed for this comparison, since `and_` and `or_` already nest to the
        // left as the reader does.
        EXPECT_TRUE(same_tree(back, x));
        EXPECT_TRUE(same_tree(bin_test::load<bin>(bin_test::dump<bin>(x)), x));
        EXPECT_EQ(Blang::length(
                      Blang::specialize(x, [](int64_t) { return Blang::known{Blang::Unknown{}}; })),
                  n);
    }
    // Flat chains cannot make the text itself deep, so nested negations are used. These are not
    // folded, and they give n levels in the parser and printer as well as in the tree.
    std::string text;
    for (int64_t i = 0; i < n; ++i) {
        text += "(not ";
    }
    text += "x";
    text.append(static_cast<std::size_t>(n), ')');
    const sb deep = read_text(text);
    // An even number of negations leaves the value unchanged, so with x true and n a million the
    // result must be true.
    EXPECT_FALSE(Blang::eval(deep, [](const std::string&) { return true; }) !=
                 (n % 2 == 0 ? true : false));
    EXPECT_EQ(Blang::values(deep), std::vector<std::string>{"x"});
    EXPECT_TRUE(Blang::sexp_of_t(parenlib::Conv::sexp_of_string, deep) ==
                parenlib::Sexp::of_string(text));
    EXPECT_TRUE(same_tree(read_text(text), deep));
    EXPECT_TRUE(same_tree(bin_test::load<string_bin>(bin_test::dump<string_bin>(deep)), deep));
    EXPECT_NO_THROW(Blang::invariant(deep));
}

// Every walk holds the expression it was given: its function may drop or rebind the caller's
// variable, and the walk still sees the same leaves and answers the same.
TEST(Blang, walks_hold_the_expression_they_were_given) {
    using plinth::test_support::walk_disturbance;
    using plinth::test_support::walk_hook;
    using plinth::test_support::walk_row;
    using ints = std::vector<int64_t>;
    // Groups of five leaves, if (a) (b and not c) (d or e), joined by and and or.
    const auto make = [] {
        // The loop makes 12 groups holding the leaves 0 to 59 in order. The root is a disjunction
        // of two conjunctions of six groups each.
        std::vector<ib> groups;
        for (int64_t i = 0; i < 60; i += 5) {
            groups.push_back(Blang::if_(
                leaf(i), Blang::and_(std::vector<ib>{leaf(i + 1), Blang::not_(leaf(i + 2))}),
                Blang::or_(std::vector<ib>{leaf(i + 3), leaf(i + 4)})));
        }
        return Blang::or_(
            std::vector<ib>{Blang::and_(std::vector<ib>(groups.begin(), groups.begin() + 6)),
                            Blang::and_(std::vector<ib>(groups.begin() + 6, groups.end()))});
    };
    // Reduces a resulting expression to its leaf values and the kind of its root, so results can
    // be compared as plain integers.
    const auto put = [](ints& out, const ib& x) {
        const ints vs = Blang::values(x);
        out.insert(out.end(), vs.begin(), vs.end());
        out.push_back(static_cast<int64_t>(x.kind()));
    };
    const std::vector<walk_row<ib>> rows = {
        {"fold",
         [](ib& x, const walk_hook& hook, ints& out) {
             // The inner call finishes before the outer `push_back` begins, so the leaves are
             // logged first and the total comes last. The hook runs before the leaf is read, so
             // the leaf must outlive a change to `x`.
             out.push_back(Blang::fold(x, int64_t{0}, [&](int64_t acc, const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 return acc + v;
             }));
         }},
        {"eval",
         [](ib& x, const walk_hook& hook, ints& out) {
             out.push_back(Blang::eval(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 // Multiples of 3 are false, which makes the evaluation skip around. The second
                 // group fails at leaf 6, so the walk moves to the other conjunction, which fails
                 // at leaf 36. The leaves asked are 0, 3, 4, 5, 6, 30, 33, 34, 35 and 36.
                 return v % 3 != 0;
             }));
         }},
        {"bind",
         [&](ib& x, const walk_hook& hook, ints& out) {
             put(out, Blang::bind(x, [&](const int64_t& v) {
                     hook(v);
                     out.push_back(v);
                     return v % 4 == 0 ? Blang::true_<int64_t>() : Blang::not_(leaf(v * 2));
                 }));
         }},
        {"map",
         [&](ib& x, const walk_hook& hook, ints& out) {
             put(out, Blang::map(x, [&](const int64_t& v) {
                     hook(v);
                     out.push_back(v);
                     return v + 100;
                 }));
         }},
        {"specialize",
         [&](ib& x, const walk_hook& hook, ints& out) {
             // The return type is spelled out because the two returns have different types and
             // could not be deduced. The known leaf is the second of each group: leaf 1 becomes
             // false and removes its then branch, while leaf 6 becomes true and leaves only `not
             // 7` there.
             put(out, Blang::specialize(x, [&](const int64_t& v) -> Blang::known {
                     hook(v);
                     out.push_back(v);
                     if (v % 5 == 1) {
                         return Blang::Known{v % 2 == 0};
                     }
                     return Blang::Unknown{};
                 }));
         }},
        {"iter",
         [](ib& x, const walk_hook& hook, ints& out) {
             Blang::iter(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
             });
         }},
        {"count",
         [](ib& x, const walk_hook& hook, ints& out) {
             out.push_back(Blang::count(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 return v % 2 == 0;
             }));
         }},
        {"exists",
         [](ib& x, const walk_hook& hook, ints& out) {
             out.push_back(Blang::exists(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 // No leaf is negative, so the walk has to visit all 60. Reading on from a
                 // variable rebound to a negated leaf would show up as a wrong answer.
                 return v < 0;
             }));
         }},
        {"for_all",
         [](ib& x, const walk_hook& hook, ints& out) {
             out.push_back(Blang::for_all(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 return v >= 0;
             }));
         }},
        {"find",
         [](ib& x, const walk_hook& hook, ints& out) {
             // Leaf 47 exists, so the optional holds a value and can be dereferenced. The search
             // stops there, after 48 leaves.
             out.push_back(*Blang::find(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 return v == 47;
             }));
         }},
        {"find_map",
         [](ib& x, const walk_hook& hook, ints& out) {
             out.push_back(*Blang::find_map(x, [&](const int64_t& v) {
                 hook(v);
                 out.push_back(v);
                 // Negating the match shows that the callback's own result is returned and not the
                 // leaf it was given.
                 return v == 52 ? std::optional<int64_t>(-v) : std::nullopt;
             }));
         }},
        {"compare with an equal copy",
         [&](ib& x, const walk_hook& hook, ints& out) {
             // `make()` builds new nodes, so the same-node shortcut cannot apply. Returning 0 for
             // each pair keeps the comparison going to the last leaf.
             out.push_back(Blang::compare(
                 [&](const int64_t& a, const int64_t& b) {
                     hook(a);
                     out.insert(out.end(), {a, b});
                     return 0;
                 },
                 x, make()));
         }},
        {"sexp_of_t",
         [](ib& x, const walk_hook& hook, ints& out) {
             const Sexp s = Blang::sexp_of_t(
                 [&](const int64_t& v) {
                     hook(v);
                     out.push_back(v);
                     return parenlib::Conv::sexp_of_int(v);
                 },
                 x);
             // Reads the written form back, so the log also shows that the finished S-expression
             // holds the expected leaves.
             const ib back = Blang::t_of_sexp(parenlib::Conv::int_of_sexp, s);
             const ints vs = Blang::values(back);
             out.insert(out.end(), vs.begin(), vs.end());
         }},
    };
    // A constant has no leaves, so a walk that followed the variable would end early; a negated
    // leaf would bring in a value the tree does not contain.
    const std::vector<walk_disturbance<ib>> disturbances = {
        {"binds true", [](ib& x, int64_t) { x = Blang::true_<int64_t>(); }},
        {"binds another leaf", [](ib& x, int64_t v) { x = leaf(-v); }},
    };
    plinth::test_support::expect_walks_hold(rows, disturbances, make);

    // The reader holds the S-expression it was given.
    const Sexp text = Blang::sexp_of_t(parenlib::Conv::sexp_of_int, make());
    // Parsed afresh, not copied from `text`, because a copy could share storage with it and keep
    // the forms alive after `s` is rebound.
    Sexp s = parenlib::Sexp::of_string(parenlib::Sexp::to_string(text));
    ints read;
    const ib back = Blang::t_of_sexp(
        [&](const Sexp& leaf_form) {
            // Rebinds the source before the leaf is converted, so `leaf_form` must still be
            // readable after the caller's variable has let go of the list.
            s = parenlib::Sexp::atom("x");
            read.push_back(parenlib::Conv::int_of_sexp(leaf_form));
            return read.back();
        },
        s);
    EXPECT_EQ(read, Blang::values(make()));
    EXPECT_TRUE(same_tree(back, make()));
}

}  // namespace
