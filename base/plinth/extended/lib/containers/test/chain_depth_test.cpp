// Values built by a loop, each step on top of the previous value, are read and then dropped at
// depths of 10, 100,000 and 1,000,000 on a thread with a small stack: forcing, pulling,
// walking and releasing such a chain must not nest one call per step. The deepest rows run in
// the optimised build only: under the sanitizer they take longer than a test may, and 100,000
// levels on a 256 KiB stack already leave no room for a call per level.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/iter.hpp"
#include "base/plinth/extended/lib/containers/lazy_list.hpp"
#include "base/plinth/extended/lib/containers/lazy_m.hpp"
#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/lib/core/test/small_stack_thread.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Iter = plinth_extended::Iter;
namespace Lazy_list = plinth_extended::Lazy_list;
namespace Lazy_m = plinth_extended::Lazy_m;
namespace Ls = plinth_extended::Lazy_sequence;

// Held, in copies, at the bottom of a chain: the last copy to go counts one drop, so a chain
// released all the way down leaves the count at 1.
struct chain_bottom {
    // Points at the counter in `build_read_drop`, which has to outlive all copies of the bottom.
    int64_t* dropped;
    // The `int` itself is not used; the use count tells how many copies are alive. Each
    // `chain_bottom{...}` starts its own count, so a bottom made twice would show as two drops.
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    // The body runs before the members are destroyed, so a use count of 1 means this is the last
    // copy. Declaring the destructor also removes the implicit moves: moving a lambda that holds a
    // bottom copies the bottom, and both objects share the count.
    ~chain_bottom() {
        if (copies.use_count() == 1) {
            ++*dropped;
        }
    }
};

// Builds `bottom(&dropped)`, then `depth` times `x = step(x, i)`, reads the result with
// `read`, drops it, and answers what was read and how many bottoms were dropped.
template <typename Bottom, typename Step, typename Read>
std::string build_read_drop(int64_t depth, Bottom bottom, Step step, Read read) {
    // Declared outside the inner block because destructors still write to it while `x` goes.
    int64_t dropped = 0;
    std::string got;
    {
        auto x = bottom(&dropped);
        for (int64_t i = 0; i < depth; ++i) {
            // The new value holds the previous one, and the assignment gives up the loop's own
            // handle on it. In the end `x` owns the chain, so its release has to work down through
            // the levels.
            x = step(x, i);
        }
        got = read(x);
    }
    // Read after the block has ended: a 0 here means that the release did not get to the bottom.
    return got + " dropped " + std::to_string(dropped);
}

// One shape: `run(depth)` gives `build_read_drop`'s answer, `expected(depth)` what it should be.
struct chain_shape {
    // Becomes part of a test's name, so it has to be letters, digits or underscores and unique
    // within its array.
    const char* name;
    std::function<std::string(int64_t)> run;
    std::function<std::string(int64_t)> expected;
};
// Stands as `expected` by itself where the value read equals the depth, giving `10 dropped 1` at
// depth 10. Other shapes call it with the value they work out.
std::string dropped_once(int64_t read) {
    return std::to_string(read) + " dropped 1";
}

// ---- lazy sequences ----

auto ls_bottom(std::vector<int64_t> xs) {
    return [xs](int64_t* dropped) {
        // `b` is captured for its lifetime alone: it goes when this function, below all the
        // levels, is released.
        return Ls::initialize([b = chain_bottom{dropped}, xs] { return Ls::of_list(xs); });
    };
}
std::string ls_sum(const Ls::t<int64_t>& s) {
    return std::to_string(Ls::fold(s, int64_t{0}, [](int64_t a, int64_t x) { return a + x; }));
}
std::string ls_length(const Ls::t<int64_t>& s) {
    return std::to_string(Ls::length(s));
}

const chain_shape lazy_sequence_shapes[] = {
    {"ConsInFront",
     [](int64_t depth) {
         // Each cell's tail is a function that holds the sequence below. The bottom is empty, so
         // the length is the depth.
         return build_read_drop(
             depth, ls_bottom({}),
             [](const Ls::t<int64_t>& s, int64_t i) { return Ls::cons(i, [s] { return s; }); },
             ls_length);
     },
     dropped_once},
    {"ProtectedNodes",
     [](int64_t depth) {
         // Counts the close functions that ran. Each node must close once, so depth 10 reads as `5
         // closed 10 dropped 1`.
         int64_t closes = 0;
         return build_read_drop(
             depth, ls_bottom({5}),
             [&closes](const Ls::t<int64_t>& s, int64_t) {
                 return Ls::t<int64_t>(Ls::Protected<int64_t>{[&closes] { ++closes; }, s});
             },
             [&closes](const Ls::t<int64_t>& s) {
                 // The sum has to be taken first: folding is what runs the close functions, and in
                 // a single `+` expression `closes` might be read before the fold.
                 std::string sum = ls_sum(s);
                 return sum + " closed " + std::to_string(closes);
             });
     },
     [](int64_t depth) { return "5 closed " + dropped_once(depth); }},
    {"DelayedNodes",
     [](int64_t depth) {
         // A level merely hands on the one below, so the first element is reached by running
         // through all the delayed nodes.
         return build_read_drop(
             depth, ls_bottom({7}),
             [](const Ls::t<int64_t>& s, int64_t) { return Ls::initialize([s] { return s; }); },
             ls_sum);
     },
     [](int64_t) { return dropped_once(7); }},
    {"ChainedMaps",
     [](int64_t depth) {
         return build_read_drop(
             depth, ls_bottom({5}),
             [](const Ls::t<int64_t>& s, int64_t) {
                 return Ls::map(s, [](int64_t x) { return x + 1; });
             },
             ls_sum);
     },
     [](int64_t depth) { return dropped_once(5 + depth); }},
    {"ChainedFilters",
     [](int64_t depth) {
         // The level built first, i = 0, drops the 1, and the levels above let everything pass.
         // The skipping thus happens at the far end of the chain, and the sum is 2.
         return build_read_drop(
             depth, ls_bottom({1, 2}),
             [](const Ls::t<int64_t>& s, int64_t i) {
                 return Ls::filter(s, [i](int64_t x) { return i > 0 || x > 1; });
             },
             ls_sum);
     },
     [](int64_t) { return dropped_once(2); }},
    {"ChainedConcatMaps",
     [](int64_t depth) {
         return build_read_drop(
             depth, ls_bottom({4}),
             [](const Ls::t<int64_t>& s, int64_t) {
                 return Ls::concat_map(s, [](int64_t x) { return std::vector<int64_t>{x}; });
             },
             ls_sum);
     },
     [](int64_t) { return dropped_once(4); }},
    {"NestedConcats",
     [](int64_t depth) {
         // The empty part comes first, so each level has to step over it to get to the chain
         // below.
         return build_read_drop(
             depth, ls_bottom({1, 2}),
             [](const Ls::t<int64_t>& s, int64_t) {
                 return Ls::concat_seq_list<int64_t>({Ls::empty<int64_t>(), s});
             },
             ls_sum);
     },
     [](int64_t) { return dropped_once(3); }},
};

// ---- lazy values ----

Lazy_m::t<int64_t> lm_bottom(int64_t* dropped) {
    // The function keeps the bottom alive and yields 0, so what is read comes from the levels
    // above.
    return Lazy_m::of_fun([b = chain_bottom{dropped}] { return int64_t{0}; });
}
std::string lm_force(const Lazy_m::t<int64_t>& x) {
    return std::to_string(Lazy_m::force(x));
}

const chain_shape lazy_m_shapes[] = {
    {"ChainedMaps",
     [](int64_t depth) {
         return build_read_drop(
             depth, lm_bottom,
             [](const Lazy_m::t<int64_t>& x, int64_t) {
                 return Lazy_m::map(x, [](int64_t v) { return v + 1; });
             },
             lm_force);
     },
     dropped_once},
    {"ChainedBinds",
     [](int64_t depth) {
         // The function returns another unforced value, so a level has two things to force: the
         // value below and its own result. Each level adds 2, which gives 20 at depth 10.
         return build_read_drop(
             depth, lm_bottom,
             [](const Lazy_m::t<int64_t>& x, int64_t) {
                 return Lazy_m::bind(
                     x, [](int64_t v) { return Lazy_m::of_fun([v] { return v + 2; }); });
             },
             lm_force);
     },
     [](int64_t depth) { return dropped_once(2 * depth); }},
    {"BindsHandingOnTheChainBelow",
     [](int64_t depth) {
         // Here the chain hangs in the function of the bind, not in its source. Forcing a level
         // hands back another unforced bind, down to the 0, so the results have to be followed
         // without nesting.
         return build_read_drop(
             depth, lm_bottom,
             [](const Lazy_m::t<int64_t>& x, int64_t i) {
                 return Lazy_m::bind(Lazy_m::of_val(i), [x](int64_t) { return x; });
             },
             lm_force);
     },
     [](int64_t) { return dropped_once(0); }},
    {"ChainedMapsDroppedUnforced",
     [](int64_t depth) {
         // Nothing is forced, so the release meets the functions still in place, one inside the
         // other, and must get to the bottom all the same.
         return build_read_drop(
             depth, lm_bottom,
             [](const Lazy_m::t<int64_t>& x, int64_t) {
                 return Lazy_m::map(x, [](int64_t v) { return v + 1; });
             },
             [](const Lazy_m::t<int64_t>&) { return std::string("unforced"); });
     },
     [](int64_t) { return std::string("unforced dropped 1"); }},
};

// ---- lazy lists ----

using lazy_ints = Lazy_list::t<int64_t>;

auto ll_bottom(std::vector<int64_t> xs) {
    return [xs](int64_t* dropped) {
        // A lazy list is itself a lazy value, so `bind` can put the bottom beneath it. The 0 is
        // thrown away and the elements come from `xs`.
        return Lazy_m::bind(Lazy_m::of_fun([b = chain_bottom{dropped}] { return 0; }),
                            [xs](int) { return Lazy_list::of_list(xs); });
    };
}
// The optional from `nth` is read without a test, so the bottom needs at least one element.
std::string ll_first(const lazy_ints& l) {
    return std::to_string(*Lazy_list::nth(l, 0));
}
std::string ll_sum(const lazy_ints& l) {
    return std::to_string(
        Lazy_list::fold_left([](int64_t a, int64_t x) { return a + x; }, int64_t{0}, l));
}
// Adds at the end, so the bottom's first element stays first and reading it goes down through all
// the levels.
lazy_ints ll_snoc(const lazy_ints& l, int64_t i) {
    return Lazy_list::snoc(l, i);
}

const chain_shape lazy_list_shapes[] = {
    {"Snocs",
     [](int64_t depth) { return build_read_drop(depth, ll_bottom({3}), ll_snoc, ll_first); },
     [](int64_t) { return dropped_once(3); }},
    {"AppendsOfOneElement",
     [](int64_t depth) {
         return build_read_drop(
             depth, ll_bottom({4}),
             [](const lazy_ints& l, int64_t i) {
                 return Lazy_list::append(l, Lazy_list::return_(i));
             },
             ll_first);
     },
     [](int64_t) { return dropped_once(4); }},
    {"ChainedMaps",
     [](int64_t depth) {
         return build_read_drop(
             depth, ll_bottom({5}),
             [](const lazy_ints& l, int64_t) {
                 return Lazy_list::map(l, [](int64_t x) { return x + 1; });
             },
             ll_sum);
     },
     [](int64_t depth) { return dropped_once(5 + depth); }},
    {"ChainedFilters",
     [](int64_t depth) {
         return build_read_drop(
             depth, ll_bottom({1, 2}),
             [](const lazy_ints& l, int64_t i) {
                 return Lazy_list::filter([i](int64_t x) { return i > 0 || x > 1; }, l);
             },
             ll_sum);
     },
     [](int64_t) { return dropped_once(2); }},
    {"NestedConcats",
     [](int64_t depth) {
         // Wraps the list in a list of one and flattens it again, so the first element stays 6.
         return build_read_drop(
             depth, ll_bottom({6}),
             [](const lazy_ints& l, int64_t) { return Lazy_list::concat(Lazy_list::return_(l)); },
             ll_first);
     },
     [](int64_t) { return dropped_once(6); }},
    {"SnocsDroppedUnforced",
     [](int64_t depth) {
         return build_read_drop(depth, ll_bottom({3}), ll_snoc,
                                [](const lazy_ints&) { return std::string("unforced"); });
     },
     [](int64_t) { return std::string("unforced dropped 1"); }},
};

// ---- pull iterators ----

auto iter_bottom(std::vector<int64_t> xs) {
    return [xs](int64_t* dropped) {
        // Pulling moves `i` on, so the elements can be read through once. After the last one `i`
        // stays at the size and the answer remains `nullopt`.
        return Iter::make<int64_t>([xs, b = chain_bottom{dropped}, i = size_t{0}]() mutable {
            return i < xs.size() ? std::optional<int64_t>(xs[i++]) : std::nullopt;
        });
    };
}
std::string iter_sum(const Iter::t<int64_t>& it) {
    return std::to_string(Iter::fold(it, int64_t{0}, [](int64_t a, int64_t x) { return a + x; }));
}

const chain_shape iter_shapes[] = {
    {"ChainedMaps",
     [](int64_t depth) {
         return build_read_drop(
             depth, iter_bottom({5}),
             [](const Iter::t<int64_t>& it, int64_t) {
                 return Iter::map(it, [](int64_t x) { return x + 1; });
             },
             iter_sum);
     },
     [](int64_t depth) { return dropped_once(5 + depth); }},
    {"ChainedFilters",
     [](int64_t depth) {
         return build_read_drop(
             depth, iter_bottom({1, 2}),
             [](const Iter::t<int64_t>& it, int64_t i) {
                 return Iter::filter(it, [i](int64_t x) { return i > 0 || x > 1; });
             },
             iter_sum);
     },
     [](int64_t) { return dropped_once(2); }},
    {"NestedConcats",
     [](int64_t depth) {
         return build_read_drop(
             depth, iter_bottom({1, 2}),
             [](const Iter::t<int64_t>& it, int64_t) {
                 return Iter::concat<int64_t>({Iter::empty<int64_t>(), it});
             },
             iter_sum);
     },
     [](int64_t) { return dropped_once(3); }},
};

struct chain_case {
    // Points into one of the arrays above, which live as long as the program.
    const chain_shape* shape;
    int64_t depth;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `chain_case`.
void PrintTo(const chain_case& c, std::ostream* os) {
    *os << c.shape->name << " at depth " << c.depth;
}

class ChainDepth : public testing::TestWithParam<chain_case> {};

TEST_P(ChainDepth, ReadAndDroppedInConstantStack) {
    const chain_case& c = GetParam();
    // Skips the 1,000,000 rows alone; those of 100,000 still run under the sanitizer.
    if (c.depth > 100'000 && plinth::test::sanitized) {
        GTEST_SKIP() << "too slow under the sanitizer";
    }
    std::string got;
    // Building, reading and dropping all happen inside `run`, so all three use the small stack.
    // The finished string comes out by reference and is compared afterwards.
    plinth::test::run_on_small_stack([&] { got = c.shape->run(c.depth); });
    EXPECT_EQ(got, c.shape->expected(c.depth));
}

// The array and the loop variable are references because the cases keep `&s`; the address of a
// copy would dangle. Three depths for seven sequence shapes give 21 cases.
template <size_t N>
std::vector<chain_case> chain_cases(const chain_shape (&shapes)[N]) {
    std::vector<chain_case> cases;
    for (const chain_shape& s : shapes) {
        for (int64_t depth : {10, 100'000, 1'000'000}) {
            cases.push_back({&s, depth});
        }
    }
    return cases;
}
// Gives names such as `Snocs_100000`.
std::string chain_case_name(const testing::TestParamInfo<chain_case>& info) {
    return std::string(info.param.shape->name) + "_" + std::to_string(info.param.depth);
}

// The prefixes keep the suites apart, so names such as `ChainedMaps` can occur in several arrays.
INSTANTIATE_TEST_SUITE_P(LazySequence, ChainDepth,
                         testing::ValuesIn(chain_cases(lazy_sequence_shapes)), chain_case_name);
INSTANTIATE_TEST_SUITE_P(LazyM, ChainDepth, testing::ValuesIn(chain_cases(lazy_m_shapes)),
                         chain_case_name);
INSTANTIATE_TEST_SUITE_P(LazyList, ChainDepth, testing::ValuesIn(chain_cases(lazy_list_shapes)),
                         chain_case_name);
INSTANTIATE_TEST_SUITE_P(Iter, ChainDepth, testing::ValuesIn(chain_cases(iter_shapes)),
                         chain_case_name);

}  // namespace
