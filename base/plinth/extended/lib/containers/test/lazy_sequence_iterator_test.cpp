/*
 * Checks when an iterator opens its source and when it runs the finalisers: at the end, on close,
 * after failures, in scoped use, under concatenation, and when a producer closes the iterator that
 * is reading it. Most tests build a sequence with protect whose producer and finaliser bump
 * counters, read it through an iterator or a consumer, then compare the counters and the text that
 * raised gives for the exception. The closures point at counters on the test's stack, so those
 * must outlive every sequence and iterator built on them.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/extended/lib/containers/test/scratch_text_file.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Lsi = plinth_extended::Lazy_sequence;
namespace Lsi_it = plinth_extended::Lazy_sequence::Iterator;
using plinth::test::raised;

// A source that counts its opens and closes; `elements` may end with a producer failure.
struct Lsi_source {
    int opens = 0;
    int closes = 0;
    Lsi::t<int64_t> seq(std::vector<int64_t> elements, bool then_fail = false,
                        bool close_fails = false) {
        // Both closures capture this, so the Lsi_source must stay at its address for as long as a
        // sequence made from it can be read or closed. The elements are copied in, which lets each
        // traversal start from the full list.
        return Lsi::protect(
            [this, close_fails] {
                // Counted before the throw, so a close that fails still counts as having run.
                ++closes;
                if (close_fails) {
                    throw parenlib::Failure("close");
                }
            },
            [this, elements, then_fail] {
                ++opens;
                // The tail function runs when reading goes past the last element. With {1} and
                // then_fail the first get returns 1 and the second raises; with an empty list the
                // first read raises.
                return Lsi::prepend_list(elements, [then_fail]() -> Lsi::t<int64_t> {
                    if (then_fail) {
                        throw parenlib::Failure("producer");
                    }
                    return Lsi::empty<int64_t>();
                });
            });
    }
};

// The finalisers run when a reading call meets the end, not when the last element is read.
TEST(LazySequenceIterator, ReadingToTheEndClosesOnce) {
    Lsi_source source;
    Lsi_it::t<int64_t> it = Lsi_it::create(source.seq({1, 2, 3}));
    for (int64_t i = 1; i <= 3; ++i) {
        EXPECT_TRUE(Lsi_it::has_next(it));
        EXPECT_EQ(Lsi_it::get_exn(it), i);
    }
    EXPECT_EQ(source.closes, 0);
    EXPECT_EQ(Lsi_it::get(it), std::nullopt);
    EXPECT_EQ(source.closes, 1);
    EXPECT_FALSE(Lsi_it::has_next(it));
    // On an iterator that has ended get_exn raises where get returns nullopt. The expected text
    // includes its own quotes.
    EXPECT_EQ(raised([&] { Lsi_it::get_exn(it); }), "\"Option.value_exn None\"");
    // Closing after the end must not run the finaliser a second time, so closes stays at 1.
    Lsi_it::close(it);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(source.closes, 1);
}

// A failure in the producer or in the close leaves the iterator ended: later reads give nullopt,
// and the finaliser does not run again. Each block has its own source, so its counts start from
// zero.
TEST(LazySequenceIterator, FailuresCloseTheIterator) {
    {
        Lsi_source source;
        Lsi_it::t<int64_t> it = Lsi_it::create(source.seq({1}, true));
        EXPECT_EQ(Lsi_it::get(it), 1);
        EXPECT_EQ(raised([&] { Lsi_it::get(it); }), "(Failure producer)");
        EXPECT_EQ(source.closes, 1);
        EXPECT_EQ(Lsi_it::get(it), std::nullopt);
        EXPECT_EQ(source.closes, 1);
    }
    {
        // The close's failure replaces the producer's.
        Lsi_source source;
        Lsi_it::t<int64_t> it = Lsi_it::create(source.seq({}, true, true));
        // The list is empty, so even a peek reaches the failing producer, and the close that
        // follows fails as well.
        EXPECT_EQ(raised([&] { Lsi_it::peek(it); }), "(Failure close)");
        EXPECT_EQ(Lsi_it::peek(it), std::nullopt);
        EXPECT_EQ(source.closes, 1);
    }
    {
        // A failing close leaves the iterator closed.
        Lsi_source source;
        Lsi_it::t<int64_t> it = Lsi_it::create(source.seq({1, 2}, false, true));
        EXPECT_EQ(Lsi_it::get(it), 1);
        EXPECT_EQ(raised([&] { Lsi_it::close(it); }), "(Failure close)");
        // "no exception" is the text raised gives when the function returns normally, so this
        // second close has to be silent.
        EXPECT_EQ(raised([&] { Lsi_it::close(it); }), "no exception");
        EXPECT_EQ(Lsi_it::get(it), std::nullopt);
        EXPECT_EQ(source.closes, 1);
    }
}

// Every row has to leave exactly one open and one close, whether its body returns early, raises,
// or reads to the end.
TEST(LazySequenceIterator, ScopedUsesCloseOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void(Lsi_source&)> run;
        std::string raised;
    };
    auto sum = [](Lsi_it::t<int64_t> it) {
        return Lsi_it::fold(it, int64_t{0}, [](int64_t a, int64_t x) { return a + x; });
    };
    const std::vector<Case> cases = {
        {"with_sequence returning early",
         [](Lsi_source& s) {
             EXPECT_EQ(Lsi_it::with_sequence(
                           s.seq({5, 6}), [](Lsi_it::t<int64_t>& it) { return Lsi_it::get(it); }),
                       5);
         },
         "no exception"},
        {"with_sequence raising",
         [](Lsi_source& s) {
             Lsi_it::with_sequence(s.seq({5, 6}), [](Lsi_it::t<int64_t>& it) -> int {
                 // This read opens the source. Without it opens would stay at 0 and the check
                 // after the run would fail.
                 Lsi_it::get(it);
                 throw parenlib::Failure("body");
             });
         },
         "(Failure body)"},
        {"with_sequence and its close raising",
         [](Lsi_source& s) {
             Lsi_it::with_sequence(s.seq({5, 6}, false, true), [](Lsi_it::t<int64_t>& it) -> int {
                 Lsi_it::get(it);
                 throw parenlib::Failure("body");
             });
         },
         "(exn.Finally(Failure body)(Failure close))"},
        {"fold after a get",
         [sum](Lsi_source& s) {
             Lsi_it::t<int64_t> it = Lsi_it::create(s.seq({1, 2, 3}));
             Lsi_it::get(it);
             // The fold goes on from where the get stopped: 1 is already consumed, leaving 2 + 3 =
             // 5.
             EXPECT_EQ(sum(it), 5);
         },
         "no exception"},
        {"iter with a failing function",
         [](Lsi_source& s) {
             Lsi_it::iter(Lsi_it::create(s.seq({1, 2, 3})), [](int64_t x) {
                 // Failing on 2 leaves 3 unread, so the close cannot come from reaching the end.
                 if (x == 2) {
                     throw parenlib::Failure("f");
                 }
             });
         },
         "(Failure f)"},
    };
    for (const Case& c : cases) {
        Lsi_source source;
        EXPECT_EQ(raised([&] { c.run(source); }), c.raised) << c.name;
        EXPECT_EQ(source.opens, 1) << c.name;
        EXPECT_EQ(source.closes, 1) << c.name;
    }
}

// An inner sequence is closed as soon as it is exhausted; what is left when the traversal
// ends is closed by concat's own finaliser.
TEST(LazySequenceIterator, ConcatClosesEachInnerSequenceWhenItEnds) {
    Lsi_source first;
    Lsi_source second;
    Lsi_source outer;
    auto seqs = [&] {
        return Lsi::protect(
            [&outer] { ++outer.closes; },
            [&] {
                return Lsi::of_list<Lsi::t<int64_t>>({first.seq({1, 2}), second.seq({3, 4})});
            });
    };
    Lsi_it::t<int64_t> it = Lsi_it::create(Lsi::concat(seqs()));
    EXPECT_EQ(Lsi_it::get(it), 1);
    EXPECT_EQ(Lsi_it::get(it), 2);
    // Reading 3 first meets the end of the first inner sequence, which closes it, and then opens
    // the second.
    EXPECT_EQ(Lsi_it::get(it), 3);
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(second.opens, 1);
    EXPECT_EQ(second.closes, 0);
    EXPECT_EQ(outer.closes, 0);
    // 4 is still unread, so this close has two finalisers to run: the one of the second inner
    // sequence and the outer one.
    Lsi_it::close(it);
    EXPECT_EQ(second.closes, 1);
    EXPECT_EQ(outer.closes, 1);

    // A failing inner close still closes the outer sequence.
    Lsi_source failing;
    auto with_failing = Lsi::protect(
        [&outer] { ++outer.closes; },
        [&] { return Lsi::of_list<Lsi::t<int64_t>>({failing.seq({7}, false, true)}); });
    // is_empty has its answer once it sees 7, and the failure arises when the unfinished traversal
    // is closed.
    EXPECT_EQ(raised([&] { Lsi::is_empty(Lsi::concat(with_failing)); }), "(Failure close)");
    EXPECT_EQ(failing.closes, 1);
    EXPECT_EQ(outer.closes, 2);
}

// A producer failing under concatenations nested in one another closes the iterator reading it
// before the failure goes on, so a failing close takes the producer's place; every level is
// closed once. The producer is one that the reading loop calls, not one kept in place.
TEST(LazySequenceIterator, NestedConcatsCloseWhatAFailingProducerFed) {
    struct row {
        bool close_fails;
        const char* raised;
    };
    for (const row& r : {row{false, "(Failure producer)"}, row{true, "(Failure close)"}}) {
        SCOPED_TRACE(r.raised);
        int opens = 0;
        int closes = 0;
        Lsi::t<int64_t> s = Lsi::protect(
            [&closes, &r] {
                ++closes;
                if (r.close_fails) {
                    throw parenlib::Failure("close");
                }
            },
            [&opens] {
                ++opens;
                // The 1 is delivered first and the failure comes from the tail, so all three
                // levels below are already open when the producer raises.
                return Lsi::cons(int64_t{1}, [what = std::string("producer")]() -> Lsi::t<int64_t> {
                    throw parenlib::Failure(what);
                });
            });
        // Sized before the loop because each finaliser holds a reference to its element; growing
        // the vector later would leave those references dangling.
        std::vector<int> level_closes(3, 0);
        for (int& level : level_closes) {
            // Capturing s by value takes the sequence as built so far, so each pass wraps the
            // previous one. A reference would make the closure refer to its own result.
            s = Lsi::protect([&level] { ++level; },
                             [s] {
                                 // The leading empty sequence makes every level step over an
                                 // exhausted inner sequence before it reaches s.
                                 return Lsi::concat_seq_list<int64_t>({Lsi::empty<int64_t>(), s});
                             });
        }
        EXPECT_EQ(raised([&] { Lsi::to_list(s); }), r.raised);
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(level_closes, std::vector<int>(3, 1));
    }
}

TEST(LazySequenceReadLines, ReadsEachTraversalThroughItsOwnChannel) {
    // The text mixes both line endings and leaves the last line unterminated; all three must come
    // out as bare lines.
    plinth_extended::test::Scratch_text_file file("one\ntwo\r\nthree");
    Lsi::t<std::string> lines = Lsi::read_lines(file.path());
    const std::vector<std::string> expected = {"one", "two", "three"};
    EXPECT_EQ(Lsi::to_list(lines), expected);
    // If both sides shared a channel, they would split the three lines between them and give fewer
    // than 3 pairs.
    EXPECT_EQ(Lsi::to_list(Lsi::zip_full(lines, lines)).size(), 3u);
    EXPECT_EQ(Lsi::find(lines, [](const std::string& l) { return l == "two"; }), "two");
}

TEST(LazySequenceReadLines, FailuresReleaseTheDescriptor) {
    const std::string missing = ::testing::TempDir() + "containers_no_such_file";
    // Building the sequence for a missing path must not raise, as this line is outside raised. The
    // error appears on reading, with the text that creating the channel directly gives.
    Lsi::t<std::string> lines = Lsi::read_lines(missing);
    EXPECT_EQ(raised([&] { Lsi::to_list(lines); }),
              raised([&] { plinth::In_channel::create(missing); }));

    plinth_extended::test::Scratch_text_file file("one\ntwo\nthree\n");
    // Taken once the scratch file exists, so a descriptor kept open by the failing iter below
    // would show up as a higher count.
    const int64_t before = plinth_extended::test::open_descriptor_count();
    EXPECT_EQ(raised([&] {
                  Lsi::iter(Lsi::read_lines(file.path()),
                            [](const std::string& l) { throw parenlib::Failure(l); });
              }),
              "(Failure one)");
    EXPECT_EQ(plinth_extended::test::open_descriptor_count(), before);
}

// A producer that closes (or drops) the iterator reading it: the close drops the node holding
// the producer while it runs; the reading holds the node, the function and the iterator for the
// call, and the element produced is read.
TEST(LazySequenceIterator, AProducerThatClosesItsOwnIteratorFinishesItsCall) {
    using slot = std::optional<Lsi_it::t<int64_t>>;
    using build = Lsi::t<int64_t> (*)(slot*);
    // Static, so the captureless lambdas of the table can use it and still convert to function
    // pointers, and so its address stays valid in the closures that keep it.
    static const int64_t one = 1;
    struct row {
        const char* name;
        build seq;
        // Whether the producer leaves the test no handle to read on with.
        bool drops = false;
    };
    const row rows[] = {
        {"a shared producer",
         [](slot* it) {
             // Too big to keep in place: the function is shared.
             return Lsi::initialize([it, value = std::vector<int64_t>{one}] {
                 // The iterator is closed in the middle of the producer's own call, yet value is
                 // read on the next line, so the closure must survive the close.
                 Lsi_it::close(**it);
                 return Lsi::cons(value.at(0), [] { return Lsi::empty<int64_t>(); });
             });
         }},
        {"a producer kept in place",
         [](slot* it) {
             // Two pointers are the whole capture, where the row above holds a vector.
             return Lsi::initialize([it, value = &one] {
                 Lsi_it::close(**it);
                 return Lsi::cons(*value, [] { return Lsi::empty<int64_t>(); });
             });
         }},
        {"a shared producer inside a concat",
         [](slot* it) {
             return Lsi::concat_seq_list<int64_t>(
                 {Lsi::initialize([it, value = std::vector<int64_t>{one}] {
                     Lsi_it::close(**it);
                     return Lsi::cons(value.at(0), [] { return Lsi::empty<int64_t>(); });
                 })});
         }},
        {"a producer kept in place inside a concat",
         [](slot* it) {
             return Lsi::concat_seq_list<int64_t>({Lsi::initialize([it, value = &one] {
                 Lsi_it::close(**it);
                 return Lsi::cons(*value, [] { return Lsi::empty<int64_t>(); });
             })});
         }},
        {"a producer that drops the caller's handle",
         [](slot* it) {
             return Lsi::initialize([it, value = std::vector<int64_t>{one}] {
                 // Empties the very optional whose iterator get was called on. Nothing may go
                 // through that slot afterwards, hence drops is true for this row.
                 it->reset();
                 return Lsi::cons(value.at(0), [] { return Lsi::empty<int64_t>(); });
             });
         },
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared before it is filled because the producer keeps its address. The producer first
        // runs inside get, and by then the slot holds the iterator.
        slot it;
        it = Lsi_it::create(r.seq(&it));
        std::optional<Lsi_it::t<int64_t>> reading;
        // The second handle lets the test read again after the producer's close. The dropping row
        // goes without one, since it would keep the iterator alive and defeat the case.
        if (!r.drops) {
            reading = *it;
        }
        // The element produced by the interrupted call still arrives, although the iterator was
        // closed before it was returned.
        EXPECT_EQ(Lsi_it::get(*it), 1);
        if (reading.has_value()) {
            EXPECT_EQ(Lsi_it::get(*reading), std::nullopt);
        }
    }
}

}  // namespace
