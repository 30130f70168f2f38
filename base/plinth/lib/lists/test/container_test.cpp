/*
 * These tests cover the operations Container::Make derives from a fold, the early exit of
 * With_return, and the monads made by Monad::Make and Monad::Make2. The container tests use a
 * collection whose fold logs each element it hands out, so they can check how far a query went as
 * well as what it answered. The monad tests supply small `bind` and `return_` pairs and exercise
 * the operations derived from them, one pair logging what it binds to show where a sequence stops.
 */
#include "base/plinth/lib/lists/container.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/with_return.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using testing_matchers::IsOk;
using testing_matchers::IsOkAndHolds;

// A collection known only by its fold, which records every element it hands out.
struct counted {
    std::vector<int64_t> items;
    // Mutable because `fold` receives the collection as const yet has to log into it.
    mutable std::vector<int64_t> visited;
};
struct counted_desc {
    using t = counted;
    using elt = int64_t;
    template <typename Acc, typename F>
    static Acc fold(const t& c, Acc init, F&& f) {
        for (int64_t x : c.items) {
            // Logged before `f` runs, so the element on which `f` leaves the loop is still
            // recorded. The loop has no stop signal of its own: a query can end early only by
            // throwing out of `f`.
            c.visited.push_back(x);
            init = f(std::move(init), x);
        }
        return init;
    }
};
using C = Container::Make<counted_desc>;

TEST(Container, EmptyCollectionsAnswerWithoutCallingF) {
    const counted empty;
    bool called = false;
    // The assignment yields true, so a stray call would set the flag and also make `exists` answer
    // true.
    auto f = [&](int64_t) { return called = true; };
    EXPECT_EQ(C::length(empty), 0);
    EXPECT_TRUE(C::is_empty(empty));
    EXPECT_FALSE(C::exists(empty, f));
    EXPECT_TRUE(C::for_all(empty, f));
    EXPECT_EQ(C::count(empty, f), 0);
    EXPECT_EQ(C::find(empty, f), std::nullopt);
    // `find_map` needs a function that returns an optional, so it gets its own lambda, and
    // `called` does not watch this line.
    EXPECT_EQ(C::find_map(empty, [&](int64_t x) { return std::optional(x); }), std::nullopt);
    EXPECT_FALSE(C::mem(empty, 1));
    EXPECT_TRUE(C::to_list(empty).empty());
    EXPECT_TRUE(C::to_array(empty).empty());
    EXPECT_FALSE(called);
}

TEST(Container, EarlyStoppingQueriesVisitNothingAfterTheDecidingElement) {
    using ints = std::vector<int64_t>;
    // One query per row: `run` checks its answer, and `visited` lists the elements the fold must
    // have handed out by then.
    struct row {
        const char* name;
        std::function<void(const counted&)> run;
        ints visited;
    };
    const row rows[] = {
        {"is_empty", [](const counted& c) { EXPECT_FALSE(C::is_empty(c)); }, {1}},
        {"exists",
         [](const counted& c) { EXPECT_TRUE(C::exists(c, [](int64_t x) { return x == 2; })); },
         {1, 2}},
        {"for_all",
         [](const counted& c) { EXPECT_FALSE(C::for_all(c, [](int64_t x) { return x < 2; })); },
         {1, 2}},
        {"find",
         [](const counted& c) { EXPECT_EQ(C::find(c, [](int64_t x) { return x > 1; }), 2); },
         {1, 2}},
        {"find_map",
         [](const counted& c) {
             EXPECT_EQ(C::find_map(c,
                                   [](int64_t x) {
                                       return x == 2 ? std::optional<std::string>("two")
                                                     : std::nullopt;
                                   }),
                       "two");
         },
         {1, 2}},
        {"mem", [](const counted& c) { EXPECT_TRUE(C::mem(c, 1)); }, {1}},
        {"count visits all",
         [](const counted& c) { EXPECT_EQ(C::count(c, [](int64_t x) { return x > 1; }), 2); },
         {1, 2, 3}},
        {"to_list",
         [](const counted& c) {
             EXPECT_EQ(C::to_list(c), (ints{1, 2, 3}));
         },
         {1, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built anew for each row, because the log only grows and would otherwise carry over from
        // the previous query.
        const counted c{{1, 2, 3}, {}};
        r.run(c);
        EXPECT_EQ(c.visited, r.visited);
    }
    const counted c{{1, 2, 3}, {}};
    std::vector<int64_t> args;
    // A custom equality receives the sought value first and the element second, so 7 against 1
    // logs 7 * 10 + 1 = 71. Returning false each time makes the search run through all three
    // elements.
    C::mem(c, 7, [&](int64_t a, int64_t x) {
        args.push_back(a * 10 + x);
        return false;
    });
    EXPECT_EQ(args, (ints{71, 72, 73}));
}

TEST(WithReturn, YieldsTheBodyResultOrTheReturnedValue) {
    EXPECT_EQ(With_return::with_return<int>([](const With_return::t<int>&) { return 1; }), 1);
    int after = 0;
    EXPECT_EQ(With_return::with_return<int>([&](const With_return::t<int>& r) {
                  for (int i = 0; i < 10; ++i) {
                      // The return comes before the increment, so `after` counts only the rounds
                      // for i = 0 to 4 and ends at 5, and the final `return 0` is not reached.
                      if (i == 5) {
                          r.return_(5);
                      }
                      ++after;
                  }
                  return 0;
              }),
              5);
    EXPECT_EQ(after, 5);
}

TEST(WithReturn, NestedCallsEndOnlyTheirOwnCall) {
    const int outer = With_return::with_return<int>([](const With_return::t<int>& o) {
        // The inner body returns through the outer handle, so the inner call must let it pass and
        // `return 2` is skipped. The explicit `-> int` is needed because a body without a return
        // statement would be deduced as void.
        With_return::with_return<int>([&](const With_return::t<int>&) -> int { o.return_(1); });
        return 2;
    });
    EXPECT_EQ(outer, 1);
    const int inner = With_return::with_return<int>([](const With_return::t<int>&) {
        // Here the inner handle ends only the inner call: `v` becomes 3 and the outer body carries
        // on to give 13.
        const int v = With_return::with_return<int>(
            [](const With_return::t<int>& i) -> int { i.return_(3); });
        return v + 10;
    });
    EXPECT_EQ(inner, 13);
}

// Two misuses are covered: a body that catches the exception behind `return_` and then finishes
// normally, and a handle used after its own call has ended.
TEST(WithReturn, SwallowedReturnAndLateReturnFail) {
    try {
        With_return::with_return<int>([](const With_return::t<int>& r) {
            try {
                r.return_(1);
            } catch (const parenlib::Exception&) {
                // swallowed on purpose: the call must notice
            }
            return 0;
        });
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "with_return exited normally despite return being called");
    }
    std::optional<With_return::t<int>> kept;
    With_return::with_return<int>([&](const With_return::t<int>& r) {
        // Copies the handle out of its call, which then ends normally with 0.
        kept = r;
        return 0;
    });
    try {
        // The running call does not own this handle, so it must not take 4 as its result; the
        // exception travels on to the handler below.
        With_return::with_return<int>([&](const With_return::t<int>&) -> int { kept->return_(4); });
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)), "(Return)");
    }
}

// An option monad built by the one-parameter builder.
struct option_basic {
    // The result type is whatever optional `f` returns, so a bind may change the element type. An
    // empty `m` gives an empty result without calling `f`.
    template <typename A, typename F>
    static auto bind(const std::optional<A>& m, F&& f) -> std::invoke_result_t<F&, const A&> {
        if (!m.has_value()) {
            return std::nullopt;
        }
        return f(*m);
    }
    template <typename A>
    static std::optional<std::decay_t<A>> return_(A&& x) {
        return std::forward<A>(x);
    }
};
using Opt = Monad::Make<std::optional, option_basic>;

TEST(Monad, DerivedOperations) {
    EXPECT_EQ(Opt::map(std::optional<int64_t>(2), [](int64_t x) { return x + 1; }), 3);
    EXPECT_EQ(Opt::join(std::optional<std::optional<int64_t>>(std::optional<int64_t>(4))), 4);
    EXPECT_TRUE(Opt::ignore(std::optional<int64_t>(1)).has_value());
    using opts = std::vector<std::optional<int64_t>>;
    EXPECT_EQ(Opt::all(opts{1, 2, 3}), (std::vector<int64_t>{1, 2, 3}));
    // An empty list succeeds with an empty vector, which differs from the empty optional that a
    // failed element gives on the next line.
    EXPECT_EQ(Opt::all(opts{}), std::vector<int64_t>{});
    EXPECT_EQ(Opt::all(opts{1, std::nullopt, 3}), std::nullopt);
    EXPECT_TRUE(Opt::all_ignore({}).has_value());
    EXPECT_FALSE(Opt::all_ignore({std::monostate{}, std::nullopt}).has_value());
    // Long eager chains stay flat.
    EXPECT_EQ(Opt::all(opts(1'000'000, 1))->size(), 1'000'000u);
}

// Records the value of every `int` computation it binds.
std::vector<int> bound_log;
struct traced_basic {
    template <typename A, typename F>
    static auto bind(const std::optional<A>& m, F&& f) -> std::invoke_result_t<F&, const A&> {
        // Only `int` computations are logged, which leaves out binds over other types such as
        // vectors. An empty optional is logged as -1.
        if constexpr (std::is_same_v<A, int>) {
            bound_log.push_back(m.value_or(-1));
        }
        return m.has_value() ? f(*m) : std::nullopt;
    }
    template <typename A>
    static std::optional<std::decay_t<A>> return_(A&& x) {
        return std::forward<A>(x);
    }
};

TEST(Monad, AllStopsBindingAfterAFailure) {
    using M = Monad::Make<std::optional, traced_basic>;
    // The log is a global shared by all uses of this monad, so it is emptied before the run.
    bound_log.clear();
    EXPECT_EQ(M::all(std::vector<std::optional<int>>{1, std::nullopt, 3}), std::nullopt);
    // The 1 is bound, then the empty element is logged as -1; the 3 is absent because nothing is
    // bound after the failure.
    EXPECT_EQ(bound_log, (std::vector<int>{1, -1}));
}

// A result monad built by the two-parameter builder: the error type is carried through.
struct result_basic {
    template <typename A, typename E, typename F>
    static auto bind(const Result::t<A, E>& m, F&& f) -> std::invoke_result_t<F&, const A&> {
        if (m.is_error()) {
            // Only the error is passed on, not `m` itself, because the value type of the result
            // may differ from A while E stays the same.
            return Result::Error(m.error_value());
        }
        return f(m.ok_value());
    }
    // E appears only in the return type, so it cannot be deduced from the argument and the caller
    // has to name it.
    template <typename A, typename E>
    static Result::t<A, E> return_(A x) {
        return Result::Ok(std::move(x));
    }
};
using Res = Monad::Make2<Result::t, result_basic>;

TEST(Monad, TwoParameterBuilderCarriesTheErrorType) {
    using r = Result::t<int64_t, std::string>;
    EXPECT_EQ(Res::map(r(Result::Ok(int64_t{2})), [](int64_t x) { return x * 3; }),
              r(Result::Ok(int64_t{6})));
    EXPECT_EQ(Res::map(r(Result::Error(std::string("e"))), [](int64_t x) { return x * 3; }),
              r(Result::Error(std::string("e"))));
    // Two different errors show which one wins: `all` must report "first", the earlier in the
    // list.
    const std::vector<r> rs = {Result::Ok(int64_t{1}), Result::Error(std::string("first")),
                               Result::Error(std::string("second"))};
    EXPECT_EQ(Res::all(rs),
              (Result::t<std::vector<int64_t>, std::string>(Result::Error(std::string("first")))));
    EXPECT_EQ(
        Res::all(std::vector<r>{Result::Ok(int64_t{1}), Result::Ok(int64_t{2})}),
        (Result::t<std::vector<int64_t>, std::string>(Result::Ok(std::vector<int64_t>{1, 2}))));
    EXPECT_THAT(Res::ignore(r(Result::Ok(int64_t{1}))), IsOk());
    // Joining removes one layer, from a result holding a result of 5 to a result holding 5; both
    // layers have the same error type.
    EXPECT_THAT(Res::join(Result::t<r, std::string>(Result::Ok(r(Result::Ok(int64_t{5}))))),
                IsOkAndHolds(5));
}

}  // namespace
}  // namespace plinth
