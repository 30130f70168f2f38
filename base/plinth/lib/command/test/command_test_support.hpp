#pragma once

// Runs a command tree in-process on given words and environment variables and collects what
// it printed and the status it ended with.

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/command/command.hpp"

namespace plinth::command_test {

struct outcome {
    std::string out;
    std::string err;
    std::optional<int> status;  // none when `run` returned without ending the process
};

inline outcome run_tree(const Command::t& tree, std::vector<std::string> words,
                        const std::map<std::string, std::string>& env = {}) {
    for (const auto& [k, v] : env) {
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    outcome o;
    Command::exit_hook old = Command::set_exit_hook([&o](int s) { o.status = s; });
    words.insert(words.begin(), "/some/dir/prog");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        Command::run(tree, {.version = "/repo/a_0123456789ab+ /repo/b_ba9876543210+",
                            .build_info = "((username u) (hostname h))",
                            .argv = words});
    } catch (...) {
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        Command::set_exit_hook(old);
        throw;
    }
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    Command::set_exit_hook(old);
    for (const auto& [k, v] : env) {
        ::unsetenv(k.c_str());
    }
    return o;
}

// One command line of a table: words and environment, then what the run printed and its
// status, and the calls that the tree's bodies recorded.
struct row {
    const char* name;
    std::vector<std::string> words;
    std::map<std::string, std::string> env;
    std::string out;
    std::string err;
    std::optional<int> status;
    std::vector<std::string> calls;
};

// Runs each row on a fresh tree of `Tree` (which records its bodies' calls in `calls`).
template <typename Tree>
void check_rows(const std::vector<row>& rows) {
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Tree t;
        outcome o = run_tree(t.tree(), r.words, r.env);
        EXPECT_EQ(o.out, r.out);
        EXPECT_EQ(o.err, r.err);
        EXPECT_EQ(o.status, r.status);
        EXPECT_EQ(t.calls, r.calls);
    }
}

}  // namespace plinth::command_test
