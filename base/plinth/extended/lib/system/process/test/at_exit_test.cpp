#include "base/plinth/extended/lib/system/process/at_exit.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth_extended::At_exit {
namespace {

using test::exited_with;
using test::run_in_child;

// Three functions that print their names; the last one added runs first.
void at_exit_add_three() {
    for (const char* name : {"first\n", "second\n", "third\n"}) {
        add([name] { std::fputs(name, stdout); });
    }
    // Left in the buffer: the registry's last step flushes it.
    std::fputs("buffered\n", stdout);
}

TEST(AtExit, RunsOnceMostRecentFirstOnEveryExit) {
    struct row {
        const char* name;
        std::function<void()> end;
    };
    const row rows[] = {
        {"Plinth_sys::exit", [] { plinth::Plinth_sys::exit(3); }},
        // What a return from main does.
        {"std::exit", [] { std::exit(3); }},
        {"run, then exit",
         [] {
             run();
             run();
             std::exit(3);
         }},
    };
    for (const row& r : rows) {
        const test::child_outcome o = run_in_child([&] {
            at_exit_add_three();
            r.end();
        });
        EXPECT_TRUE(exited_with(o, 3)) << r.name;
        EXPECT_EQ(o.output, "buffered\nthird\nsecond\nfirst\n") << r.name;
    }
}

// An exit function that ends the process itself, with another status: the functions added
// before it still run, each once, and the process ends with the inner status.
TEST(AtExit, AFunctionThatEndsTheProcessLetsTheOlderOnesRun) {
    struct row {
        const char* name;
        std::function<void()> inner_end;
        std::function<void()> outer_end;
    };
    const row rows[] = {
        {"Plinth_sys::exit inside std::exit", [] { plinth::Plinth_sys::exit(5); },
         [] { std::exit(3); }},
        {"Process_exit::exit inside Plinth_sys::exit", [] { plinth::Process_exit::exit(5); },
         [] { plinth::Plinth_sys::exit(3); }},
        {"std::exit inside an early run", [] { std::exit(5); },
         [] {
             run();
             std::exit(3);
         }},
    };
    for (const row& r : rows) {
        const test::child_outcome o = run_in_child([&] {
            add([] { std::fputs("first\n", stdout); });
            add([&r] {
                std::fputs("second\n", stdout);
                r.inner_end();
            });
            add([] { std::fputs("third\n", stdout); });
            r.outer_end();
        });
        EXPECT_TRUE(exited_with(o, 5)) << r.name;
        EXPECT_EQ(o.output, "third\nsecond\nfirst\n") << r.name;
    }
}

// Its converter raises.
struct unrenderable : parenlib::Exception {};

// Also when the exception cannot be rendered: the report then names it by its generic text.
TEST(AtExit, AFunctionThatRaisesDoesNotStopTheOthers) {
    parenlib::Conv::Exn_converter::add_auto<unrenderable>(
        [](const unrenderable&) -> parenlib::Sexp::t { throw parenlib::Failure("render"); });
    struct row {
        std::function<void()> raise;
        std::string text;
    };
    const row rows[] = {
        {[] { throw parenlib::Failure("broken"); }, "(Failure broken)"},
        {[] { throw unrenderable(); }, unrenderable().generic_text()},
    };
    for (const row& r : rows) {
        const test::child_outcome o = run_in_child([&r] {
            add([] { std::fputs("ran\n", stdout); });
            add(r.raise);
            std::exit(0);
        });
        EXPECT_TRUE(exited_with(o, 0)) << r.text;
        EXPECT_EQ(o.output, "at_exit: exit function raised " + r.text + "\nran\n");
    }
}

}  // namespace
}  // namespace plinth_extended::At_exit
