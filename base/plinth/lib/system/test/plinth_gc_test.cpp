/*
 * Checks heap blocks, collector settings and statistics, finalisers and weak arrays, which
 * together imitate a garbage-collected runtime on top of shared ownership. Settings belong to the
 * process, so the test that changes them saves them first and puts them back. Finalisers hang on a
 * block and run on a thread of their own after its last owner lets go; those tests run in child
 * processes that report through their exit status. Weak arrays refer to the same kind of block
 * without keeping it alive, so a slot empties when the owners are gone.
 */
#include "base/plinth/lib/system/plinth_gc.hpp"

#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/system/plinth_gc_bin.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/system/plinth_weak.hpp"
#include "base/plinth/lib/system/test/thread_count.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::to_string_mach;

TEST(Heap_block, OnlyANullPointerIsNoBlock) {
    EXPECT_FALSE(Heap_block::create(std::unique_ptr<std::string>()).has_value());
    EXPECT_FALSE(Heap_block::is_ok(std::unique_ptr<int>()));
    EXPECT_EQ(
        test::message_of<parenlib::Failure>([] { Heap_block::create_exn(std::unique_ptr<int>()); }),
        "Heap_block.create_exn called with non heap block");
    auto s = std::make_unique<std::string>(std::string("ab") + "cd");
    // Taken before the move, to show below that the block holds this very object and not a copy.
    std::string* raw = s.get();
    EXPECT_TRUE(Heap_block::is_ok(s));
    Heap_block::t<std::string> b = Heap_block::create_exn(std::move(s));
    EXPECT_EQ(&Heap_block::value(b), raw);
    EXPECT_EQ(to_string_mach(Heap_block::sexp_of_t(parenlib::Conv::sexp_of_string, b)), "abcd");
    // A handle made elsewhere takes no finaliser.
    EXPECT_THROW(Plinth_gc::add_finalizer(std::make_shared<int>(1), [](const auto&) {}),
                 parenlib::Invalid_argument);
}

TEST(Plinth_gc, TuneLogsInOrderThenApplies) {
    // Settings outlive the test, and StartUpSettings reads them without setting anything, so they
    // are put back at the end.
    Plinth_gc::Control::t saved = Plinth_gc::get();
    Plinth_gc::Control::t start = saved;
    // These two are fixed so that the log lines below have known old values, 0x0 and 1000000; the
    // other old values are taken from start.
    start.verbose = 0;
    start.minor_heap_size = 1000000;
    Plinth_gc::set(start);

    std::vector<std::string> lines;
    auto log = [&](const std::string& l) { lines.push_back(l); };
    // With no setting given, tune logs nothing and changes nothing.
    Plinth_gc::tune({.logger = log});
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Plinth_gc::get(), start);

    // The lines come in reverse field order, from allocation_policy down to minor_heap_size. A
    // setting that is given is logged even if its value stays the same, as major_heap_increment
    // shows. verbose is printed in hexadecimal, so 1024 appears as 0x400.
    Plinth_gc::tune({.logger = log,
                     .minor_heap_size = 2000000,
                     .major_heap_increment = start.major_heap_increment,
                     .space_overhead = 120,
                     .verbose = 1024,
                     .max_overhead = 1000,
                     .stack_limit = 7,
                     .allocation_policy = 2});
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Gc.Control.allocation_policy: " + std::to_string(start.allocation_policy) + " -> 2",
            "Gc.Control.stack_limit: " + std::to_string(start.stack_limit) + " -> 7",
            "Gc.Control.max_overhead: " + std::to_string(start.max_overhead) + " -> 1000",
            "Gc.Control.verbose: 0x0 -> 0x400",
            "Gc.Control.space_overhead: " + std::to_string(start.space_overhead) + " -> 120",
            "Gc.Control.major_heap_increment: " + std::to_string(start.major_heap_increment) +
                " -> " + std::to_string(start.major_heap_increment),
            "Gc.Control.minor_heap_size: 1000000 -> 2000000"}));
    Plinth_gc::Control::t now = Plinth_gc::get();
    EXPECT_EQ(now.verbose, 1024);
    EXPECT_EQ(now.minor_heap_size, 2000000);

    // A logger that raises leaves every setting as it was.
    EXPECT_THROW(Plinth_gc::tune(
                     {.logger = [](const std::string&) { throw parenlib::Exit(); }, .verbose = 1}),
                 parenlib::Exit);
    // The logger raised on the line for verbose, so the requested value 1 must not have been
    // applied.
    EXPECT_EQ(Plinth_gc::get(), now);
    Plinth_gc::set(saved);
}

TEST(Plinth_gc, StartUpSettings) {
    // Nothing is set first, so these are the values already in force when the test starts, not
    // ones it asked for.
    Plinth_gc::Control::t c = Plinth_gc::get();
    EXPECT_EQ(c.major_heap_increment, 1000000);
    EXPECT_EQ(c.space_overhead, 100);
}

TEST(Plinth_gc, RecordsConvert) {
    // The fields not named here are zero, which is how they appear in the text below.
    Plinth_gc::Stat::t s{.minor_words = 1234567.0, .heap_words = 42, .stack_size = 3};
    std::string text = to_string_mach(Plinth_gc::Stat::sexp_of_t(s));
    EXPECT_EQ(text, "((minor_words 1.23e+06)(promoted_words 0.00e+00)(major_words 0.00e+00)(minor_"
                    "collections 0)(major_collections 0)(heap_words 42)(heap_chunks 0)(live_words "
                    "0)(live_blocks 0)(free_words 0)(free_blocks 0)(largest_free 0)(fragments "
                    "0)(compactions 0)(top_heap_words 0)(stack_size 3))");
    // The text form loses precision in the floats: 1234567 is printed with three significant
    // digits as 1.23e+06 and reads back as 1230000. Integers come back exactly.
    Plinth_gc::Stat::t back = Plinth_gc::Stat::t_of_sexp(parenlib::Sexp::of_string(text));
    EXPECT_EQ(back.minor_words, 1230000.0);
    EXPECT_EQ(back.heap_words, 42);

    // Filled by position with 1 to 7, so a field converted out of order would show up as a wrong
    // number.
    Plinth_gc::Control::t c{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(to_string_mach(Plinth_gc::Control::sexp_of_t(c)),
              "((minor_heap_size 1)(major_heap_increment 2)(space_overhead 3)(verbose "
              "4)(max_overhead 5)(stack_limit 6)(allocation_policy 7))");
    EXPECT_EQ(Plinth_gc::Control::Fields::field_names().front(), "minor_heap_size");
    // A record with missing fields is refused, and the message names all the missing ones in field
    // order, not just the first.
    EXPECT_EQ(test::of_sexp_message([] {
                  Plinth_gc::Control::t_of_sexp(parenlib::Sexp::of_string("((verbose 1))"));
              }),
              "gc.Control.t_of_sexp: the following record elements were undefined: "
              "minor_heap_size major_heap_increment space_overhead max_overhead stack_limit "
              "allocation_policy");

    // Binary: three 8-byte floats, then each integer in the variable-length code.
    EXPECT_EQ(Plinth_gc::Stat::Bin_io::bin_size_t(s), 3 * 8 + 13);
    // Each of the 13 integers is small enough for one byte, so the size is 24 + 13 = 37. The write
    // starts at 0 and returns the position after its last byte, which must equal the length of the
    // buffer.
    Bigstring::t buf = Bigstring::create(Plinth_gc::Stat::Bin_io::bin_size_t(s));
    EXPECT_EQ(Plinth_gc::Stat::Bin_io::bin_write_t(buf, 0, s), Bigstring::length(buf));
    int64_t pos = 0;
    // Unlike the text form, the binary form keeps floats exactly, so the whole record compares
    // equal.
    EXPECT_EQ(Plinth_gc::Stat::Bin_io::bin_read_t(buf, pos), s);
    // Seven small integers at one byte each.
    EXPECT_EQ(Plinth_gc::Control::Bin_io::bin_size_t(c), 7);
}

TEST(Plinth_gc, StatisticsComeFromTheAllocator) {
    Plinth_gc::Stat::t s = Plinth_gc::stat();
    // Expected in every build, while the two checks below need figures from the ordinary
    // allocator.
    EXPECT_GT(s.top_heap_words, 0);
#if !defined(PLINTH_TEST_ASAN)  // the sanitizer's allocator reports nothing
    EXPECT_GT(s.heap_words, 0);
    EXPECT_GT(s.live_words, 0);
#endif
}

class Plinth_gcFiles : public test::Scratch_dir {};

TEST_F(Plinth_gcFiles, PrintStatWritesEveryStatisticInFieldOrder) {
    Out_channel::with_file(path("stat"), [](const Out_channel::t& c) { Plinth_gc::print_stat(c); });
    std::vector<std::string> lines = In_channel::read_lines(path("stat"));
    std::vector<std::string> names = Plinth_gc::Stat::Fields::field_names();
    // Fatal on a mismatch, because the loop indexes names by line number.
    ASSERT_EQ(lines.size(), names.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // The values start in one column, after the longest name and its colon.
        EXPECT_THAT(lines[i], testing::MatchesRegex(names[i] + ": +[0-9]+")) << i;
        // The longest names have 17 characters; with the colon and a space the values start at
        // offset 19. No field name contains a digit, so the first digit found belongs to the
        // value.
        EXPECT_EQ(lines[i].find_first_of("0123456789"), std::string("minor_collections: ").size())
            << lines[i];
    }
}

TEST(Plinth_gc, AllocatedBytesFollowTheAllocator) {
#if defined(PLINTH_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer's allocator reports nothing";
#endif
    // 16 MiB, or 16777216 bytes.
    constexpr size_t size = 16 << 20;
    double before = Plinth_gc::allocated_bytes();
    std::unique_ptr<char[]> block(new char[size]);
    asm volatile("" : : "r"(block.get()) : "memory");  // the block must really be allocated
    double during = Plinth_gc::allocated_bytes();
    block.reset();
    double after = Plinth_gc::allocated_bytes();
    // Bounds rather than equalities: other allocations may add to the first difference, but taking
    // and freeing the block must each move the figure by at least its full size.
    EXPECT_GE(during - before, static_cast<double>(size));
    EXPECT_LE(after, during - static_cast<double>(size));
}

// Finalisers run on the finaliser thread once the last owner goes; one that raises is reported
// and the next still runs. In a child process: the finaliser thread lives until exit.
TEST(Plinth_gcThreads, FinalizersRunAfterTheLastOwner) {
    // In this style the child starts the test binary afresh and runs this test up to the statement
    // below, instead of going on from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // another_owner is declared last, so it is destroyed first when the inner scope ends, which
    // releases "first" before "second". The child exits with 2 if the block went while
    // another_owner still held it, and with 1 if a later check fails. The text "from a finaliser"
    // must appear in the child's error output, which shows that the exception was reported. _Exit
    // skips destructors, so the finaliser thread never sees the promises destroyed.
    EXPECT_EXIT(
        {
            std::promise<std::string> first_seen;
            std::promise<std::thread::id> second_ran;
            std::weak_ptr<std::string> left;
            {
                Heap_block::t<std::string> a =
                    Heap_block::create_exn(std::make_unique<std::string>("first"));
                Heap_block::t<std::string> b =
                    Heap_block::create_exn(std::make_unique<std::string>("second"));
                left = a;
                Plinth_gc::add_finalizer(a, [&](const Heap_block::t<std::string>& x) {
                    // Set before the throw; otherwise the child would wait for this promise
                    // forever.
                    first_seen.set_value(*x);
                    throw parenlib::Failure("from a finaliser");
                });
                Plinth_gc::add_finalizer(b, [&](const Heap_block::t<std::string>&) {
                    // The id is compared with that of the thread that dropped the owners: the
                    // finaliser must not have run there. Its arrival also shows that the earlier
                    // exception did not stop the finaliser thread.
                    second_ran.set_value(std::this_thread::get_id());
                });
                Heap_block::t<std::string> another_owner = a;
                a.reset();
                if (left.expired()) {
                    // Status 2 tells a block released too early from the other failures, which
                    // give 1.
                    std::_Exit(2);
                }
            }
            bool ok = first_seen.get_future().get() == "first" &&
                      second_ran.get_future().get() != std::this_thread::get_id() && left.expired();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "from a finaliser");
}

// A finaliser gets the block itself, so it may register another finaliser on it; the object is
// freed once no finaliser is left on it.
TEST(Plinth_gcThreads, AFinaliserRegistersAgainOnTheBlockItGets) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Three promises mark the stages: the first finaliser ran, the second ran, the object was
    // destroyed. Both finalisers must get the original address, so the block is handed on and not
    // copied. The pattern "^$" also requires that the child writes nothing to its error output.
    EXPECT_EXIT(
        {
            struct counted {
                // Must be set before the object can be destroyed, because the destructor uses it
                // without a check; make_unique leaves it null at first.
                std::promise<void>* freed;
                ~counted() { freed->set_value(); }
            };
            std::promise<void> freed;
            std::promise<counted*> first;
            std::promise<counted*> second;
            auto made = std::make_unique<counted>();
            made->freed = &freed;
            auto b = Heap_block::create_exn(std::move(made));
            counted* raw = b.get();
            Plinth_gc::add_finalizer(b, [&](const Heap_block::t<counted>& x) {
                first.set_value(x.get());
                // Registered while the first finaliser is still running, on the handle it was
                // given. The inner callback refers only to second, which lives in the child's
                // outer scope, so it does not depend on this call's locals.
                Plinth_gc::add_finalizer(
                    x, [&](const Heap_block::t<counted>& y) { second.set_value(y.get()); });
            });
            b.reset();
            // A minute at most, which only ends a child whose second finaliser never runs.
            std::future<counted*> again = second.get_future();
            bool ok = first.get_future().get() == raw &&
                      again.wait_for(std::chrono::minutes(1)) == std::future_status::ready &&
                      again.get() == raw;
            std::future<void> gone = freed.get_future();
            ok = ok && gone.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(Plinth_gcThreads, TwoFirstCallersStartOneThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two threads register their first finaliser at about the same moment, and the count may grow
    // by one thread only, not two. The blocks stay in the vector until the child exits, so no
    // finaliser becomes due during the count.
    EXPECT_EXIT(
        {
            // A sanitizer's runtime starts a thread of its own with the process's first one.
            pid_t first = 0;
            std::thread([&first] { first = ::gettid(); }).join();
            const int64_t before = test::thread_count_without({first});
            std::vector<Heap_block::t<int>> blocks;
            blocks.push_back(Heap_block::create_exn(std::make_unique<int>(1)));
            blocks.push_back(Heap_block::create_exn(std::make_unique<int>(2)));
            std::promise<void> go;
            std::shared_future<void> ready = go.get_future().share();
            std::vector<std::thread> callers;
            std::vector<pid_t> caller_tids(blocks.size());
            for (size_t i = 0; i < blocks.size(); ++i) {
                // i and ready are copied, since the loop changes i while the threads start.
                // caller_tids already has its full size, so each thread writes its own element and
                // nothing is reallocated.
                callers.emplace_back([&, i, ready] {
                    caller_tids[i] = ::gettid();
                    Heap_block::t<int>& b = blocks[i];
                    // Holds both callers back until go is set, so that their add_finalizer calls
                    // overlap as closely as possible.
                    ready.wait();
                    Plinth_gc::add_finalizer(b, [](const Heap_block::t<int>&) {});
                });
            }
            go.set_value();
            for (auto& c : callers) {
                // Both registrations are complete, and the ids in caller_tids written, before the
                // threads are counted.
                c.join();
            }
            std::_Exit(test::thread_count_without(caller_tids) == before + 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Plinth_weak, SlotsEmptyWhenTheLastOwnerGoes) {
    // An empty array is valid and prints as "()", but even index 0 is out of range; a negative
    // length is refused when the array is created.
    auto empty = Plinth_weak::create<std::string>(0);
    EXPECT_EQ(to_string_mach(Plinth_weak::sexp_of_t(parenlib::Conv::sexp_of_string, empty)), "()");
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { Plinth_weak::get(empty, 0); }),
              "Weak.get");
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([] { Plinth_weak::create<int>(-1); }),
              "Weak.create");

    auto w = Plinth_weak::create<std::string>(2);
    EXPECT_EQ(Plinth_weak::length(w), 2);
    auto kept = Heap_block::create_exn(std::make_unique<std::string>("kept"));
    auto dropped = Heap_block::create_exn(std::make_unique<std::string>("dropped"));
    Plinth_weak::set(w, 0, kept);
    Plinth_weak::set(w, 1, dropped);
    EXPECT_EQ(to_string_mach(Plinth_weak::sexp_of_t(parenlib::Conv::sexp_of_string, w)),
              "((kept)(dropped))");
    // This was the only owner, as setting the slot added none, so slot 1 becomes empty at once.
    dropped.reset();
    EXPECT_FALSE(Plinth_weak::get(w, 1).has_value());
    // Fatal when empty, because the next check dereferences the result.
    ASSERT_TRUE(Plinth_weak::get(w, 0).has_value());
    EXPECT_EQ(Plinth_weak::get(w, 0)->get(), kept.get());
    // Setting nullopt clears the slot although kept still owns its block.
    Plinth_weak::set(w, 0, std::nullopt);
    EXPECT_FALSE(Plinth_weak::get(w, 0).has_value());
    // Valid indexes run from 0 to length - 1, so 2 is the first one refused.
    EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { Plinth_weak::set(w, 2, kept); }),
              "Weak.set");
}

}  // namespace
}  // namespace plinth
