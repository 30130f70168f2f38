/*
 * Checks the value type itself: equality, ordering, hashing, shared ownership of nodes and their
 * release, plus the text that exceptions give from what(). Values are handles to nodes that
 * several handles can share, so many checks build a structure, drop some handles and print what is
 * left. The final test passes values between threads to exercise the pooled memory beneath them.
 */
#include "base/sexp/core/sexp.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::Sexp {
namespace {

// Wraps from the inside out in a loop, so building needs no recursion: nest(2) gives ((x)).
t nest(int depth) {
    t s = atom("x");
    for (int i = 0; i < depth; ++i) {
        s = list({s});
    }
    return s;
}

TEST(Sexp, EqualityIsStructuralIdentityIsNot) {
    t a = list({atom("a"), list({})});
    t b = list({atom("a"), list({})});
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.same_node(b));
    // Copying a handle shares its node, whereas two separately built lists are distinct nodes even
    // when both are empty.
    EXPECT_TRUE(a.same_node(t(a)));
    EXPECT_FALSE(list({}).same_node(list({})));
    // Equal values must hash alike although they share no node, or lookups by hash would miss
    // them.
    EXPECT_EQ(hash(a), hash(b));
}

TEST(Sexp, OrderPutsAtomsFirstAndPrefixesBefore) {
    struct row {
        t lo, hi;
    };
    // The first differing element decides, so (a z) comes before (b). When one list runs out first
    // it is the smaller, also one level down as in the last row.
    const row rows[] = {
        {atom("z"), list({})},
        {atom("a"), atom("b")},
        {list({atom("a")}), list({atom("a"), atom("b")})},
        {list({atom("a"), atom("z")}), list({atom("b")})},
        {list({list({})}), list({list({atom("")})})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(to_string_mach(r.lo) + " < " + to_string_mach(r.hi));
        EXPECT_LT(compare(r.lo, r.hi), 0);
        EXPECT_GT(compare(r.hi, r.lo), 0);
        EXPECT_EQ(compare(r.lo, r.lo), 0);
    }
}

TEST(Sexp, DeepNestingIsComparedPrintedAndFreedWithoutRecursion) {
    const int depth = 1'000'000;
    t a = nest(depth);
    t b = nest(depth);
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    std::string text = to_string_mach(a);
    // Each level adds two parentheses around the single "x", giving 2,000,001 characters.
    EXPECT_EQ(text.size(), 2u * depth + 1);
}

// Freeing descends into dying lists that have dying siblings before them, at several
// levels, and stops at nodes that other handles still hold.
TEST(Sexp, FreeingKeepsWhatOtherHandlesHold) {
    std::vector<t> kept;
    t tree = atom("leaf");
    for (int level = 0; level < 6; ++level) {
        t shared = list({atom("s" + std::to_string(level)), tree});
        kept.push_back(shared);
        // The previous tree now has three parents: shared and two fresh lists. Only shared is also
        // held by kept, so the next release meets both dying and surviving parents.
        tree = list({list({tree, atom("a")}), shared, list({list({}), tree}), atom("z")});
    }
    std::vector<std::string> printed;
    for (const t& k : kept) {
        printed.push_back(to_string_mach(k));
    }
    // Drops the last handle to the outermost tree; the texts taken beforehand show whether
    // anything still held was damaged.
    tree = t();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(to_string_mach(kept[i]), printed[i]);
    }
    EXPECT_EQ(printed[0], "(s0 leaf)");
}

TEST(Exception, WhatIsTheMachineFormOfTheRegisteredRendering) {
    // The quote already separates the two atoms, so machine form puts no blank between them.
    EXPECT_STREQ(Failure("a b").what(), "(Failure\"a b\")");
    EXPECT_STREQ(Not_found().what(), "Not_found");
    EXPECT_STREQ(Assert_failure("f.ml", 3, 4).what(), "(Assert_failure f.ml 3 4)");
}

}  // namespace
}  // namespace parenlib::Sexp

namespace parenlib::Sexp {
namespace {

// Values made on one thread and freed on another, by threads that then exit: the pooled
// memory moves between threads without loss or corruption.
TEST(SexpPoolThreads, ValuesCrossThreadsAndOutliveTheirMakers) {
    auto make = [](int seed) {
        std::vector<t> out;
        for (int i = 0; i < 20000; ++i) {
            out.push_back(list({atom(std::to_string(seed + i)), list({atom("x"), atom("y")})}));
        }
        return out;
    };
    std::vector<t> kept;
    for (int round = 0; round < 4; ++round) {
        std::vector<t> made;
        std::thread maker([&] { made = make(round); });
        // Joining before the next thread starts means memory changes hands through thread exit,
        // not through threads running side by side.
        maker.join();
        std::thread freer([batch = std::move(made)]() mutable { batch.clear(); });
        freer.join();
        // Keeps one value of 20,000 and frees the others on the main thread.
        kept.push_back(make(round).back());
    }
    ASSERT_EQ(kept.size(), 4u);
    // The last seed is 3 and the last index 19999, hence 20002.
    EXPECT_EQ(to_string_mach(kept[3]), "(20002(x y))");
}

}  // namespace
}  // namespace parenlib::Sexp
