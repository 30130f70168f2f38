/*
 * Tests iterators that are pulled one element at a time: next gives an element, or none at the
 * end, and progress may report how much has been consumed. Copies and derived iterators share the
 * state of their source, so pulling through one moves the others, and a consumer uses up what it
 * is handed; tests that need a fresh start build a new iterator. The later tests let callbacks
 * pull, rebind or drop the very iterator in use, keeping heap data in closures so that one
 * released too early would show.
 */
#include "base/plinth/extended/lib/containers/iter.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/test/copy_tally.hpp"
#include "base/plinth/extended/lib/containers/test/scratch_text_file.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Iter = plinth_extended::Iter;
using plinth::test::raised;
using plinth_extended::test::copy_tally;
using plinth_extended::test::expect_copies_linear;
using Iter_ints = std::vector<int64_t>;

// Drains the iterator, so the one passed in has nothing left afterwards.
Iter_ints iter_all(const Iter::t<int64_t>& it) {
    return Iter::to_list(it, [](int64_t x) { return x; });
}

TEST(IterProgress, ProgressString) {
    // No progress gives an empty text; otherwise the share becomes a whole percentage, so 0.123
    // prints as 12%.
    const std::vector<std::pair<std::optional<double>, std::string>> cases = {
        {std::nullopt, ""}, {0.0, " (0%)"}, {0.5, " (50%)"}, {1.0, " (100%)"}, {0.123, " (12%)"},
    };
    for (const auto& [progress, text] : cases) {
        EXPECT_EQ(Iter::progress_string(progress), text);
    }
}

TEST(IterProgress, ProgressByConstructor) {
    Iter::t<int64_t> three = Iter::of_array<int64_t>({7, 8, 9});
    // Progress is elements taken over the array's length, read before each pull: 0/3, 1/3, 2/3.
    // The pull of the last element already brings it to 1.
    for (double expected : {0.0, 1.0 / 3, 2.0 / 3}) {
        EXPECT_EQ(Iter::progress(three), expected);
        Iter::next(three);
    }
    EXPECT_EQ(Iter::progress(three), 1.0);
    EXPECT_EQ(Iter::next(three), std::nullopt);
    std::optional<double> none_taken = Iter::progress(Iter::of_array<int64_t>({}));
    // With an empty array the share is 0/0, so a value is present but is not a number. Such a
    // value is unequal even to itself, hence isnan instead of an equality check.
    ASSERT_TRUE(none_taken.has_value());
    EXPECT_TRUE(std::isnan(*none_taken));

    Iter::t<int64_t> nothing = Iter::of_opt<int64_t>(std::nullopt);
    // With no element to give, the iterator counts as finished from the start; with one, progress
    // jumps from 0 to 1 on the pull.
    EXPECT_EQ(Iter::progress(nothing), 1.0);
    EXPECT_EQ(Iter::next(nothing), std::nullopt);
    Iter::t<int64_t> one = Iter::of_opt<int64_t>(5);
    EXPECT_EQ(Iter::progress(one), 0.0);
    EXPECT_EQ(Iter::next(one), 5);
    EXPECT_EQ(Iter::progress(one), 1.0);
    EXPECT_EQ(Iter::next(one), std::nullopt);

    EXPECT_EQ(Iter::progress(Iter::empty<int64_t>()), 1.0);
    // A list reports no progress, unlike an array, and neither does make when it gets no progress
    // function.
    EXPECT_EQ(Iter::progress(Iter::of_list<int64_t>({1})), std::nullopt);
    EXPECT_EQ(Iter::progress(Iter::make<int64_t>([] { return std::optional<int64_t>(); })),
              std::nullopt);
    Iter::t<int64_t> with_progress = Iter::make<int64_t>(
        [] { return std::optional<int64_t>(1); }, [] { return std::optional<double>(0.25); });
    // map passes its source's progress on. filter and concat report none, even with a predicate
    // that keeps everything or with a single source.
    EXPECT_EQ(Iter::progress(Iter::map(with_progress, [](int64_t x) { return x; })), 0.25);
    EXPECT_EQ(Iter::progress(Iter::filter(with_progress, [](int64_t) { return true; })),
              std::nullopt);
    EXPECT_EQ(Iter::progress(Iter::concat<int64_t>({with_progress})), std::nullopt);
}

TEST(IterValues, ConstructorsAndConsumers) {
    int steps = 0;
    // Returns the element and the next state. From 3 it yields 30, 20, 10 and reaches state 0, the
    // stop value, at which the function is not called: three steps.
    auto countdown = [&steps](int64_t n) {
        ++steps;
        return std::pair(n * 10, n - 1);
    };
    EXPECT_EQ(iter_all(Iter::unfold(int64_t{3}, countdown, int64_t{0})), (Iter_ints{30, 20, 10}));
    EXPECT_EQ(steps, 3);
    // The starting state already equals the stop value, so nothing is produced and the step count
    // stays at 3.
    EXPECT_EQ(iter_all(Iter::unfold(int64_t{0}, countdown, int64_t{0})), Iter_ints{});
    EXPECT_EQ(steps, 3);

    EXPECT_EQ(iter_all(Iter::concat<int64_t>({})), Iter_ints{});
    // The empty iterator in the middle must be passed over rather than end the whole.
    EXPECT_EQ(
        iter_all(Iter::concat<int64_t>({Iter::of_list<int64_t>({1, 2}), Iter::empty<int64_t>(),
                                        Iter::of_array<int64_t>({3})})),
        (Iter_ints{1, 2, 3}));
    // Each source is pulled until its first none, never again.
    int pulls = 0;
    // Counts pulls of a source that is finished at once. joined moves on to the list for its 4,
    // and the further next after the end must not ask this source again, so the count stays at 1.
    Iter::t<int64_t> once = Iter::make<int64_t>([&pulls] {
        ++pulls;
        return std::optional<int64_t>();
    });
    Iter::t<int64_t> joined = Iter::concat<int64_t>({once, Iter::of_list<int64_t>({4})});
    EXPECT_EQ(iter_all(joined), Iter_ints{4});
    EXPECT_EQ(Iter::next(joined), std::nullopt);
    EXPECT_EQ(pulls, 1);

    // A function rather than a value, since each check below consumes the iterator it gets.
    auto source = [] { return Iter::of_list<int64_t>({1, 2, 3, 4}); };
    EXPECT_EQ(iter_all(Iter::map(source(), [](int64_t x) { return x * x; })),
              (Iter_ints{1, 4, 9, 16}));
    EXPECT_EQ(iter_all(Iter::filter(source(), [](int64_t x) { return x % 2 == 0; })),
              (Iter_ints{2, 4}));
    // 100 - 1 - 2 - 3 - 4 = 90.
    EXPECT_EQ(Iter::fold(source(), int64_t{100}, [](int64_t a, int64_t x) { return a - x; }), 90);
    // An empty result leaves the element out, so 1 and 2 vanish.
    EXPECT_EQ(Iter::to_list_opt(source(),
                                [](int64_t x) {
                                    return x > 2 ? std::optional<std::string>(std::to_string(x))
                                                 : std::nullopt;
                                }),
              (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(Iter::to_array(source(), [](int64_t x) { return -x; }), (Iter_ints{-1, -2, -3, -4}));
    Iter_ints seen;
    Iter::i(source(), [&seen](int64_t x) { seen.push_back(x); });
    EXPECT_EQ(seen, (Iter_ints{1, 2, 3, 4}));

    Iter::t<int64_t> searched = source();
    // find stops at the first match, having taken 1 and 2, so the iterator can be used further and
    // gives 3 next. for_all then takes the 4, which fails the test, and nothing remains.
    EXPECT_EQ(Iter::find(searched, [](int64_t x) { return x > 1; }), 2);
    EXPECT_EQ(Iter::next(searched), 3);
    EXPECT_FALSE(Iter::for_all(searched, [](int64_t x) { return x < 4; }));
    EXPECT_EQ(Iter::next(searched), std::nullopt);
    // On an empty iterator the predicate does not matter: for_all holds though it would answer
    // false, and exists fails though it would answer true.
    EXPECT_TRUE(Iter::for_all(Iter::empty<int64_t>(), [](int64_t) { return false; }));
    EXPECT_FALSE(Iter::exists(Iter::empty<int64_t>(), [](int64_t) { return true; }));
    EXPECT_TRUE(Iter::exists(source(), [](int64_t x) { return x == 4; }));
}

TEST(IterValues, Failures) {
    Iter::t<int64_t> one = Iter::of_list<int64_t>({1});
    EXPECT_EQ(Iter::next_exn(one), 1);
    // The single element is gone, so this pull finds the end and raises instead of giving none.
    EXPECT_EQ(raised([&] { Iter::next_exn(one); }), "(Failure\"Iter.next_exn None\")");
    // The iterator is already exhausted here; the next check gets the same exception from elements
    // that do not match.
    EXPECT_EQ(raised([&] { Iter::find(one, [](int64_t) { return true; }); }), "Not_found");
    EXPECT_EQ(raised([] {
                  Iter::find(Iter::of_list<int64_t>({1, 2}), [](int64_t x) { return x > 5; });
              }),
              "Not_found");
}

// Adapts input_line, which signals the end with an empty optional, to the form of_channel and
// channel expect: a function that throws End_of_file when there is nothing more to read.
std::string iter_read_line(const plinth::In_channel::t& ic) {
    std::optional<std::string> line = plinth::In_channel::input_line(ic);
    if (!line.has_value()) {
        throw parenlib::End_of_file();
    }
    return *line;
}

TEST(IterChannel, LinesAndProgressOfAFile) {
    // The lines take 6, 7 and 6 bytes with their line breaks, 19 in all. Progress is the channel's
    // position over that size, so it is 6/19 after the first line and 1 after the third.
    plinth_extended::test::Scratch_text_file file("first\nsecond\nthird\n");
    plinth::In_channel::with_file(file.path(), [](const plinth::In_channel::t& ic) {
        Iter::t<std::string> lines = Iter::of_channel(ic, iter_read_line);
        EXPECT_EQ(Iter::progress(lines), 0.0);
        EXPECT_EQ(Iter::next(lines), "first");
        EXPECT_EQ(Iter::progress(lines), 6.0 / 19);
        EXPECT_EQ(Iter::next(lines), "second");
        EXPECT_EQ(Iter::next(lines), "third");
        EXPECT_EQ(Iter::progress(lines), 1.0);
        EXPECT_EQ(Iter::next(lines), std::nullopt);
        // Asking again after the end gives none once more, not an exception.
        EXPECT_EQ(Iter::next(lines), std::nullopt);
    });
    plinth::In_channel::with_file(file.path(), [](const plinth::In_channel::t& ic) {
        // The given total replaces the file's size: after the first line progress is 6/38, about
        // 0.158, which is rounded to 16%.
        Iter::t<std::string> lines = Iter::of_channel(ic, iter_read_line, {.total = 38});
        Iter::next(lines);
        EXPECT_EQ(Iter::progress_string(Iter::progress(lines)), " (16%)");
        // A reading failure other than the end passes to the caller.
        Iter::t<std::string> failing =
            Iter::of_channel(ic, [](const plinth::In_channel::t&) -> std::string {
                throw parenlib::Failure("read");
            });
        EXPECT_EQ(raised([&] { Iter::next(failing); }), "(Failure read)");
    });
    std::vector<std::string> read;
    plinth::In_channel::with_file(file.path(), [&read](const plinth::In_channel::t& ic) {
        // Calls the function until it throws End_of_file. The function does its own reading, so
        // how much one call consumes is up to it.
        Iter::channel(
            ic, [&read](const plinth::In_channel::t& c) { read.push_back(iter_read_line(c)); });
    });
    EXPECT_EQ(read, (std::vector<std::string>{"first", "second", "third"}));

    // Once the channel is closed its position cannot be read: no progress, no exception.
    plinth::In_channel::t closed = plinth::In_channel::create(file.path());
    // Made while the channel is open and called once it is closed; the last check makes a second
    // one from the closed channel.
    Iter::progress_fn progress = Iter::channel_progress(closed);
    plinth::In_channel::close(closed);
    EXPECT_EQ(progress(), std::nullopt);
    EXPECT_EQ(Iter::channel_progress(closed)(), std::nullopt);
}

// Iterators built on an unfold, and a copy of it, advance the unfold's one state: nothing is
// replayed to the source after a derived iterator took elements from it.
TEST(IterSharing, DerivedIteratorsAdvanceTheUnfold) {
    using derive = Iter::t<int64_t> (*)(const Iter::t<int64_t>&);
    struct row {
        const char* name;
        derive on;
    };
    const row rows[] = {
        {"map",
         [](const Iter::t<int64_t>& u) { return Iter::map(u, [](int64_t x) { return x; }); }},
        {"filter",
         [](const Iter::t<int64_t>& u) { return Iter::filter(u, [](int64_t) { return true; }); }},
        {"concat", [](const Iter::t<int64_t>& u) { return Iter::concat<int64_t>({u}); }},
        {"a copy", [](const Iter::t<int64_t>& u) { return Iter::t<int64_t>(u); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Counts up from 0 and so does not meet the stop value -1; the source has to be pulled
        // with next, because draining it would not end here.
        Iter::t<int64_t> u = Iter::unfold(
            int64_t{0}, [](int64_t s) { return std::pair(s, s + 1); }, int64_t{-1});
        Iter::t<int64_t> d = r.on(u);
        // d takes 0 and 1 from the shared state, u goes on with 2, and d follows with 3. With
        // separate states u would start again at 0.
        EXPECT_EQ(Iter::next(d), 0);
        EXPECT_EQ(Iter::next(d), 1);
        EXPECT_EQ(Iter::next(u), 2);
        EXPECT_EQ(Iter::next(d), 3);
    }
}

// An iterator built on another copies nothing from it, where copying the source's functions
// made building k of them grow with k * k.
TEST(IterSharing, StackedIteratorsCopyLinearly) {
    using stack_one = Iter::t<int64_t> (*)(const Iter::t<int64_t>&, int64_t*, int64_t*);
    struct row {
        const char* name;
        stack_one stack;
    };
    const row rows[] = {
        {"map",
         [](const Iter::t<int64_t>& it, int64_t* copies, int64_t* calls) {
             // The tally is part of the closure, so copying the closure copies the tally with it.
             return Iter::map(it, [tally = copy_tally(copies), calls](int64_t x) {
                 ++*calls;
                 return x;
             });
         }},
        {"filter",
         [](const Iter::t<int64_t>& it, int64_t* copies, int64_t* calls) {
             // This predicate keeps everything, and the map above returns its argument, so any
             // number of layers still yields 1 to 10.
             return Iter::filter(it, [tally = copy_tally(copies), calls](int64_t) {
                 ++*calls;
                 return true;
             });
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Given the expected elements, a maker of fresh sources, the function that adds a layer,
        // and iter_all to drain the stack.
        expect_copies_linear<Iter::t<int64_t>>(
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            [] {
                return Iter::of_list<int64_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            },
            r.stack, iter_all);
    }
}

// A source whose function pulls the concatenation holding it: the inner pull finishes the
// source and the concatenation moves past it, dropping its last reference while the outer call
// of its function still runs; the pull holds it until the call is done.
TEST(IterReentry, SourcePullingItsConcatenationStaysAliveForTheCall) {
    using wrap = Iter::t<int64_t> (*)(Iter::t<int64_t>);
    struct row {
        const char* name;
        wrap place;
    };
    const row rows[] = {
        {"directly", [](Iter::t<int64_t> a) { return a; }},
        {"under a map",
         [](Iter::t<int64_t> a) { return Iter::map(a, [](int64_t x) { return x; }); }},
        {"under a filter",
         [](Iter::t<int64_t> a) { return Iter::filter(a, [](int64_t) { return true; }); }},
        {"in a nested concat", [](Iter::t<int64_t> a) { return Iter::concat<int64_t>({a}); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Empty at first: the source's function needs a variable to refer to before the
        // concatenation that contains the source can be built.
        std::optional<Iter::t<int64_t>> c;
        int calls = 0;
        // The offset lives in the function's own closure, freed with the source.
        std::vector<int64_t> offset{7};
        Iter::t<int64_t> source =
            Iter::make<int64_t>([&c, &calls, offset]() -> std::optional<int64_t> {
                // The second call comes from the pull made inside the first one, and ending here
                // is what makes the concatenation move on to the list.
                if (calls++ > 0) {
                    return std::nullopt;
                }
                std::optional<int64_t> x = Iter::next(*c);
                // Reads the captured offset after the inner pull has finished the source. The
                // inner pull got 1000 from the list, so the outer one answers 1000 + 7 = 1007.
                return x.has_value() ? std::optional<int64_t>(*x + offset.at(0)) : std::nullopt;
            });
        // The source is moved in, so no handle to it stays behind in this function that could keep
        // it alive.
        c = Iter::concat<int64_t>({r.place(std::move(source)), Iter::of_list<int64_t>({1000})});
        EXPECT_EQ(Iter::next(*c), 1007);
        // The inner pull already took the list's one element.
        EXPECT_EQ(Iter::next(*c), std::nullopt);
        EXPECT_EQ(calls, 2);
    }
}

// A consumer holds the iterator it was handed: its function may give the caller's variable
// another iterator or drop the last handle to the one being walked, and the walk still sees
// every element of the one handed, once, in order, and answers as an undisturbed walk would.
TEST(IterReentry, ConsumersHoldTheIteratorHanded) {
    // Optional, so that a disturbance can drop the handle altogether as well as replace it.
    using var = std::optional<Iter::t<int64_t>>;
    // Runs one consumer over `*v`, calling `touch` before each element's use; its answer, then
    // the elements its function saw.
    using consume = std::function<Iter_ints(var & v, const std::function<void()>& touch)>;
    struct row {
        const char* name;
        consume run;
    };
    // Turns a yes or no into a number that can be appended to the elements seen.
    const auto count = [](bool b) { return Iter_ints{b ? 1 : 0}; };
    const std::vector<row> rows = {
        {"i",
         [](var& v, const std::function<void()>& touch) {
             Iter_ints seen;
             Iter::i(*v, [&](int64_t x) {
                 // Runs before x is recorded, so the disturbance strikes in the middle of the
                 // first call.
                 touch();
                 seen.push_back(x);
             });
             return seen;
         }},
        {"reduce",
         [](var& v, const std::function<void()>& touch) {
             return Iter::reduce(*v, Iter_ints{}, [&](Iter_ints acc, int64_t x) {
                 touch();
                 acc.push_back(x);
                 return acc;
             });
         }},
        {"fold",
         [](var& v, const std::function<void()>& touch) {
             return Iter::fold(*v, Iter_ints{}, [&](Iter_ints acc, int64_t x) {
                 touch();
                 acc.push_back(x);
                 return acc;
             });
         }},
        {"find",
         [](var& v, const std::function<void()>& touch) {
             Iter_ints seen;
             const int64_t found = Iter::find(*v, [&](int64_t x) {
                 touch();
                 seen.push_back(x);
                 // 6 is the last element, so the predicate sees all six before find answers: 1 to
                 // 6, then the 6 found. A search that ended earlier would leave the rest of the
                 // walk untested.
                 return x == 6;
             });
             seen.push_back(found);
             return seen;
         }},
        {"exists",
         [count](var& v, const std::function<void()>& touch) {
             Iter_ints seen;
             const bool r = Iter::exists(*v, [&](int64_t x) {
                 touch();
                 seen.push_back(x);
                 // Matches at the last element too, so the result is 1 to 6 followed by 1.
                 return x == 6;
             });
             seen.push_back(count(r)[0]);
             return seen;
         }},
        {"for_all",
         [count](var& v, const std::function<void()>& touch) {
             Iter_ints seen;
             const bool r = Iter::for_all(*v, [&](int64_t x) {
                 touch();
                 seen.push_back(x);
                 // True for all six elements, so for_all has no reason to stop early; the result
                 // is 1 to 6 followed by 1.
                 return x < 7;
             });
             seen.push_back(count(r)[0]);
             return seen;
         }},
        {"to_list",
         [](var& v, const std::function<void()>& touch) {
             // No separate record is needed from here on: the list or array returned is itself the
             // elements seen.
             return Iter::to_list(*v, [&](int64_t x) {
                 touch();
                 return x;
             });
         }},
        {"to_list_opt",
         [](var& v, const std::function<void()>& touch) {
             return Iter::to_list_opt(*v, [&](int64_t x) {
                 touch();
                 return std::optional<int64_t>(x);
             });
         }},
        {"to_array",
         [](var& v, const std::function<void()>& touch) {
             return Iter::to_array(*v, [&](int64_t x) {
                 touch();
                 return x;
             });
         }},
        {"to_array_opt",
         [](var& v, const std::function<void()>& touch) {
             return Iter::to_array_opt(*v, [&](int64_t x) {
                 touch();
                 return std::optional<int64_t>(x);
             });
         }},
    };
    struct disturbance {
        const char* name;
        std::function<void(var& v)> act;
    };
    const std::vector<disturbance> disturbances = {
        {"rebinds the variable",
         [](var& v) {
             // A consumer that went back to the variable for its next element would bring these
             // values into its answer.
             v = Iter::of_list<int64_t>({900, 901, 902});
         }},
        {"drops the last handle", [](var& v) { v.reset(); }},
    };
    for (const row& r : rows) {
        var plain = Iter::of_list<int64_t>({1, 2, 3, 4, 5, 6});
        // The undisturbed run supplies the expected answer, so the table does not have to spell it
        // out.
        const Iter_ints expected = r.run(plain, [] {});
        // Two empty answers would compare equal and prove nothing.
        ASSERT_FALSE(expected.empty()) << r.name;
        for (const disturbance& d : disturbances) {
            SCOPED_TRACE(std::string(r.name) + ", whose function " + d.name);
            var v = Iter::of_list<int64_t>({1, 2, 3, 4, 5, 6});
            bool done = false;
            EXPECT_EQ(r.run(v,
                            [&] {
                                // Strikes once, at the first element, and marks itself done before
                                // acting. The other five elements are then walked with the
                                // caller's variable already changed.
                                if (!std::exchange(done, true)) {
                                    d.act(v);
                                }
                            }),
                      expected);
        }
    }
}

// The other calls that run a caller's function on what they were handed: a progress function
// that drops the iterator it reports on, and a reading function that rebinds the channel.
TEST(IterReentry, ProgressAndChannelHoldWhatTheyWereHanded) {
    std::optional<Iter::t<int64_t>> it;
    // The answer lives in the function's own closure, freed with the iterator.
    std::vector<double> answer{0.25};
    it = Iter::make<int64_t>([] { return std::optional<int64_t>(); },
                             [&it, answer]() -> std::optional<double> {
                                 // Destroys the caller's only handle from within the iterator's
                                 // own function. The captured vector is read after this, so
                                 // progress must keep the iterator until the function has
                                 // returned.
                                 it.reset();
                                 return answer.at(0);
                             });
    EXPECT_EQ(Iter::progress(*it), 0.25);

    // The other channel reads the same file from its start.
    plinth_extended::test::Scratch_text_file file("one\ntwo\nthree\n");
    plinth::In_channel::t ic = plinth::In_channel::create(file.path());
    // A second handle to the first channel, needed to close it at the end, since ic will refer to
    // the other one by then.
    const plinth::In_channel::t handed = ic;
    const plinth::In_channel::t other = plinth::In_channel::create(file.path());
    std::vector<std::string> lines;
    Iter::channel(ic, [&](const plinth::In_channel::t& c) {
        lines.push_back(iter_read_line(c));
        // Reading must stay with the channel handed in. Had it followed ic after the first line,
        // the other channel would start over and the lines would be one, one, two, three.
        ic = other;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
    // These channels were opened with create and not with_file, so the test closes both itself.
    plinth::In_channel::close(handed);
    plinth::In_channel::close(other);
}

}  // namespace
