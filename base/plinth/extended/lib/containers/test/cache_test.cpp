/*
 * Checks the cache policies (least recently used, keep all, keep one) and the run-once `unit`,
 * mostly through which calls run, which values `destruct` sees and in what order. Two tests drive
 * the real cache and a simple list-and-map model with the same random steps and compare their full
 * state after each one. The others use short hand-traced sequences for kept exceptions, a size of
 * zero, interrupted calls, a raising `destruct`, and handles dropped in the middle of a call.
 * Several read the strategy and the store directly, because both must hold the same keys between
 * calls.
 */
#include "base/plinth/extended/lib/containers/cache.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Cache = plinth_extended::Cache;

// Compared as the whole message, so a change of wording in the cache must be made here too.
constexpr const char* cache_out_of_step =
    "Cache.Make: strategy wants to remove a key which isn't in the store";

// What the least-recently-used cache should hold: keys most recently used first, their values
// (none for a kept exception, which `destruct` never sees), and every value `destruct` saw.
struct cache_model {
    // Must be at least 1. With 0, `touch` would push a new key and at once pop it again, and
    // `contents.at` would throw because the value is written only after `touch` returns.
    int64_t max_size;
    std::list<int64_t> recency;
    std::map<int64_t, std::optional<int64_t>> contents;
    std::vector<int64_t> destructed;

    // Moves a known key to the front, or enters a new one and evicts from the back until the size
    // fits. A new key has no entry in `contents` yet, so callers write it afterwards. With size 2
    // and recency 3, 1, touching 5 gives 5, 3, and the value of 1 is destructed.
    void touch(int64_t k) {
        auto it = std::find(recency.begin(), recency.end(), k);
        if (it != recency.end()) {
            recency.erase(it);
            recency.push_front(k);
            return;
        }
        recency.push_front(k);
        while (static_cast<int64_t>(recency.size()) > max_size) {
            int64_t last = recency.back();
            recency.pop_back();
            if (contents.at(last)) {
                destructed.push_back(*contents.at(last));
            }
            contents.erase(last);
        }
    }
    // A hit counts as a use and moves the key to the front; a miss changes nothing, so looking for
    // an absent key cannot evict.
    std::optional<int64_t> find(int64_t k) {
        auto it = contents.find(k);
        if (it == contents.end()) {
            return std::nullopt;
        }
        touch(k);
        return it->second;
    }
    // Room is made before the value is written, so an eviction is recorded first. Replacing the
    // value of a key already present evicts nothing, and the old value is dropped without being
    // added to `destructed`.
    void add(int64_t k, int64_t v) {
        touch(k);
        contents[k] = v;
    }
    // An absent key leaves both recency and the record of destructed values as they were.
    void remove(int64_t k) {
        auto it = contents.find(k);
        if (it == contents.end()) {
            return;
        }
        recency.remove(k);
        if (it->second) {
            destructed.push_back(*it->second);
        }
        contents.erase(it);
    }
    // Destructs in key order, which need not be the cache's order; a comparison after this call
    // has to sort the values it added.
    void clear() {
        for (const auto& [k, v] : contents) {
            if (v) {
                destructed.push_back(*v);
            }
        }
        recency.clear();
        contents.clear();
    }
};

// Recency order of the strategy, and the store's bindings in key order.
template <typename V>
std::pair<std::vector<int64_t>, std::map<int64_t, V>>
cache_state(const Cache::Lru::t<int64_t, V>& c) {
    std::map<int64_t, V> bindings;
    // The hash table visits its bindings in no useful order; collecting them in a map makes them
    // comparable with the model.
    plinth::Plinth_hashtbl::iter(c->store,
                                 [&](const int64_t& k, const V& v) { bindings.emplace(k, v); });
    // The list runs from the most recently used key to the least, the same direction as the
    // model's `recency`.
    return {plinth::Doubly_linked::to_list(c->strategy.list), bindings};
}

// Seven keys against at most four places keep evictions frequent, and the fixed seed makes a
// failing step repeatable.
TEST(CacheTest, LruAgreesWithTheModel) {
    std::mt19937_64 draw(42);
    for (int64_t max_size = 1; max_size <= 4; ++max_size) {
        SCOPED_TRACE("max size " + std::to_string(max_size));
        cache_model model{max_size, {}, {}, {}};
        std::vector<int64_t> destructed;
        auto c = Cache::Lru::create<int64_t, int64_t>(
            [&](const int64_t& v) { destructed.push_back(v); }, max_size);
        int64_t next_value = 0;
        for (int step = 0; step < 3000; ++step) {
            int64_t k = static_cast<int64_t>(draw() % 7);
            // Marks where this step's destructed values begin, so that after a `clear` just that
            // tail is sorted and the order of earlier evictions is still checked.
            size_t before = model.destructed.size();
            switch (draw() % 10) {
            case 0:
            case 1:
            case 2:
                EXPECT_EQ(Cache::Lru::find(c, k), model.find(k));
                break;
            case 3:
            case 4:
            case 5:
            case 6:
                // A fresh value for each add shows whether a wrong or stale one was found or
                // destructed.
                Cache::Lru::add(c, k, next_value);
                model.add(k, next_value++);
                break;
            case 7:
            case 8:
                Cache::Lru::remove(c, k);
                model.remove(k);
                break;
            default:
                Cache::Lru::clear(c);
                model.clear();
                // The store's order is its own.
                std::sort(destructed.begin() + static_cast<std::ptrdiff_t>(before),
                          destructed.end());
                std::sort(model.destructed.begin() + static_cast<std::ptrdiff_t>(before),
                          model.destructed.end());
                break;
            }
            auto [recency, bindings] = cache_state(c);
            ASSERT_EQ(recency, std::vector<int64_t>(model.recency.begin(), model.recency.end()))
                << "step " << step;
            std::map<int64_t, int64_t> expected;
            // This test adds plain values and no kept exceptions, so each optional here is set and
            // can be dereferenced.
            for (const auto& [key, v] : model.contents) {
                expected.emplace(key, *v);
            }
            ASSERT_EQ(bindings, expected) << "step " << step;
            ASSERT_EQ(destructed, model.destructed) << "step " << step;
        }
    }
}

// Runs the memoised function against the model, where an empty optional stands for a kept
// exception. Of the keys 0 to 7, both 0 and 5 raise, so values and exceptions compete for the same
// places and evict each other.
TEST(CacheTest, LruMemoAgreesWithTheModel) {
    std::mt19937_64 draw(7);
    for (int64_t max_size = 1; max_size <= 4; ++max_size) {
        SCOPED_TRACE("max size " + std::to_string(max_size));
        cache_model model{max_size, {}, {}, {}};
        std::vector<int64_t> destructed;
        int64_t calls = 0;
        // Values tell the calls apart; multiples of 5 raise.
        auto f = [&](const int64_t& x) -> int64_t {
            // Counted before the raise, so failed calls count too. The fourth call, on 3, would
            // return 3004, and a needless second run would change both the result and the count.
            ++calls;
            if (x % 5 == 0) {
                throw parenlib::Failure("multiple of 5");
            }
            return x * 1000 + calls;
        };
        auto [memo, g] = Cache::Lru::memoize<int64_t>(
            [&](const int64_t& v) { destructed.push_back(v); }, f, max_size);
        int64_t model_calls = 0;
        for (int step = 0; step < 3000; ++step) {
            int64_t k = static_cast<int64_t>(draw() % 8);
            std::optional<int64_t> got;
            // When `g` raises, the assignment does not happen and `got` stays empty, which is how
            // the model stores a kept exception.
            std::string raised = plinth::test::raised([&] { got = g(k); });
            if (model.contents.count(k) != 0) {
                model.touch(k);
            } else {
                // The place is taken, and an eviction made, before the outcome is stored; the
                // other way round, a new key could be in `contents` without being in `recency`.
                model.touch(k);
                ++model_calls;
                model.contents[k] =
                    k % 5 == 0 ? std::nullopt : std::optional<int64_t>(k * 1000 + model_calls);
            }
            ASSERT_EQ(got, model.contents.at(k)) << "step " << step;
            // The same text is expected whether the exception is new or comes from the cache.
            ASSERT_EQ(raised, k % 5 == 0 ? "(Failure\"multiple of 5\")" : "no exception");
            ASSERT_EQ(calls, model_calls) << "step " << step;
            auto [recency, bindings] = cache_state(memo);
            ASSERT_EQ(recency, std::vector<int64_t>(model.recency.begin(), model.recency.end()));
            // The store holds outcomes rather than plain values, so the sizes are compared here;
            // the contents are checked through what `g` returns.
            ASSERT_EQ(bindings.size(), model.contents.size());
            ASSERT_EQ(destructed, model.destructed) << "step " << step;
        }
    }
}

TEST(CacheTest, PolicyExamples) {
    struct case_ {
        const char* name;
        Cache::Expire::t expire;
        std::vector<std::string> calls;
        std::string ran;         // the arguments f ran on
        std::string destructed;  // the values destruct saw
    };
    // In the size 2 case, a and b run, a is a hit, c evicts b, a is a hit again, and b runs once
    // more and evicts c: f ran on "abcb" and `destruct` saw "bc". Under keep one, the second a is
    // a hit, b replaces a, and the last a replaces b.
    std::vector<case_> cases = {
        {"keep all", Cache::Expire::Keep_all{}, {"a", "b", "a", "b"}, "ab", ""},
        {"lru 1", Cache::Expire::Lru{1}, {"a", "b", "a"}, "aba", "ab"},
        {"lru 2 evicts the least recently used",
         Cache::Expire::Lru{2},
         {"a", "b", "a", "c", "a", "b"},
         "abcb",
         "bc"},
        {"keep one", Cache::Expire::Keep_one{}, {"a", "a", "b", "a"}, "aba", "ab"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ran;
        std::string destructed;
        auto g = Cache::memoize<std::string>(
            [&](const std::string& x) {
                ran += x;
                return x;
            },
            {.destruct = [&](const std::string& v) { destructed += v; }, .expire = c.expire});
        for (const std::string& x : c.calls) {
            EXPECT_EQ(g(x), x);
        }
        EXPECT_EQ(ran, c.ran);
        // Checked while `g` is still alive, so values still held at the end are not in the
        // expected text.
        EXPECT_EQ(destructed, c.destructed);
    }
    // Without options every argument is kept.
    int64_t calls = 0;
    auto square = Cache::memoize<int64_t>([&](const int64_t& x) {
        ++calls;
        return x * x;
    });
    // 9 + 9 + 16 is 34, with f run once for 3 and once for 4.
    EXPECT_EQ(square(3) + square(3) + square(4), 34);
    EXPECT_EQ(calls, 2);
}

// A raised exception takes a place in the cache like a value does, but `destruct` must not be
// called for it when it goes.
TEST(CacheTest, KeptExceptionsAreRaisedAgainAndNeverDestructed) {
    for (Cache::Expire::t expire : std::vector<Cache::Expire::t>{
             Cache::Expire::Lru{1}, Cache::Expire::Keep_all{}, Cache::Expire::Keep_one{}}) {
        int64_t calls = 0;
        int64_t destructs = 0;
        auto g = Cache::memoize<int64_t>(
            [&](const int64_t& x) -> int64_t {
                ++calls;
                if (x == 0) {
                    throw parenlib::Failure("zero");
                }
                return x;
            },
            {.destruct = [&](const int64_t&) { ++destructs; }, .expire = expire});
        std::exception_ptr first = plinth_extended::test::raised_exception([&] { g(0); });
        std::exception_ptr second = plinth_extended::test::raised_exception([&] { g(0); });
        ASSERT_NE(first, nullptr);
        // Equal pointers mean the very same exception object was raised again, not a new one with
        // the same text.
        EXPECT_EQ(first, second);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(g(1), 1);  // evicts (or drops) the kept exception
        EXPECT_EQ(destructs, 0);
    }
}

// A memo holds `Ok` of a call's value, or `Error` of the very exception it raised.
TEST(CacheTest, MemoHoldsEachCallsOutcome) {
    // A null `destruct` is accepted. The returned memo gives access to the stored outcomes behind
    // `g`.
    auto [memo, g] = Cache::Keep_all::memoize<int64_t>(nullptr, [](const int64_t& x) -> int64_t {
        if (x < 0) {
            throw parenlib::Failure("negative");
        }
        return x * 2;
    });
    EXPECT_EQ(g(3), 6);
    std::exception_ptr raised = plinth_extended::test::raised_exception([&] { g(-1); });
    ASSERT_NE(raised, nullptr);
    std::optional<Cache::Outcome::t<int64_t>> ok = Cache::Keep_all::find(memo, int64_t{3});
    ASSERT_TRUE(ok.has_value() && ok->is_ok());
    EXPECT_EQ(ok->ok_value(), 6);
    std::optional<Cache::Outcome::t<int64_t>> error = Cache::Keep_all::find(memo, int64_t{-1});
    ASSERT_TRUE(error.has_value() && error->is_error());
    EXPECT_EQ(error->error_value(), raised);
    EXPECT_EQ(Cache::Keep_all::find(memo, int64_t{4}), std::nullopt);
}

TEST(CacheTest, MaxSizeZeroFailsEveryCall) {
    auto g = Cache::memoize<int64_t>([](const int64_t& x) { return x; },
                                     {.expire = Cache::Expire::Lru{0}});
    // The repeated 1 shows that a failed call leaves nothing behind that would make the next one
    // succeed.
    for (int64_t x : {1, 1, 2}) {
        EXPECT_EQ(plinth::test::raised<parenlib::Failure>([&] { g(x); }), cache_out_of_step);
    }
    auto c = Cache::Lru::create<int64_t, int64_t>(nullptr, 0);
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>(
                  [&] { Cache::Lru::add(c, int64_t{1}, int64_t{1}); }),
              cache_out_of_step);
}

// A Break says nothing about the argument, so unlike other exceptions it must not be kept, and the
// key it interrupted must give back its place.
TEST(CacheTest, BreakIsNotKeptAndLeavesTheStrategyInStep) {
    int64_t calls = 0;
    bool interrupt = true;
    std::vector<int64_t> destructed;
    auto [memo, g] =
        Cache::Lru::memoize<int64_t>([&](const int64_t& v) { destructed.push_back(v); },
                                     [&](const int64_t& x) {
                                         ++calls;
                                         // True on the first call alone: the flag is cleared in
                                         // the same step that reads it, so the later call on 1
                                         // runs through.
                                         if (std::exchange(interrupt, false)) {
                                             throw parenlib::Sys::Break();
                                         }
                                         return x * 10;
                                     },
                                     1);
    EXPECT_THROW(g(1), parenlib::Sys::Break);
    EXPECT_EQ(cache_state(memo).first, std::vector<int64_t>{});
    // The next key takes the only place without evicting the interrupted one.
    EXPECT_EQ(g(2), 20);
    // 1 runs again because its interrupted call was not kept, and it evicts 2. That makes three
    // calls in all, with 20 the one destructed value.
    EXPECT_EQ(g(1), 10);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(destructed, std::vector<int64_t>{20});
}

// A `destruct` that raises at its first, middle or last call: the error reaches the caller
// once, strategy and store keep the same keys, every value that went in is either still there
// or was destructed once, and later calls evict as usual.
TEST(CacheTest, RaisingDestructLeavesStrategyAndStoreInStep) {
    using memo_t = Cache::Lru::t<int64_t, Cache::Outcome::t<int64_t>>;
    struct case_ {
        const char* name;
        int64_t max_size;
        // Step i of 3 (keys 1 to max_size are in the cache before the first); each step calls
        // `destruct` once as long as none raised. Answers whether its new key's value went in.
        std::function<bool(const memo_t&, const std::function<int64_t(const int64_t&)>&, int i)>
            step;
    };
    // New keys start just above those already cached: 4, 5 and 6 at size 3, or 2, 3 and 4 at size
    // 1. A value of ten times its key lets a destructed value be traced back to the key it came
    // from.
    const case_ cases[] = {
        {"evicting call", 3, [](auto&, auto& g, int i) { return g(3 + i) == (3 + i) * 10; }},
        {"evicting call, size 1", 1,
         [](auto&, auto& g, int i) { return g(1 + i) == (1 + i) * 10; }},
        {"evicting add", 3,
         [](auto& memo, auto&, int i) {
             Cache::Lru::add(memo, int64_t{3 + i},
                             Cache::Outcome::t<int64_t>(plinth::Result::Ok(int64_t{(3 + i) * 10})));
             return true;
         }},
        {"evicting add, size 1", 1,
         [](auto& memo, auto&, int i) {
             Cache::Lru::add(memo, int64_t{1 + i},
                             Cache::Outcome::t<int64_t>(plinth::Result::Ok(int64_t{(1 + i) * 10})));
             return true;
         }},
        {"remove", 3,
         [](auto& memo, auto&, int i) {
             Cache::Lru::remove(memo, int64_t{i});
             return false;
         }},
        {"clear", 3,
         [](auto& memo, auto&, int i) {
             // One clear makes all three `destruct` calls, so the other steps do nothing.
             if (i == 1) {
                 Cache::Lru::clear(memo);
             }
             return false;
         }},
    };
    for (const case_& c : cases) {
        for (int raise_at : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", raising at destruct call " +
                         std::to_string(raise_at));
            int destructs = 0;
            std::vector<int64_t> destructed;
            auto [memo, g] = Cache::Lru::memoize<int64_t>(
                [&](const int64_t& v) {
                    destructed.push_back(v);
                    // Matches a single call, so `destruct` works again afterwards and the later
                    // evictions can be checked.
                    if (++destructs == raise_at) {
                        throw parenlib::Failure("destruct");
                    }
                },
                [](const int64_t& x) { return x * 10; }, c.max_size);
            std::vector<int64_t> in;  // keys whose value went into the cache
            for (int64_t k = 1; k <= c.max_size; ++k) {
                g(k);
                in.push_back(k);
            }
            std::vector<std::string> raised;
            for (int i = 1; i <= 3; ++i) {
                // Must follow the same numbering as the steps above. For remove and clear it goes
                // unused, as they answer false.
                int64_t key = (c.max_size == 1 ? 1 : 3) + i;
                bool went_in = false;
                std::string r = plinth::test::raised([&] { went_in = c.step(memo, g, i); });
                // A step that raised did not get its value in, so its key is left out of `in`.
                // With size 3 and the second call raising, key 5 is refused and 6 then enters
                // without an eviction.
                if (r != "no exception") {
                    raised.push_back(r);
                } else if (went_in) {
                    in.push_back(key);
                }
            }
            // One entry proves that the error surfaced, and that no later step met it again.
            EXPECT_EQ(raised, std::vector<std::string>{"(Failure destruct)"});
            auto expect_whole = [&] {
                auto [recency, bindings] = cache_state(memo);
                std::vector<int64_t> stored;
                for (const auto& [k, v] : bindings) {
                    stored.push_back(k);
                }
                // Recency is sorted because just the set of keys matters here, and `stored` is
                // already in key order.
                std::sort(recency.begin(), recency.end());
                EXPECT_EQ(recency, stored);
                EXPECT_EQ(memo->strategy.size, static_cast<int64_t>(stored.size()));
                EXPECT_EQ(plinth::Plinth_hashtbl::length(memo->strategy.table),
                          memo->strategy.size);
                EXPECT_LE(memo->strategy.size, c.max_size);
                // Each key whose value went in must be found exactly once, either in the store or
                // among the destructed values; 0 would be a lost value and 2 one destructed twice
                // or while still held.
                for (int64_t k : in) {
                    EXPECT_EQ(std::count(stored.begin(), stored.end(), k) +
                                  std::count(destructed.begin(), destructed.end(), k * 10),
                              1)
                        << "key " << k;
                }
                // Equal totals also rule out strangers, such as a stored key whose call had
                // raised. In the size 3 case with the second call raising, 3, 4 and 6 are stored
                // and 10 and 20 destructed, which matches the five keys in `in`.
                EXPECT_EQ(static_cast<int64_t>(stored.size() + destructed.size()),
                          static_cast<int64_t>(in.size()));
            };
            expect_whole();
            // Later new keys fill the cache and evict as usual.
            for (int64_t k = 10; k < 10 + c.max_size + 2; ++k) {
                // Keys from 10 up were not used before, so each is a miss. There are two more of
                // them than places, enough to fill the cache and evict even if a raise had left it
                // empty.
                EXPECT_EQ(g(k), k * 10);
                in.push_back(k);
            }
            expect_whole();
            EXPECT_EQ(memo->strategy.size, c.max_size);
        }
    }
}

TEST(CacheTest, KeepAllCacheOperations) {
    std::vector<std::string> destructed;
    auto c = Cache::Keep_all::create<int64_t, std::string>(
        [&](const std::string& v) { destructed.push_back(v); });
    Cache::Keep_all::add(c, int64_t{1}, std::string("one"));
    // Replacing a value does not destruct the old one, and removing an absent key does nothing, so
    // the list is still empty below.
    Cache::Keep_all::add(c, int64_t{1}, std::string("uno"));
    Cache::Keep_all::remove(c, int64_t{2});
    EXPECT_EQ(destructed, std::vector<std::string>{});
    EXPECT_EQ(Cache::Keep_all::find(c, int64_t{1}), "uno");
    Cache::Keep_all::add(c, int64_t{2}, std::string("two"));
    Cache::Keep_all::clear(c);
    // Sorted because the order in which `clear` visits the store is not part of what is checked.
    std::sort(destructed.begin(), destructed.end());
    EXPECT_EQ(destructed, (std::vector<std::string>{"two", "uno"}));
    EXPECT_EQ(Cache::Keep_all::find(c, int64_t{1}), std::nullopt);
    // A cleared cache must still accept new entries.
    Cache::Keep_all::add(c, int64_t{3}, std::string("three"));
    EXPECT_EQ(Cache::Keep_all::find(c, int64_t{3}), "three");
}

// `unit` keeps the single outcome of a function without arguments, whether a value or an
// exception.
TEST(CacheTest, UnitRunsOnce) {
    int64_t calls = 0;
    auto once = Cache::unit([&] { return ++calls; });
    EXPECT_EQ(once() + once(), 2);
    EXPECT_EQ(calls, 1);
    auto failing = Cache::unit([&]() -> int64_t {
        ++calls;
        throw parenlib::Failure("unit");
    });
    std::exception_ptr first = plinth_extended::test::raised_exception(failing);
    std::exception_ptr second = plinth_extended::test::raised_exception(failing);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One run of `once` and one of `failing`, on the same counter.
    EXPECT_EQ(calls, 2);
    // Declared before it is assigned, so the function can call itself through the variable. Asking
    // for the value while it is still being computed must raise instead of recursing without end.
    std::function<int64_t()> self;
    self = Cache::unit([&]() -> int64_t { return self() + 1; });
    EXPECT_THROW(self(), parenlib::Lazy::Undefined);
}

// Calls hold what they run: a memoised function (under each policy) or `unit` whose function
// drops the caller's only handle to it, and a `destruct` that drops the caller's only handle to
// its cache, finish their calls.
TEST(CacheTest, CallsHoldWhatTheyRun) {
    const std::pair<const char*, Cache::Expire::t> policies[] = {
        {"keep all", Cache::Expire::Keep_all{}},
        {"lru", Cache::Expire::Lru{2}},
        {"keep one", Cache::Expire::Keep_one{}},
    };
    for (const auto& [name, expire] : policies) {
        SCOPED_TRACE(name);
        std::function<int64_t(const int64_t&)> m;
        m = Cache::memoize<int64_t>(
            [&m, offset = std::vector<int64_t>{5}](const int64_t& x) {
                // Drops the last outside handle while the function is running. The next line reads
                // the captured vector, which would already be destroyed if the call did not hold
                // the function itself.
                m = nullptr;
                return x + offset.at(0);
            },
            {.expire = expire});
        const int64_t x = 1;
        EXPECT_EQ(m(x), 6);
        // The handle must still be empty: finishing the call does not bring it back.
        EXPECT_FALSE(m);
    }
    std::function<std::vector<int64_t>()> u;
    u = Cache::unit([&u] {
        u = nullptr;
        return std::vector<int64_t>{5};
    });
    EXPECT_EQ(u(), std::vector<int64_t>{5});
    EXPECT_FALSE(u);

    using kept = Cache::Keep_all::t<int64_t, std::string>;
    std::optional<kept> c;
    std::vector<std::string> destructed;
    for (bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clear" : "remove");
        c = Cache::Keep_all::create<int64_t, std::string>([&](const std::string& v) {
            destructed.push_back(v);
            // Destroys the caller's handle from inside the cache operation that was given `*c`, so
            // that operation must hold the cache's state itself until it is done.
            c.reset();
        });
        Cache::Keep_all::add(*c, int64_t{1}, std::string("one"));
        if (clearing) {
            Cache::Keep_all::clear(*c);
        } else {
            Cache::Keep_all::remove(*c, int64_t{1});
        }
        EXPECT_FALSE(c.has_value());
    }
    // One value for each pass, so neither `remove` nor `clear` destructed it twice.
    EXPECT_EQ(destructed, (std::vector<std::string>{"one", "one"}));
}

}  // namespace
