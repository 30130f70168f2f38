/*
 * Checks an environment kept as an ordered list of name and value pairs, mostly by turning it into
 * NAME=value strings so that one comparison covers content and order together. The tests share one
 * constant sample; each operation returns a new environment, so one test cannot disturb the next
 * through it. The import test also changes the real process environment and unsets its variable
 * again at the end.
 */
#include "base/plinth/extended/lib/system/process/environment.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Environment {
namespace {

const t environment_sample = {{"PATH", "/bin"}, {"HOME", "/h"}, {"EMPTY", ""}};

TEST(EnvironmentTest, AddReplacesAndMovesToTheFront) {
    // HOME is already bound in the sample, so its old pair is dropped and the new one put first:
    // three entries come out, not four.
    const t env = add(environment_sample, "HOME", "/new");
    EXPECT_EQ(to_exec_env(env), (std::vector<std::string>{"HOME=/new", "PATH=/bin", "EMPTY="}));
    EXPECT_EQ(to_exec_env(environment_sample),
              (std::vector<std::string>{"PATH=/bin", "HOME=/h", "EMPTY="}));
    EXPECT_EQ(find(env, "HOME"), "/new");
    EXPECT_EQ(find(env, "NONE"), std::nullopt);
    // A variable bound to the empty string counts as present; an unbound name is what throws.
    EXPECT_EQ(find_exn(env, "EMPTY"), "");
    EXPECT_THROW(find_exn(env, "NONE"), parenlib::Not_found);
    EXPECT_TRUE(mem(env, "EMPTY"));
    EXPECT_FALSE(mem(remove(env, "EMPTY"), "EMPTY"));
    EXPECT_EQ(to_exec_env(remove(env, "PATH")), (std::vector<std::string>{"HOME=/new", "EMPTY="}));
}

TEST(EnvironmentTest, AppendToPath) {
    struct Case {
        const char* name;
        const char* var;
        path_position position;
        std::string value;
    };
    // An unbound or empty variable takes the directory alone, without a colon, because an empty
    // element in a search path means the current directory.
    const std::vector<Case> cases = {
        {"back", "PATH", path_position::Back, "/bin:/usr/local/bin"},
        {"front", "PATH", path_position::Front, "/usr/local/bin:/bin"},
        {"unbound", "UNBOUND", path_position::Back, "/usr/local/bin"},
        {"empty", "EMPTY", path_position::Front, "/usr/local/bin"},
    };
    for (const Case& c : cases) {
        const t env =
            append_to_path(environment_sample, c.var, "/usr/local/bin", {.position = c.position});
        // The position orders directories inside the value; the changed variable itself moves to
        // the front of the environment in both cases.
        EXPECT_EQ(to_exec_env(env).front(), std::string(c.var) + "=" + c.value) << c.name;
    }
    // A directory already present is added again.
    EXPECT_EQ(find(append_to_path(environment_sample, "PATH", "/bin"), "PATH"), "/bin:/bin");
}

TEST(EnvironmentTest, ExecStrings) {
    // The first equal sign splits an entry, so C==x has the value =x and the strings survive the
    // way there and back.
    const t env = of_exec_env({"A=b=c", "B=", "C==x"});
    EXPECT_EQ(env, (t{{"A", "b=c"}, {"B", ""}, {"C", "=x"}}));
    EXPECT_EQ(to_exec_env(env), (std::vector<std::string>{"A=b=c", "B=", "C==x"}));
    EXPECT_THROW(of_exec_env({"A=1", "no_equals"}), parenlib::Not_found);
}

TEST(EnvironmentTest, ImportFromTheProcess) {
    const char* name = "ENVIRONMENT_TEST_IMPORTED";
    ::unsetenv(name);
    // With no default, an unset variable leaves the environment as it was.
    EXPECT_EQ(import_from_sys(environment_sample, name), environment_sample);
    EXPECT_EQ(find(import_from_sys(environment_sample, name, {.default_ = "dflt"}), name), "dflt");
    ::setenv(name, "from process", 1);
    // A value set in the process wins over the default.
    EXPECT_EQ(to_exec_env(import_from_sys(environment_sample, name, {.default_ = "dflt"})).front(),
              "ENVIRONMENT_TEST_IMPORTED=from process");
    ::unsetenv(name);
}

}  // namespace
}  // namespace plinth_extended::Environment
