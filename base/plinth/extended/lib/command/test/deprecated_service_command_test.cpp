/*
 * Checks the start, stop, restart and status command group built for a service, without ever
 * getting as far as the service body. One test walks the group's subcommands and compares their
 * summaries. The other runs the group in-process with surplus words and expects a failure thrown
 * to the caller. The body given to the command sets a flag, which is how the second test proves
 * that it did not run.
 */
#include "base/plinth/extended/lib/command/deprecated_service_command.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Deprecated_service_command {
namespace {

// The body keeps the pointer, so the caller's bool must outlive the command.
Deprecated_command::t dsc_command(bool* ran) {
    return command("/nonexistent/svc.lock", "svc", [ran] { *ran = true; });
}

TEST(DeprecatedServiceCommand, Summaries) {
    bool ran = false;
    Deprecated_command::t c = dsc_command(&ran);
    EXPECT_EQ(Deprecated_command::summary(c), "manage svc");
    const auto& subs = std::get<Deprecated_command::Group>(c.node->v).subcommands;
    std::vector<std::pair<std::string, std::string>> summaries;
    for (const auto& [name, sub] : subs) {
        summaries.emplace_back(name, Deprecated_command::summary(sub));
    }
    // Comparing vectors checks the order as well as the texts: subcommands come out sorted by
    // name.
    EXPECT_EQ(summaries,
              (std::vector<std::pair<std::string, std::string>>{{"restart", "restart svc"},
                                                                {"start", "start svc"},
                                                                {"status", "check status of svc"},
                                                                {"stop", "stop svc"}}));
}

TEST(DeprecatedServiceCommand, AnonymousArgumentsFailBeforeAnything) {
    // Each row needs at least two words, because the expected count below looks at words[1].
    for (const std::vector<std::string>& words : {std::vector<std::string>{"stop", "x"},
                                                  {"start", "x"},
                                                  {"restart", "-kill", "x"},
                                                  {"status", "x", "y"}}) {
        SCOPED_TRACE(words[0]);
        bool ran = false;
        std::optional<int> status;
        plinth::Command::exit_hook old =
            plinth::Command::set_exit_hook([&status](int s) { status = s; });
        std::vector<std::string> argv{"prog"};
        argv.insert(argv.end(), words.begin(), words.end());
        Deprecated_command::run_options o;
        o.argv = argv;
        std::string failure;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            Deprecated_command::run(dsc_command(&ran), o);
        } catch (const parenlib::Failure& e) {
            failure = e.message();
        }
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // The temporary hook refers to this iteration's status, so the old one goes back before
        // that variable dies.
        plinth::Command::set_exit_hook(old);
        // The subcommand name is not counted, nor is -kill: "restart -kill x" gives 3 - 2 = 1 and
        // "status x y" gives 3 - 1 = 2.
        EXPECT_EQ(failure, "expected 0 anonymous arguments but found " +
                               std::to_string(words.size() - (words[1] == "-kill" ? 2 : 1)) + "\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        EXPECT_EQ(status, std::nullopt);
        EXPECT_FALSE(ran);
    }
}

}  // namespace
}  // namespace plinth_extended::Deprecated_service_command
