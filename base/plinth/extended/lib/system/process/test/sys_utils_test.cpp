/*
 * Tests whether a process is alive, the diff of two texts, host addresses, a user's groups and the
 * facts about the distribution. Some tests ask the running system. Others write a small shell
 * script into the scratch directory and pass its path to a `detail` function, which fixes the
 * program's output and lets the test check its arguments. Most results come back from `in_child`
 * as one string, with exceptions turned into text on the way.
 */
#include "base/plinth/extended/lib/system/process/sys_utils.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace Su = plinth_extended::Sys_utils;
using plinth_extended::test::current_exception_text;
using plinth_extended::test::in_child;

std::string sys_utils_joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) {
        // The brackets keep empty items and item borders visible: "a", "" and "b" give [a][][b].
        s += "[" + x + "]";
    }
    return s;
}

TEST(SysUtils, PidAlive) {
    EXPECT_TRUE(Su::pid_alive(plinth::Pid::of_int(::getpid())));
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // An exited child keeps its process id until it is waited for, so without this wait it could
    // still count as alive.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(Su::pid_alive(plinth::Pid::of_int(child)));
}

TEST(SysUtils, PidAliveOfAnotherUsersProcess) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to another user";
    }
    // Taken before `in_child`, since getpid inside the lambda would give the child's own id.
    const pid_t parent = ::getpid();
    EXPECT_EQ(in_child([parent] {
                  // Dropping root this way cannot be undone, so it must happen in the child. From
                  // there the parent may not be signalled, yet it exists and has to count as
                  // alive.
                  if (::setuid(65534) != 0) {
                      return std::string("setuid failed");
                  }
                  return std::string(Su::pid_alive(plinth::Pid::of_int(parent)) ? "alive" : "gone");
              }),
              "alive");
}

TEST(SysUtils, DiffOfTwoTexts) {
    EXPECT_EQ(in_child([] { return Su::diff("same\n", "same\n"); }), "");
    const std::string d = in_child([] { return Su::diff("one\n", "one\ntwo\n"); });
    std::istringstream lines(d);
    std::string first;
    std::string second;
    std::getline(lines, first);
    std::getline(lines, second);
    ASSERT_EQ(first.rfind("--- ", 0), 0u) << d;
    // Skips the four characters of "--- " and stops before the tab, which leaves just the path of
    // the first file.
    const std::string file1 = first.substr(4, first.find('\t') - 4);
    EXPECT_NE(file1.find("sysutils"), std::string::npos);
    EXPECT_TRUE(file1.ends_with("diff1"));
    EXPECT_TRUE(second.substr(0, second.find('\t')).ends_with("diff2"));
    // The path in the header belongs to a temporary file, which must be gone once the call
    // returns.
    EXPECT_FALSE(std::filesystem::exists(file1));
    EXPECT_TRUE(d.ends_with("@@ -1 +1,2 @@\n one\n+two\n")) << d;
}

TEST(SysUtils, HostAddresses) {
    EXPECT_TRUE(Su::ifconfig_ips().contains("127.0.0.1"));
    EXPECT_EQ(Su::ip_of_name("127.0.0.1"), "127.0.0.1");
}

TEST(SysUtils, GroupsOfRoot) {
    EXPECT_EQ(in_child([] { return sys_utils_joined(Su::get_groups("root")); }), "[root]");
}

class SysUtilsPrograms : public plinth_extended::test::Scratch_dir {
protected:
    std::string fake(const std::string& name, const std::string& script) {
        const std::string program = path(name);
        // Opening truncates an earlier script of the same name, so each case in a loop gets its
        // own. The stream closes at the end of the statement, before the file is made executable
        // and run.
        std::ofstream(program) << "#!/bin/sh\n" << script;
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }
};

TEST_F(SysUtilsPrograms, GroupsOutputs) {
    const std::string args = path("args");
    // Names are split at each single space, so two spaces give an empty item between them. A line
    // that names another user than the one asked for does not parse, and a second line is refused.
    struct {
        const char* output;
        const char* expected;
    } const cases[] = {
        {"-alice : -alice wheel", "[-alice][wheel]"},
        {"-alice : a  b", "[a][][b]"},
        {"alice : x", "Failure: get_groups couldn't parse \"groups\" output:\nalice : x"},
        {"-alice : a\nmore", "Failure: get_groups expected exactly 1 line from \"groups\". "
                             "Got:\n-alice : a\nmore"},
    };
    for (const auto& c : cases) {
        // The script first records its arguments, one to a line, then prints the case's output.
        // The quoted 'END' keeps the shell from expanding that output.
        const std::string program =
            fake("groups", "printf '%s\\n' \"$@\" > " + args + "\ncat <<'END'\n" +
                               std::string(c.output) + "\nEND\n");
        EXPECT_EQ(in_child([&] {
                      try {
                          return sys_utils_joined(Su::detail::get_groups_with(program, "-alice"));
                      } catch (...) {
                          return current_exception_text();
                      }
                  }),
                  c.expected)
            << c.output;
        std::ifstream in(args);
        std::stringstream got;
        got << in.rdbuf();
        // The "--" must come before the name, or `groups` would read "-alice" as options.
        EXPECT_EQ(got.str(), "--\n-alice\n");
    }
}

TEST_F(SysUtilsPrograms, LsbRelease) {
    // The release has to be a number: "n/a" raises something other than `Failure`, and no output
    // at all raises a `Failure` that names the query.
    struct {
        const char* release;
        const char* expected;
    } const cases[] = {
        {"12.04", "Ubuntu 12.04 precise"},
        {"n/a", "raised"},
        {"", "Failure: Lsb_release.query(-r): failed Shell.run_one"},
    };
    for (const auto& c : cases) {
        // The script exits with 2 unless -s comes first, so a query without that flag fails. An
        // empty release becomes ":", a command that succeeds and prints nothing.
        const std::string program =
            fake("lsb_release", std::string("[ \"$1\" = -s ] || exit 2\ncase \"$2\" in\n"
                                            "-c) echo precise;;\n-i) echo Ubuntu;;\n-r) ") +
                                    (*c.release ? std::string("echo ") + c.release : ":") +
                                    ";;\nesac\n");
        const std::string got = in_child([&] {
            try {
                const Su::Lsb_release::t r = Su::detail::lsb_release_with(program);
                return r.distributor_id + (r.release == 12.04 ? " 12.04 " : " other ") + r.codename;
            } catch (const parenlib::Failure& e) {
                // This handler must stay ahead of the general one, which would hide the message.
                return "Failure: " + e.message();
            } catch (...) {
                return std::string("raised");
            }
        });
        EXPECT_EQ(got, c.expected) << c.release;
    }
    const Su::Lsb_release::t r{.distributor_id = "D", .release = 1.5, .codename = "c"};
    // A value written out and read back must be equal to the one it started from.
    EXPECT_EQ(Su::Lsb_release::t_of_sexp(Su::Lsb_release::sexp_of_t(r)), r);
    EXPECT_EQ(Su::Lsb_release::Fields::field_names(),
              (std::vector<std::string>{"distributor_id", "release", "codename"}));
}

}  // namespace
