/*
 * Checks the AVL tree from small shapes up to long random runs. Tree functions work on a bare root
 * pointer and hand back the new root, so most tests go through a small owner that stores it and
 * frees the nodes at scope end. The random test runs the same operations on a `std::map` and
 * compares the answers. Structural checks cast the root to its node type, which is valid just when
 * the tree holds more than a leaf.
 */
#include "base/plinth/lib/containers/avltree.hpp"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plinth {
namespace {

using tree = Avltree::t<int, std::string>;

int compare_int(const int& a, const int& b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Owns the nodes reachable from `root`. Copying it would leave two owners freeing the same nodes,
// so the tests keep one per tree.
struct owned {
    tree root = Avltree::empty<int, std::string>();
    ~owned() { Avltree::destroy(root); }
    bool add(int k, std::string v, bool overwrite = true) {
        bool added = false;
        // Rebalancing can put another node on top, so the returned root must replace the old one.
        root = Avltree::add(root, overwrite, compare_int, added, k, std::move(v));
        return added;
    }
    bool remove(int k) {
        bool removed = false;
        // The callback frees the unlinked node; the destructor frees those still in the tree.
        root =
            Avltree::remove(root, removed, compare_int, k, [](tree x) { Avltree::destroy_one(x); });
        return removed;
    }
    std::vector<int> keys() const {
        return Avltree::fold(root, std::vector<int>(),
                             [](const int& k, const std::string&, std::vector<int> acc) {
                                 acc.push_back(k);
                                 return acc;
                             });
    }
};

TEST(Avltree, FirstAddsMakeALeafThenANodeOfHeightTwo) {
    struct row {
        int second;
        bool old_leaf_on_left;
    };
    for (const row& r : {row{20, true}, row{5, false}}) {
        SCOPED_TRACE(r.second);
        owned t;
        EXPECT_TRUE(t.add(10, "a"));
        ASSERT_EQ(t.root->kind_, Avltree::kind::Leaf);
        tree leaf = t.root;
        EXPECT_TRUE(t.add(r.second, "b"));
        ASSERT_EQ(t.root->kind_, Avltree::kind::Node);
        // The new key becomes the root and the old leaf is reused as its child: 20 takes leaf 10
        // on its left, 5 takes it on its right.
        auto* n = static_cast<Avltree::node<int, std::string>*>(t.root);
        EXPECT_EQ(n->key, r.second);
        EXPECT_EQ(n->height, 2);
        EXPECT_EQ(r.old_leaf_on_left ? n->left : n->right, leaf);
        EXPECT_EQ(r.old_leaf_on_left ? n->right : n->left, nullptr);
    }
}

TEST(Avltree, AddingAPresentKeyOverwritesOnlyWhenAsked) {
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        owned t;
        t.add(1, "old");
        t.add(2, "two");
        // The root is now a node holding 2 with leaf 1 below it, so the two repeated adds meet
        // both a leaf and a node.
        EXPECT_FALSE(t.add(1, "new", overwrite));
        EXPECT_FALSE(t.add(2, "new", overwrite));
        EXPECT_EQ(*Avltree::find(t.root, compare_int, 1), overwrite ? "new" : "old");
        EXPECT_EQ(*Avltree::find(t.root, compare_int, 2), overwrite ? "new" : "two");
    }
}

TEST(Avltree, EmptyTreeAnswersNothing) {
    tree e = Avltree::empty<int, std::string>();
    EXPECT_EQ(Avltree::first(e), std::nullopt);
    EXPECT_EQ(Avltree::last(e), std::nullopt);
    EXPECT_EQ(Avltree::find(e, compare_int, 1), std::nullopt);
    EXPECT_FALSE(Avltree::mem(e, compare_int, 1));
}

TEST(Avltree, RemovingLeafAndAbsentKeys) {
    owned t;
    t.add(1, "a");
    EXPECT_FALSE(t.remove(2));
    EXPECT_NE(t.root, nullptr);
    EXPECT_TRUE(t.remove(1));
    EXPECT_EQ(t.root, nullptr);
    EXPECT_FALSE(t.remove(1));
}

TEST(Avltree, IncreasingInsertionsStayBalanced) {
    owned t;
    for (int i = 1; i <= 1000; ++i) {
        t.add(i, "");
    }
    EXPECT_NO_THROW(Avltree::invariant(t.root, compare_int));
    // A thousand keys need at least 10 levels and an unbalanced chain would have 1000, so 20 tells
    // them apart. The extra parentheses keep the template comma out of the macro's argument list.
    EXPECT_LE((static_cast<Avltree::node<int, std::string>*>(t.root)->height), 20);
}

TEST(Avltree, RandomAddsAndRemovesMatchAnOrderedMap) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(42);
    owned t;
    std::map<int, std::string> model;
    for (int step = 0; step < 20000; ++step) {
        const int k = static_cast<int>(rng() % 300);
        if (rng() % 3 == 0) {
            EXPECT_EQ(t.remove(k), model.erase(k) == 1);
        } else {
            // The step number makes each written value different, so a missed overwrite shows in
            // the final lookup.
            const std::string v = std::to_string(step);
            EXPECT_EQ(t.add(k, v), model.count(k) == 0);
            model[k] = v;
        }
        if (step % 500 == 0) {
            ASSERT_NO_THROW(Avltree::invariant(t.root, compare_int));
        }
    }
    Avltree::invariant(t.root, compare_int);
    std::vector<int> expected;
    for (const auto& [k, v] : model) {
        expected.push_back(k);
        EXPECT_EQ(Avltree::find(t.root, compare_int, k), v);
    }
    EXPECT_EQ(t.keys(), expected);
    // Guards the `begin()` and `rbegin()` reads below, which need an element.
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(Avltree::first(t.root)->first, model.begin()->first);
    EXPECT_EQ(Avltree::last(t.root)->first, model.rbegin()->first);
}

TEST(Avltree, InvariantRejectsAWrongHeight) {
    owned t;
    t.add(1, "");
    t.add(2, "");
    // The true height is 2, so the stored 5 contradicts the children.
    static_cast<Avltree::node<int, std::string>*>(t.root)->height = 5;
    EXPECT_THROW(Avltree::invariant(t.root, compare_int), parenlib::Assert_failure);
}

}  // namespace
}  // namespace plinth
