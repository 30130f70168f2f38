#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plinth_extended::Deprecated_command {
namespace {

struct run_outcome {
    std::string out;
    std::string err;
    std::optional<int> status;
};

// Runs `tree` in-process on "prog" and `words`, with the given environment variables.
run_outcome run_tree_in_process(const t& tree, std::vector<std::string> words,
                                const std::map<std::string, std::string>& env = {},
                                run_options o = {}) {
    for (const auto& [k, v] : env) {
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    run_outcome r;
    plinth::Command::exit_hook old = plinth::Command::set_exit_hook([&r](int s) { r.status = s; });
    words.insert(words.begin(), "/bin/dir/prog");
    o.version = "v-1.2";
    o.build_info = "((build info))";
    o.argv = words;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        run(tree, o);
    } catch (...) {
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        plinth::Command::set_exit_hook(old);
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    plinth::Command::set_exit_hook(old);
    return r;
}

// A toy tree: start (an accumulator of -n values, anonymous words), stop (none), my-sub, and
// a group holding inner. Bodies record what they were given.
struct toy_tree {
    std::vector<std::string> calls;
    t tree() {
        auto* c = &calls;
        t start = create<int64_t, std::string>(
            "start the thing", "[WORD ...]", [c] {
                c->push_back("init");
                return int64_t{0};
            },
            {Flag::int_acc<int64_t>(
                 "-n", [](int64_t a, int64_t v) { return a + v; }, "N add N"),
             Flag::noarg_acc<int64_t>(
                 "-double", [](int64_t a) { return a * 2; }, " double the sum"),
             Flag::string_acc<int64_t>(
                 "-x",
                 [c](int64_t a, std::string s) {
                     c->push_back("x " + s);
                     return a;
                 },
                 "S record S"),
             Flag::noarg_acc<int64_t>(
                 "-strict", [](int64_t a) { return a; }, " be strict",
                 {.aliases = {}, .full_flag_required = true})},
            [](int64_t a, const std::vector<std::string>& anons) {
                std::string s = std::to_string(a);
                for (const std::string& w : anons) {
                    s += " " + w;
                }
                return s;
            },
            [c](std::string s) { c->push_back("start " + s); });
        t stop = create0<int, int>(
            "stop the thing", "", [] { return 0; }, {}, [](int a) { return a; },
            [c](int) { c->push_back("stop"); });
        t my_sub = create_no_accum0("a dashed name", "", {}, [c] { c->push_back("my-sub"); });
        t inner = create_no_accum0("inside the group", "", {}, [c] { c->push_back("inner"); });
        return group("toy program",
                     {{"start", start},
                      {"stop", stop},
                      {"my-sub", my_sub},
                      {"grp", group("a group", {{"inner", inner}})}});
    }
};

struct run_case {
    const char* name;
    std::vector<std::string> words;
    std::string out;
    std::string err;
    std::optional<int> status;
    std::vector<std::string> calls;
    std::string cmdline;  // checked when not empty
};

const std::string toy_help = R"(
toy program

  prog SUBCOMMAND

  === available subcommands ===

  grp        a group
  my-sub     a dashed name
  start      start the thing
  stop       stop the thing
  version    Print version information
  help [-r]  explain a given subcommand (perhaps recursively)

)";

TEST(DeprecatedCommandRun, TableOfCommandLines) {
    const std::vector<run_case> cases{
        {"unique prefix", {"sta", "a"}, "", "", std::nullopt, {"init", "start 0 a"}, "prog start a"},
        {"exact name", {"stop"}, "", "", std::nullopt, {"stop"}, "prog stop"},
        {"ambiguous prefix",
         {"st"},
         "",
         "subcommand st is an ambiguous prefix: start, stop\n" + toy_help,
         1,
         {},
         ""},
        {"unknown subcommand",
         {"nope"},
         "",
         "unknown subcommand nope for command prog\n" + toy_help,
         1,
         {},
         ""},
        {"missing subcommand",
         {},
         "",
         toy_help + "\n\nA subcommand for prog is required\n",
         1,
         {},
         ""},
        {"flags in order",
         {"start", "-n", "1", "-double", "-n", "2", "w"},
         "",
         "",
         std::nullopt,
         {"init", "start 4 w"},
         ""},
        {"argument flag applied per occurrence",
         {"start", "-x", "a", "-x", "b"},
         "",
         "",
         std::nullopt,
         {"init", "x a", "x b", "start 0"},
         ""},
        {"dashify", {"my_sub"}, "", "", std::nullopt, {"my-sub"}, "prog my-sub"},
        {"dashify keeps the typed word in messages",
         {"zz_top"},
         "",
         "unknown subcommand zz_top for command prog\n" + toy_help,
         1,
         {},
         ""},
        {"nested group by prefix", {"g", "in"}, "", "", std::nullopt, {"inner"}, "prog grp inner"},
        {"-v prints the version", {"-v"}, "v-1.2\n", "", 0, {}, ""},
        {"-b prints the build info", {"-b"}, "((build info))\n", "", 0, {}, ""},
        {"version subcommand",
         {"version"},
         "v-1.2\n",
         "(no option given - printing version)\n",
         0,
         {},
         ""},
        {"version -build-info", {"version", "-build-info"}, "((build info))\n", "", 0, {}, ""},
        {"-r outside help mode is a subcommand name",
         {"-r"},
         "",
         "unknown subcommand -r for command prog\n" + toy_help,
         1,
         {},
         ""},
        {"create0 with anonymous arguments",
         {"stop", "a", "b"},
         "Error: expected 0 anonymous arguments, got 2\n",
         "",
         1,
         {},
         ""},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        toy_tree toy;
        run_outcome r = run_tree_in_process(toy.tree(), c.words);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(toy.calls, c.calls);
        if (!c.cmdline.empty()) {
            EXPECT_EQ(get_expanded_cmdline(), c.cmdline);
        }
    }
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
