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

#include "base/plinth/lib/command.hpp"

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

}  // namespace plinth::command_test
