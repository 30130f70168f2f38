/*
 * Tests the combinators for deferred results that may be errors. The helpers `ok` and `error` go
 * through `later`, so each result they make is still undetermined when a combinator receives it,
 * and `drain` must run before a test peeks. `never` stands in list places that must not be waited
 * for: if one were, the combined result would stay undetermined.
 */
#include "concurrency/kernel/deferred/nimbic_or_error.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using plinth::unit;
using V = std::vector<int64_t>;

class Or_error_test : public nimbic::test::kernel {};

// A deferred result that a later job determines.
template <typename T>
Nimbic_or_error::t<T> later(plinth::Or_error::t<T> r) {
    Ivar::t<plinth::Or_error::t<T>> i = Ivar::create<plinth::Or_error::t<T>>();
    Scheduler::add_job(
        Execution_context::main(), [i, r](unit) { Ivar::fill(i, r); }, unit{});
    return Ivar::read(i);
}
template <typename T>
Nimbic_or_error::t<T> ok(T v) {
    return later(plinth::Or_error::t<T>(plinth::Result::Ok(std::move(v))));
}
template <typename T = int64_t>
Nimbic_or_error::t<T> error(const char* text) {
    return later<T>(plinth::Or_error::error_string(text));
}
template <typename T>
std::string error_text(const Nimbic_or_error::t<T>& d) {
    // Valid only for a deferred already determined with an error: the result of `peek` is
    // dereferenced unchecked.
    return plinth::Error::to_string_hum(Deferred::peek(d)->error_value());
}

TEST_F(Or_error_test, MonadSetStopsAtTheFirstError) {
    using namespace Nimbic_or_error::Monad_infix;
    int applied = 0;
    // The parentheses are needed because `|` binds tighter than `>>=`. The value goes from 1 to 2,
    // then to 20.
    auto chained =
        (ok<int64_t>(1) >>= [](int64_t v) { return ok(v + 1); }) | [](int64_t v) { return v * 10; };
    auto stopped = error("e") >>= [&applied](int64_t v) {
        ++applied;
        return ok(v);
    };
    auto collected =
        Nimbic_or_error::all(std::vector{ok<int64_t>(0), ok<int64_t>(1), ok<int64_t>(2)});
    // Nothing after the first error is waited for.
    auto first = Nimbic_or_error::all(
        std::vector{ok<int64_t>(0), error("a"), Nimbic_or_error::never<int64_t>(), error("b")});
    // `ignore` drops a value but keeps an error, so "c" still comes through.
    auto ignored = Nimbic_or_error::all_ignore(
        std::vector{Nimbic_or_error::ignore(ok<int64_t>(1)), Nimbic_or_error::ignore(error("c"))});
    auto joined = Nimbic_or_error::join(Nimbic_or_error::return_(ok<int64_t>(5)));
    drain();
    EXPECT_EQ(Deferred::peek(chained)->ok_value(), 20);
    EXPECT_EQ(error_text(stopped), "e");
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(Deferred::peek(collected)->ok_value(), (V{0, 1, 2}));
    EXPECT_EQ(error_text(first), "a");
    EXPECT_EQ(error_text(ignored), "c");
    EXPECT_EQ(Deferred::peek(joined)->ok_value(), 5);
}

// `all_unit` and `iter` give the first error in list order, alone: later errors are not
// combined with it.
TEST_F(Or_error_test, AllUnitAndIterGiveTheFirstError) {
    namespace L = Nimbic_or_error::List;
    auto fine = L::all_unit({ok(unit{}), Nimbic_or_error::ok_unit(), ok(unit{})});
    auto failed = L::all_unit({ok(unit{}), error<unit>("a"), error<unit>("b")});
    auto not_waited = L::all_unit({error<unit>("a"), Nimbic_or_error::never<unit>()});
    V called;
    auto parallel = L::iter(
        V{0, 1, 2},
        [&called](int64_t x) {
            called.push_back(x);
            return x == 0 ? ok(unit{}) : error<unit>(x == 1 ? "one" : "two");
        },
        Deferred::how::Parallel);
    // Checked before the drain: `Parallel` calls the function on all elements at once, even though
    // 1 and 2 give errors. It also comes before the sequential run, which appends to the same
    // vector.
    EXPECT_EQ(called, (V{0, 1, 2}));
    // Without `Parallel`, each call waits for the previous result. The error at 1 stops the walk,
    // so only 0 and 1 are appended.
    auto sequential = L::iter(V{0, 1, 2}, [&called](int64_t x) {
        called.push_back(x);
        return x == 1 ? error<unit>("one") : ok(unit{});
    });
    drain();
    EXPECT_TRUE(Deferred::peek(fine)->is_ok());
    EXPECT_EQ(error_text(failed), "a");
    EXPECT_EQ(error_text(not_waited), "a");
    EXPECT_EQ(error_text(parallel), "one");
    EXPECT_EQ(error_text(sequential), "one");
    EXPECT_EQ(called, (V{0, 1, 2, 0, 1}));
}

}  // namespace
