/*
 * Runs the wrappers for system identification, wildcard matching, shell word expansion, scheduling
 * and memory locks against the live Linux host. Each test calls a wrapper directly and compares
 * either its result or the printed form of the exception it raises. The tests share no state among
 * themselves, but the scheduling and lock calls act on the real test process. Failure texts are
 * compared in full, so a change of wording in a wrapper breaks them.
 */
#include "base/plinth/lib/os/process/unix_system_info.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using test::raised;

TEST(SystemInfoTest, Identification) {
    const Utsname::t u = uname();
    EXPECT_EQ(u.sysname, "Linux");
    EXPECT_EQ(Utsname::t_of_sexp(Utsname::sexp_of_t(u)), u);
}

TEST(SystemInfoTest, WildcardMatching) {
    using enum Fnmatch_flags::flag;
    struct row {
        const char* pattern;
        const char* name;
        std::vector<Fnmatch_flags::flag> flags;
        bool matches;
    };
    // Some rows differ in their flags alone: "*" takes the leading dot of ".hidden" until Period
    // is given, and "a*" runs across the slash of "a/b" until Pathname is given.
    const std::vector<row> rows = {
        {"*.ml", "a.ml", {}, true},         {"*", ".hidden", {}, true},
        {"*", ".hidden", {Period}, false},  {"*.ML", "a.ml", {}, false},
        {"*.ML", "a.ml", {Casefold}, true}, {"a*", "a/b", {}, true},
        {"a*", "a/b", {Pathname}, false},   {"a*", "a/b", {Pathname, File_name}, false},
        {"a", "a/b", {Leading_dir}, true},  {"\\*", "*", {}, true},
        {"\\*", "\\x", {No_escape}, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fnmatch(r.pattern, r.name, r.flags), r.matches) << r.pattern << " " << r.name;
    }
}

TEST(SystemInfoTest, WordExpansion) {
    using enum Wordexp_flags::flag;
    EXPECT_EQ(wordexp("a  b 'c d'"), (std::vector<std::string>{"a", "b", "c d"}));
    EXPECT_EQ(wordexp(""), std::vector<std::string>{});
    // With the flags left out, command substitution is refused; the explicit empty list in the
    // next check replaces that default, so the command runs and yields "x".
    EXPECT_EQ(raised<parenlib::Failure>([] { wordexp("$(echo x)"); }),
              "wordexp: unwanted command substitution");
    EXPECT_EQ(wordexp("$(echo x)", {}), std::vector<std::string>{"x"});
    EXPECT_EQ(raised<parenlib::Failure>([] { wordexp("$PLINTH_NO_SUCH_VARIABLE", {Undef}); }),
              "wordexp: undefined shell variable");
    EXPECT_EQ(raised<parenlib::Failure>([] { wordexp("a | b"); }), "wordexp: bad char");
    EXPECT_EQ(raised<parenlib::Failure>([] { wordexp("'a"); }), "wordexp: syntax error");
}

TEST(SystemInfoTest, SchedulingAndMemoryLocks) {
    using Scheduler::Policy::t;
    Scheduler::set(t::Other, 0);
    // Linux real-time policies need a priority of at least 1, so 0 is rejected as invalid whether
    // or not the process is privileged.
    EXPECT_EQ(test::unix_error_of([] { Scheduler::set(t::Fifo, 0); }),
              "(Unix.Unix_error\"Invalid argument\"sched_setscheduler\"\")");
    EXPECT_EQ(parenlib::Sexp::to_string(Scheduler::Policy::sexp_of_t(t::Round_robin)),
              "Round_robin");
    EXPECT_EQ(Scheduler::Policy::t_of_sexp(parenlib::Sexp::of_string("Fifo")), t::Fifo);
#ifndef PLINTH_TEST_ASAN
    // The address sanitizer replaces the call with one that always succeeds.
    EXPECT_EQ(test::unix_error_of([] { Mman::mlockall({}); }),
              "(Unix.Unix_error\"Invalid argument\"mlockall\"\")");
#endif
    Mman::munlockall();
}

}  // namespace
}  // namespace plinth::Plinth_unix
