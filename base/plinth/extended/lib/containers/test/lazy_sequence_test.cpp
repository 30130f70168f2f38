#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/exception.hpp"

namespace {

namespace Ls = plinth_extended::Lazy_sequence;
using plinth::test::raised;
using Ls_ints = std::vector<int64_t>;

Ls::t<int64_t> ls_of(Ls_ints l) {
    return Ls::of_list(std::move(l));
}

// A source of 1 to 4 that counts how often it was opened (its `Delayed` function ran) and
// closed (its finaliser ran).
struct Ls_counting_source {
    int opens = 0;
    int closes = 0;
    Ls::t<int64_t> seq() {
        return Ls::protect([this] { ++closes; },
                           [this] {
                               ++opens;
                               return ls_of({1, 2, 3, 4});
                           });
    }
};

std::string ls_text(const std::vector<int64_t>& l) {
    std::string s;
    for (int64_t x : l) {
        s += (s.empty() ? "" : " ") + std::to_string(x);
    }
    return s;
}

std::string ls_opt_text(const std::optional<int64_t>& x) {
    return x.has_value() ? std::to_string(*x) : "-";
}

std::string
ls_pairs_text(const std::vector<std::pair<std::optional<int64_t>, std::optional<int64_t>>>& l) {
    std::string s;
    for (const auto& [a, b] : l) {
        s += (s.empty() ? "" : " ") + ls_opt_text(a) + "," + ls_opt_text(b);
    }
    return s;
}

int64_t ls_fail(int64_t) {
    throw parenlib::Failure("called");
}

// What each consumer leaves in the counts: one open and one close per traversal, whether it
// ends normally or by a failure, and nothing at all while sequences are only built.
TEST(LazySequenceResources, EachTraversalOpensAndClosesOnce) {
    struct Case {
        const char* name;
        std::function<std::string(Ls::t<int64_t>)> consume;
        std::string result;
        int traversals;
    };
    const std::vector<Case> cases = {
        {"building only",
         [](Ls::t<int64_t> s) {
             auto mapped = Ls::map(s, ls_fail);
             auto zipped = Ls::zip_full(s, mapped);
             auto flat = Ls::concat_seq_list<int64_t>({s, mapped});
             auto kept =
                 Ls::filter(Ls::filter_map_partial(s,
                                                   [](int64_t) -> Ls::stop_or_continue<int64_t> {
                                                       throw parenlib::Failure("called");
                                                   }),
                            [](int64_t) -> bool { throw parenlib::Failure("called"); });
             return std::string("built");
         },
         "built", 0},
        {"to_list of a map",
         [](Ls::t<int64_t> s) {
             return ls_text(Ls::to_list(Ls::map(s, [](int64_t x) { return x + 1; })));
         },
         "2 3 4 5", 1},
        {"fold",
         [](Ls::t<int64_t> s) {
             return std::to_string(
                 Ls::fold(s, int64_t{100}, [](int64_t a, int64_t x) { return a + x; }));
         },
         "110", 1},
        {"zip_full with itself",
         [](Ls::t<int64_t> s) { return ls_pairs_text(Ls::to_list(Ls::zip_full(s, s))); },
         "1,1 2,2 3,3 4,4", 2},
        {"a failing mapping function",
         [](Ls::t<int64_t> s) { return raised([&] { Ls::to_list(Ls::map(s, ls_fail)); }); },
         "(Failure called)", 1},
        {"a failing fold function",
         [](Ls::t<int64_t> s) {
             return raised(
                 [&] { Ls::fold(s, int64_t{0}, [](int64_t, int64_t x) { return ls_fail(x); }); });
         },
         "(Failure called)", 1},
        {"find stopping early",
         [](Ls::t<int64_t> s) {
             return ls_opt_text(Ls::find(s, [](int64_t x) { return x == 2; }));
         },
         "2", 1},
        {"length_if_at_most stopping early",
         [](Ls::t<int64_t> s) { return ls_opt_text(Ls::length_if_at_most(1, s)); }, "-", 1},
        {"concat of the source twice",
         [](Ls::t<int64_t> s) {
             return ls_text(Ls::to_list(Ls::concat_seq_list<int64_t>({s, s})));
         },
         "1 2 3 4 1 2 3 4", 2},
    };
    for (const Case& c : cases) {
        Ls_counting_source source;
        EXPECT_EQ(c.consume(source.seq()), c.result) << c.name;
        EXPECT_EQ(source.opens, c.traversals) << c.name;
        EXPECT_EQ(source.closes, c.traversals) << c.name;
    }
}

// Two iterators on one source, step by step: each opens its own traversal and holds its
// finaliser until it is closed.
TEST(LazySequenceResources, TwoIteratorsHoldTheirOwnFinalisers) {
    Ls_counting_source source;
    Ls::t<int64_t> s = source.seq();
    std::vector<Ls::Iterator::t<int64_t>> its = {Ls::Iterator::create(s), Ls::Iterator::create(s)};
    EXPECT_EQ(source.opens, 0);
    enum class Op { get, peek, close };
    struct Step {
        Op op;
        size_t it;
        std::optional<int64_t> answer;
        int opens;
        int closes;
    };
    const std::vector<Step> steps = {
        {Op::get, 0, 1, 1, 0},
        {Op::peek, 0, 2, 1, 0},
        {Op::get, 1, 1, 2, 0},
        {Op::peek, 1, 2, 2, 0},
        {Op::get, 0, 2, 2, 0},
        {Op::get, 1, 2, 2, 0},
        {Op::get, 0, 3, 2, 0},
        {Op::close, 0, std::nullopt, 2, 1},
        {Op::get, 1, 3, 2, 1},
        {Op::close, 1, std::nullopt, 2, 2},
        {Op::close, 0, std::nullopt, 2, 2},
        {Op::close, 1, std::nullopt, 2, 2},
        {Op::get, 0, std::nullopt, 2, 2},
        {Op::peek, 0, std::nullopt, 2, 2},
        {Op::get, 1, std::nullopt, 2, 2},
        {Op::peek, 1, std::nullopt, 2, 2},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::optional<int64_t> answer;
        switch (step.op) {
        case Op::get:
            answer = Ls::Iterator::get(its[step.it]);
            break;
        case Op::peek:
            answer = Ls::Iterator::peek(its[step.it]);
            break;
        case Op::close:
            Ls::Iterator::close(its[step.it]);
            break;
        }
        EXPECT_EQ(answer, step.answer) << "step " << i;
        EXPECT_EQ(source.opens, step.opens) << "step " << i;
        EXPECT_EQ(source.closes, step.closes) << "step " << i;
    }
}

// A finaliser that raises `text`.
Ls::finaliser ls_failing_finaliser(std::string text) {
    return [text] { throw parenlib::Failure(text); };
}

// Finalisers run most recently registered first; their failures combine from the left, after
// the consumer's own.
TEST(LazySequenceResources, FinaliserFailuresCombineMostRecentFirst) {
    // `first` is registered before `second`, and `second` before `third`.
    auto three = [](bool third_fails) {
        return Ls::protect(ls_failing_finaliser("first"), [third_fails] {
            return Ls::protect(ls_failing_finaliser("second"), [third_fails] {
                return Ls::protect(
                    third_fails ? ls_failing_finaliser("third") : [] {},
                    [] {
                        return ls_of({1, 2});
                    });
            });
        });
    };
    auto one = Ls::protect(ls_failing_finaliser("only"), [] { return ls_of({1, 2}); });
    auto sum = [](Ls::t<int64_t> s) {
        return [s] { Ls::fold(s, int64_t{0}, [](int64_t a, int64_t x) { return a + x; }); };
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string raised;
    };
    const std::vector<Case> cases = {
        {"one failing finaliser after a fold", sum(one), "(Failure only)"},
        {"two failing finalisers", sum(three(false)),
         "(exn.Finally(Failure second)(Failure first))"},
        {"three failing finalisers", sum(three(true)),
         "(exn.Finally(exn.Finally(Failure third)(Failure second))(Failure first))"},
        {"the consumer fails too", [one] { Ls::iter(one, [](int64_t x) { ls_fail(x); }); },
         "(exn.Finally(Failure called)(Failure only))"},
        {"an early exit", [one] { Ls::length_if_at_most(0, one); }, "(Failure only)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised(c.run), c.raised) << c.name;
    }
}

}  // namespace
