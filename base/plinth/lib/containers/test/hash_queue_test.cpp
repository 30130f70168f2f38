/*
 * The tests drive a first-in, first-out queue whose entries can also be found by key through a
 * hash table, so list and table must agree after an operation. The tests with fixed data mostly
 * start from abc_queue and compare contents through to_list and error text through raised. A
 * random run then replays the same operations on a std::list model. The last test makes key
 * hashing and comparison raise at chosen calls; it works through a trap object shared by all its
 * keys, which has to be disarmed whenever a queue is built or checked.
 */
#include "base/plinth/lib/containers/hash_queue.hpp"

#include <algorithm>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth {
namespace {

using HQ = Hash_queue::Make<test::Int_key>;
using test::raised;
using queue = HQ::t<std::string>;

// The keys go in as 1, 2, 3, so "a" is at the front; the expected orders below depend on this.
queue abc_queue() {
    queue q;
    HQ::enqueue(q, 1, std::string("a"));
    HQ::enqueue(q, 2, std::string("b"));
    HQ::enqueue(q, 3, std::string("c"));
    return q;
}

// Matched in full against what raised returns, so a change to the message has to be made here too.
const std::string modify_error =
    "(Failure\"It is an error to modify a Hash_queue.t while iterating over it.\")";

TEST(HashQueue, EnqueueOfAQueuedKeyKeepsTheOldEntry) {
    queue q = abc_queue();
    // A refused enqueue is reported by its result and changes neither value nor position: key 1
    // keeps "a" and stays at the front.
    EXPECT_EQ(HQ::enqueue(q, 1, std::string("z")), Hash_queue::enqueue_result::Key_already_present);
    EXPECT_EQ(HQ::to_list(q), (std::vector<std::string>{"a", "b", "c"}));
    // The raising form puts the offending key in its text, and the keys read afterwards show that
    // the failed call left no extra entry behind.
    EXPECT_EQ(raised([&] { HQ::enqueue_exn(q, 2, std::string("z")); }),
              "(hash_queue.Make.Enqueue_duplicate_key 2)");
    EXPECT_EQ(HQ::keys(q), (std::vector<int64_t>{1, 2, 3}));
}

TEST(HashQueue, ReplaceAndRemoveKeepTheOthersInPlace) {
    queue q = abc_queue();
    // Replacing swaps the value without moving the entry, so "B" stays between "a" and "c" and
    // does not go to the back as a removal followed by an enqueue would.
    EXPECT_EQ(HQ::replace(q, 2, std::string("B")), Hash_queue::change_result::Ok);
    EXPECT_EQ(HQ::to_list(q), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(HQ::remove(q, 2), Hash_queue::change_result::Ok);
    EXPECT_EQ(HQ::to_list(q), (std::vector<std::string>{"a", "c"}));
    // The first removal already took key 2 out, so the same call now reports a missing key by its
    // result, where remove_exn raises.
    EXPECT_EQ(HQ::remove(q, 2), Hash_queue::change_result::No_such_key);
    EXPECT_EQ(HQ::replace(q, 9, std::string()), Hash_queue::change_result::No_such_key);
    EXPECT_EQ(raised([&] { HQ::remove_exn(q, 9); }), "(hash_queue.Make.Remove_unknown_key 9)");
    EXPECT_EQ(raised([&] { HQ::replace_exn(q, 8, std::string()); }),
              "(hash_queue.Make.Replace_unknown_key 8)");
    HQ::invariant(q);
}

TEST(HashQueue, DequeueOfAnEmptyQueue) {
    queue q;
    // An empty queue is an ordinary outcome for the plain forms, which return nullopt; the two
    // raising forms each have a text of their own.
    EXPECT_EQ(HQ::dequeue(q), std::nullopt);
    EXPECT_EQ(HQ::dequeue_with_key(q), std::nullopt);
    EXPECT_EQ(raised([&] { HQ::dequeue_exn(q); }), "hash_queue.Make.Dequeue_empty");
    EXPECT_EQ(raised([&] { HQ::dequeue_with_key_exn(q); }),
              "hash_queue.Make.Dequeue_with_key_empty");
    // A failed lookup_exn raises the bare Not_found, without the key or the hash_queue prefix the
    // other raising calls use.
    EXPECT_EQ(raised([&] { (void)HQ::lookup_exn(q, 1); }), "Not_found");
}

TEST(HashQueue, ADequeuedKeyComesBackAtTheEnd) {
    queue q = abc_queue();
    EXPECT_EQ(HQ::dequeue_with_key(q), (std::pair<int64_t, std::string>(1, "a")));
    // Key 1 left by dequeue and key 2 by remove, so just "c" remains. Both keys are then accepted
    // again and line up behind it, giving c, a2, b2.
    HQ::remove(q, 2);
    HQ::enqueue(q, 1, std::string("a2"));
    HQ::enqueue(q, 2, std::string("b2"));
    EXPECT_EQ(HQ::to_list(q), (std::vector<std::string>{"c", "a2", "b2"}));
    EXPECT_EQ(HQ::first(q), "c");
    EXPECT_EQ(HQ::lookup(q, 1), "a2");
    EXPECT_EQ(HQ::length(q), 3);
    HQ::clear(q);
    EXPECT_EQ(HQ::length(q), 0);
    // Key 3 was still queued when clear ran. Getting Ok here shows that clear emptied the table as
    // well as the list, since a leftover key would be reported as already present.
    EXPECT_EQ(HQ::enqueue(q, 3, std::string("c")), Hash_queue::enqueue_result::Ok);
}

TEST(HashQueue, ModificationsInsideAnIterationFail) {
    queue q = abc_queue();
    // The lambdas hold q by reference, so each change hits the very queue that is being iterated
    // when it is called.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"enqueue", [&] { HQ::enqueue(q, 7, std::string()); }},
        {"remove", [&] { HQ::remove(q, 1); }},
        {"replace", [&] { HQ::replace(q, 1, std::string()); }},
        {"dequeue", [&] { HQ::dequeue(q); }},
        {"clear", [&] { HQ::clear(q); }},
        {"dequeue_all", [&] { HQ::dequeue_all(q, [](const std::string&) {}); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Each change is tried at all three elements. It must raise before touching anything,
        // while reads such as lookup go on working during the iteration.
        HQ::iter(q, [&](const std::string& v) {
            EXPECT_EQ(raised(change), modify_error);
            EXPECT_EQ(HQ::lookup(q, 1), "a");
            EXPECT_FALSE(v.empty());
        });
        EXPECT_EQ(HQ::to_list(q), (std::vector<std::string>{"a", "b", "c"}));
    }
    // The predicate leaves the iteration by an exception. The removal that follows succeeds only
    // if the queue stopped counting itself as iterated while the exception passed through.
    EXPECT_THROW(HQ::exists(q, [](const std::string&) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(HQ::remove(q, 1), Hash_queue::change_result::Ok);
}

TEST(HashQueue, DequeueAllSeesWhatItsFunctionAdds) {
    queue q = abc_queue();
    std::vector<std::string> seen;
    int64_t next = 10;
    // Unlike iter, dequeue_all lets its function enqueue, and it runs until the queue is empty.
    // "a" adds key 10 and "b" adds key 11, which brings next to 12; "c", "newa" and "newb" then
    // add nothing. Without that limit the loop would never end.
    HQ::dequeue_all(q, [&](const std::string& v) {
        seen.push_back(v);
        if (next < 12) {
            HQ::enqueue(q, next++, "new" + v);
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "newa", "newb"}));
    EXPECT_TRUE(HQ::is_empty(q));
}

TEST(HashQueue, Traversals) {
    queue q = abc_queue();
    // Concatenation depends on order, so "abc" also shows that fold runs from front to back.
    EXPECT_EQ(
        HQ::fold(q, std::string(), [](std::string acc, const std::string& v) { return acc + v; }),
        "abc");
    EXPECT_EQ(HQ::foldi(q, int64_t{0},
                        [](int64_t acc, int64_t k, const std::string&) { return acc + k; }),
              6);
    EXPECT_EQ(HQ::count(q, [](const std::string& v) { return v > "a"; }), 2);
    // Both "b" and "c" satisfy the predicate; the one nearer the front is returned.
    EXPECT_EQ(HQ::find(q, [](const std::string& v) { return v > "a"; }), "b");
    EXPECT_TRUE(HQ::for_all(q, [](const std::string& v) { return v.size() == 1; }));
    EXPECT_EQ(HQ::find_map(q,
                           [](const std::string& v) {
                               return v == "c" ? std::optional<int>(3) : std::nullopt;
                           }),
              3);
}

// Random operation sequences checked against a std::list of entries.
TEST(HashQueue, ModelRandomOperations) {
    // The fixed seed gives the same operations on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    HQ::t<int> q;
    std::list<std::pair<int64_t, int>> model;
    // A linear search is enough for at most 64 keys, and the model's list order doubles as the
    // expected queue order.
    auto where = [&model](int64_t k) {
        return std::find_if(model.begin(), model.end(),
                            [k](const auto& e) { return e.first == k; });
    };
    for (int step = 0; step < 20000; ++step) {
        const int64_t k = static_cast<int64_t>(rng() % 64);
        const int v = static_cast<int>(rng() % 1000);
        // Enqueue has two of the five outcomes, twice the share of each other operation, so the
        // queue does not stay near empty.
        switch (rng() % 5) {
        case 0:
        case 1:
            // The model must still be in its state from before the enqueue here, as it predicts
            // whether the key is new; it is updated afterwards.
            EXPECT_EQ(HQ::enqueue(q, k, v) == Hash_queue::enqueue_result::Ok,
                      where(k) == model.end());
            if (where(k) == model.end()) {
                model.emplace_back(k, v);
            }
            break;
        case 2: {
            auto got = HQ::dequeue_with_key(q);
            EXPECT_EQ(got.has_value(), !model.empty());
            if (got) {
                EXPECT_EQ(*got, model.front());
                model.pop_front();
            }
            break;
        }
        case 3: {
            auto it = where(k);
            EXPECT_EQ(HQ::remove(q, k) == Hash_queue::change_result::Ok, it != model.end());
            if (it != model.end()) {
                model.erase(it);
            }
            break;
        }
        default: {
            auto it = where(k);
            EXPECT_EQ(HQ::replace(q, k, v) == Hash_queue::change_result::Ok, it != model.end());
            if (it != model.end()) {
                // The value is overwritten where it stands, because replace must keep the entry's
                // position.
                it->second = v;
            }
        }
        }
        // An assertion that ends the test at the first difference, as later steps would only
        // repeat the same failure.
        ASSERT_EQ(HQ::length(q), static_cast<int64_t>(model.size()));
    }
    HQ::invariant(q);
    std::vector<int> values;
    for (const auto& e : model) {
        values.push_back(e.second);
    }
    EXPECT_EQ(HQ::to_list(q), values);
}

TEST(HashQueue, AKeyFunctionThatRaisesLeavesListAndTableInStep) {
    // Each operation on a fresh queue of 16 keys (a table of 16 buckets, which a new key makes
    // grow), with the key's hash and comparison raising at its first, middle and last call:
    // afterwards the queue holds the entries of before (or, when the table raised once the key
    // was bound, those after the operation), in order, in step with its table, and works.
    using TQ = Hash_queue::Make<test::Trapped_key>;
    using tqueue = TQ::t<std::string>;
    test::call_trap& keys = test::key_trap;
    struct op {
        const char* name;
        std::function<void(tqueue&)> run;
        // Set when a raise may come after the new entry is already in, so that one extra entry is
        // accepted.
        bool adds;
    };
    const op ops[] = {
        {"enqueue", [](tqueue& q) { TQ::enqueue(q, 16, std::string("new")); }, true},
        {"remove of the first key", [](tqueue& q) { TQ::remove(q, 0); }, false},
        {"remove of a middle key", [](tqueue& q) { TQ::remove(q, 7); }, false},
        {"dequeue_with_key", [](tqueue& q) { TQ::dequeue_with_key(q); }, false},
        {"dequeue_exn", [](tqueue& q) { TQ::dequeue_exn(q); }, false},
        {"replace", [](tqueue& q) { TQ::replace(q, 3, std::string("new")); }, false},
    };
    // Disarming first lets the 16 enqueues run without raising. Disarming again at the end
    // restarts the count, so that keys.calls afterwards covers the operation alone.
    auto fixture = [&] {
        keys.arm(0);
        tqueue q;
        for (int64_t k = 0; k < 16; ++k) {
            TQ::enqueue_exn(q, k, std::to_string(k));
        }
        keys.arm(0);
        return q;
    };
    auto entries = [](const tqueue& q) {
        std::vector<std::pair<int64_t, std::string>> out;
        TQ::iteri(q, [&out](int64_t k, const std::string& v) { out.emplace_back(k, v); });
        return out;
    };
    for (const op& o : ops) {
        int64_t total = 0;
        {
            // A trial run without a raise counts the operation's key calls. It has a queue of its
            // own because the operation changes it.
            tqueue q = fixture();
            o.run(q);
            total = keys.calls;
        }
        ASSERT_GT(total, 0) << o.name;
        // With a total of 5 the raise comes at calls 1, 3 and 5; with a total of 1 all three
        // rounds use call 1.
        for (int64_t at : {int64_t{1}, (total + 1) / 2, total}) {
            SCOPED_TRACE(std::string(o.name) + ", raising at call " + std::to_string(at) + " of " +
                         std::to_string(total));
            tqueue q = fixture();
            auto before = entries(q);
            keys.arm(at);
            EXPECT_THROW(o.run(q), test::trapped);
            // The checks below use the keys again, so the trap has to be off before them.
            keys.arm(0);
            TQ::invariant(q);
            const auto after = entries(q);
            EXPECT_EQ(TQ::length(q), static_cast<int64_t>(after.size()));
            // An enqueue that raised late leaves 17 entries, and key 16 is then expected at the
            // back. For the other operations an entry gained or lost makes the comparison fail.
            if (o.adds && after.size() > before.size()) {
                before.emplace_back(16, "new");
            }
            EXPECT_EQ(after, before);
            // One more enqueue and a full drain show the queue still works: the new key has to be
            // accepted, come out last and raise the number drained by exactly one.
            TQ::enqueue_exn(q, 100, std::string("last"));
            std::vector<int64_t> order;
            while (auto e = TQ::dequeue_with_key(q)) {
                order.push_back(e->first);
            }
            ASSERT_EQ(order.size(), after.size() + 1);
            EXPECT_EQ(order.back(), 100);
            TQ::invariant(q);
        }
    }
}

}  // namespace
}  // namespace plinth
