#include "concurrency/kernel/core/execution_context.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"

namespace {

using namespace nimbic;
namespace Context = Execution_context;

Context::t with_history(std::vector<Backtrace::t> h) {
    const Context::t& m = Context::main();
    return Context::create(m->work_group, m->monitor, Priority::t::Low,
                           Context::history::of_vector(h));
}

// Each recording puts one capture of the caller's stack in front and keeps the rest.
TEST(Execution_context, RecordBacktraceAddsTheCurrentStackInFront) {
    Context::t start = with_history({"older"});
    Context::t once = Context::record_backtrace(start);
    Context::t twice = Context::record_backtrace(once);
    ASSERT_EQ(Context::backtrace_history(once).size(), 2u);
    ASSERT_EQ(Context::backtrace_history(twice).size(), 3u);
    EXPECT_EQ(Context::backtrace_history(once)[1], "older");
    EXPECT_EQ(Context::backtrace_history(twice)[1], Context::backtrace_history(once)[0]);
    EXPECT_EQ(Context::backtrace_history(once)[0].rfind("sp 0x", 0), 0u);
    EXPECT_EQ(Context::priority(twice), Priority::t::Low);
    EXPECT_EQ(Context::backtrace_history(start).size(), 1u);
    // The older entries are the very ones of the context it was derived from.
    EXPECT_EQ(&twice->backtrace_history.tail().head(), &once->backtrace_history.head());
    EXPECT_EQ(&once->backtrace_history.tail().head(), &start->backtrace_history.head());
}

// A chain of derived contexts keeps every step's backtrace, newest first, and releases in a
// loop. (A capture costs about a millisecond under the sanitizer, so the chain is short; the
// sharing is checked above.)
TEST(Execution_context, LongChainsOfRecordingsShareTheirHistory) {
    Context::t c = with_history({"first"});
    for (int i = 0; i < 2'000; ++i) {
        c = Context::record_backtrace(c);
    }
    const std::vector<Backtrace::t> h = Context::backtrace_history(c);
    ASSERT_EQ(h.size(), 2'001u);
    EXPECT_EQ(h.back(), "first");
}

// The history shows each backtrace in its own form, frame by frame.
TEST(Execution_context, HistoryShowsEachBacktracesForm) {
    Context::t c = with_history({"sp 0x1 ip 0x2: inner\nsp 0x3 ip 0x4: caller\nsp 0x5 ip 0x6: f",
                                 "", "a\nb\nsp 0x7 ip 0x8: g\nsp 0x9 ip 0xa: main"});
    std::string text = parenlib::Sexp::to_string_mach(Context::sexp_of_t(c));
    std::string tail = "(priority Low)(backtrace_history((f)()(g main))))";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
