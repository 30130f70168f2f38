// Broken internal expectations name the module that found them, not a source file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/command_deprecated.hpp"
#include "base/plinth/lib/command/command_path.hpp"
#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth {
namespace {

// One broken expectation: the code that provokes it and the module its failure must name. `name`
// only labels the row in a failed check.
struct row {
    std::string name;
    std::function<void()> fault;
    std::string module;
};

TEST(AssertionModule, FailuresNameTheirModule) {
    Command::t leaf = Command::basic("a leaf", Command::Spec::empty(), [] {});
    Command::t group = Command::group("top", {{"leaf", leaf}});
    // A writer that stops one byte short of the size it announced.
    wirepack::Type_class::writer<int64_t> short_writer = wirepack::Type_class::bin_writer_int;
    // Only the size function is replaced, so the copy still writes as the integer writer does: it
    // announces 2 bytes but fills one for the value 1.
    short_writer.size = [](const int64_t&) -> int64_t { return 2; };
    const std::vector<row> rows = {
        {"queue with a length but no elements",
         [] {
             Fqueue::t<int64_t> q;
             q.length = 1;
             Fqueue::test_invariants(q);
         },
         "fqueue"},
        {"flag names of a group", [&] { Command::Deprecated::get_flag_names(group); }, "command"},
        {"pop_help of a path not ending in help",
         [] {
             Command::Path::pop_help({"leaf", "prog"});
         },
         "command"},
        {"pop_help of an empty path", [] { Command::Path::pop_help({}); }, "command"},
        {"writer short of its size", [&] { Plinth_wirepack::to_string(short_writer, int64_t{1}); },
         "plinth_wirepack"},
    };
    for (const row& r : rows) {
        // Equality rather than a search, so text carrying anything beside the module name, such as
        // a file and line, fails the row. A mismatch does not stop the loop, which is why the
        // row's name is added to the message.
        EXPECT_EQ(test::raised<parenlib::Assert_failure>(r.fault), r.module) << r.name;
    }
}

}  // namespace
}  // namespace plinth
