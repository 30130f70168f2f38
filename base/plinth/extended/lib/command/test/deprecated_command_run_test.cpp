/*
 * Runs command trees inside the test process and compares output, exit status and the bodies that
 * were called. Most tests go through one helper that installs an exit hook, captures both output
 * streams and passes a made-up command line; the toy tree records calls in a vector that the tests
 * read afterwards. The other tests cover the environment switch between running and completing,
 * first-argument splitting, and errors raised while a tree is built. The hook, the captures, the
 * environment and the expanded command line are process-wide, so runs must not overlap.
 */
#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"

#include <algorithm>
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
    // Empty when the exit hook was not called, which is how a command body that simply returns is
    // told apart from an exit with status 0.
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
    // The hook writes to the local `r`, so both ways out of this function put the old hook back
    // first.
    plinth::Command::exit_hook old = plinth::Command::set_exit_hook([&r](int s) { r.status = s; });
    // The program word carries a directory, while the expected messages say "prog": only the last
    // path component is shown.
    words.insert(words.begin(), "/bin/dir/prog");
    // These three fields overwrite whatever the caller put in `o`; the other options, such as
    // post_parse, pass through.
    o.version = "v-1.2";
    o.build_info = "((build info))";
    o.argv = words;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        run(tree, o);
    } catch (...) {
        // GoogleTest allows one capture per stream at a time, so both must be ended before the
        // exception leaves, or the next capture would abort the test program.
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
    // The command bodies hold a pointer to this vector, so the toy_tree must stay in place for as
    // long as its tree is run.
    std::vector<std::string> calls;
    t tree() {
        auto* c = &calls;
        t start = create<int64_t, std::string>(
            "start the thing", "[WORD ...]",
            [c] {
                // Recorded when the starting accumulator is made, so the call list shows whether a
                // run got that far.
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
             Flag::noarg_acc<int64_t>("-strict", [](int64_t a) { return a; }, " be strict",
                                      {.aliases = {}, .full_flag_required = true})},
            [](int64_t a, const std::vector<std::string>& anons) {
                // Runs after the flags: it joins the final accumulator and the anonymous words
                // into the string that the body receives, such as "4 w".
                std::string s = std::to_string(a);
                for (const std::string& w : anons) {
                    s += " " + w;
                }
                return s;
            },
            [c](std::string s) { c->push_back("start " + s); });
        // create0 accepts no anonymous words; the case "stop a b" below relies on that.
        t stop = create0<int, int>(
            "stop the thing", "", [] { return 0; }, {}, [](int a) { return a; },
            [c](int) { c->push_back("stop"); });
        t my_sub = create_no_accum0("a dashed name", "", {}, [c] { c->push_back("my-sub"); });
        t inner = create_no_accum0("inside the group", "", {}, [c] { c->push_back("inner"); });
        return group("toy program", {{"start", start},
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
    // No value is expected when a command body runs normally; informational output gives 0 and
    // errors give 1.
    std::optional<int> status;
    std::vector<std::string> calls;
    std::string cmdline;  // checked when not empty
};

// Runs each case on a fresh toy tree.
void check_run_cases(const std::vector<run_case>& cases) {
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree per case keeps recorded calls from leaking from one case into the next.
        toy_tree toy;
        run_outcome r = run_tree_in_process(toy.tree(), c.words);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(toy.calls, c.calls);
        if (!c.cmdline.empty()) {
            // The expanded line is process-wide and describes the latest run, so it is read before
            // the next case starts.
            EXPECT_EQ(get_expanded_cmdline(), c.cmdline);
        }
    }
}

// The raw string opens with a newline, which is part of the expected text. The "version" and "help
// [-r]" rows are not in the toy tree; they are added for the run.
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
    // "sta" fits only "start", while "st" also fits "stop" and is refused with the list of
    // matches. Flags apply from left to right: -n 1, -double, -n 2 gives (0 + 1) * 2 + 2 = 4.
    // Underscores in a typed name match dashes, but error messages keep the typed form. Unknown or
    // missing subcommands report on standard error, whereas surplus anonymous words for "stop" are
    // reported on standard output.
    const std::vector<run_case> cases{
        {"unique prefix",
         {"sta", "a"},
         "",
         "",
         std::nullopt,
         {"init", "start 0 a"},
         "prog start a"},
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
    check_run_cases(cases);
}

// The recursive listing has a row for the program itself and for the nested "inner", but none for
// "help [-r]".
const std::string toy_recursive_help = R"(
toy program

  prog SUBCOMMAND

  === available subcommands ===

  prog       toy program
  . grp      a group
  . . inner  inside the group
  . my-sub   a dashed name
  . start    start the thing
  . stop     stop the thing
  . version  Print version information

)";

// The same rows with full paths in place of dots; the longer names also move the description
// column.
const std::string toy_expanded_help = R"(
toy program

  prog SUBCOMMAND

  === available subcommands ===

  prog            toy program
  prog grp        a group
  prog grp inner  inside the group
  prog my-sub     a dashed name
  prog start      start the thing
  prog stop       stop the thing
  prog version    Print version information

)";

const std::string toy_help_help = R"(
explain prog or one of its subcommands, perhaps recursively

  prog help [-r[ecursive] [-flags] [-expand-dots]] [SUBCOMMAND]
  prog -? [SUBCOMMAND]
  prog -?? [SUBCOMMAND]   # (shortcut for -help -r) 
  prog -??? [SUBCOMMAND]  # (shortcut for -help -r -flags)

  === available subcommands ===

  grp
  my-sub
  start
  stop
  version

)";

// Flags are sorted by name with -help last, not in the order of definition. In a flag's text the
// part before the first space names the argument: "N add N" gives "[-n N]" and "add N", while "
// double the sum" starts with a space and gives no argument name.
const std::string start_help = R"(start the thing

  prog start [WORD ...]

=== flags ===

  [-double]  double the sum
  [-n N]     add N
  [-strict]  be strict
  [-x S]     record S
  [-help]    print this help text and exit
             (alias: -?)

)";

TEST(DeprecatedCommandRun, HelpWords) {
    const std::vector<run_case> cases{
        {"-?", {"-?"}, toy_help, "", 0, {}, "prog -help"},
        {"-help", {"-help"}, toy_help, "", 0, {}, ""},
        {"h", {"h"}, toy_help, "", 0, {}, ""},
        {"help", {"help"}, toy_help, "", 0, {}, ""},
        {"--help", {"--help"}, toy_help, "", 0, {}, ""},
        {"-??", {"-??"}, toy_recursive_help, "", 0, {}, "prog -help -recursive"},
        {"help -r", {"help", "-r"}, toy_recursive_help, "", 0, {}, ""},
        {"help -r -expand-dots",
         {"help", "-r", "-expand-dots"},
         toy_expanded_help,
         "",
         0,
         {},
         "prog -help -recursive -expand-dots"},
        {"-help -help", {"-help", "-help"}, toy_help_help, "", 0, {}, ""},
        {"help of a subcommand", {"help", "start"}, start_help, "", 0, {}, "prog -help start"},
        {"subcommand then help", {"start", "-help"}, start_help, "", 0, {}, ""},
        {"repeated no-argument flag rejected by the base parser",
         {"start", "-double", "-double"},
         start_help,
         "flag -double passed more than once\n",
         1,
         {},
         ""},
    };
    check_run_cases(cases);
}

TEST(DeprecatedCommandRun, PostParseSeesTheExpandedWords) {
    toy_tree toy;
    std::vector<std::pair<parse_status, std::vector<std::string>>> seen;
    run_options o;
    // Runs on failed parses too, which is why the ambiguous "st" is also recorded.
    o.post_parse = [&seen](parse_status s, const std::vector<std::string>& w) {
        seen.emplace_back(s, w);
    };
    run_tree_in_process(toy.tree(), {"-??"}, {}, o);
    run_tree_in_process(toy.tree(), {"st"}, {}, o);
    using words = std::vector<std::string>;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, parse_status::Help);
    EXPECT_EQ(seen[0].second, (words{"prog", "-help", "-recursive"}));
    EXPECT_EQ(seen[1].first, parse_status::Error);
    EXPECT_EQ(seen[1].second, (words{"prog", "st"}));
}

// Reading the mode consumes the variables it used, so the same request is not seen twice. Each
// case lists the variables that must survive the call.
TEST(DeprecatedCommandRun, ExecutionModeReadsAndClearsTheEnvironment) {
    struct mode_case {
        const char* name;
        std::map<std::string, std::string> env;
        mode expected;
        std::vector<std::string> left;  // still set afterwards
    };
    // The presence of the installation variable counts, not its value: an empty one selects
    // Print_function and leaves the word variables untouched. In a completion request word 0 is
    // the program and is dropped, and reading stops at the first missing number, so WORDS_3 stays
    // set without WORDS_2.
    const std::vector<mode_case> cases = {
        {"nothing set", {}, Normal{}, {}},
        {"print the function",
         {{"COMMAND_OUTPUT_INSTALLATION_BASH", ""}, {"COMMAND_COMP_WORDS_0", "prog"}},
         Print_function{},
         {"COMMAND_COMP_WORDS_0"}},
        {"words up to the first gap",
         {{"COMMAND_COMP_WORDS_0", "prog"},
          {"COMMAND_COMP_WORDS_1", "st"},
          {"COMMAND_COMP_WORDS_3", "x"}},
         Complete{{"st"}},
         {"COMMAND_COMP_WORDS_3"}},
        {"the program word alone", {{"COMMAND_COMP_WORDS_0", "prog"}}, Complete{{}}, {}},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [k, v] : c.env) {
            ::setenv(k.c_str(), v.c_str(), 1);
        }
        EXPECT_EQ(execution_mode(), c.expected);
        for (const auto& [k, v] : c.env) {
            // The check has to come before the variable is unset below, which clears the ground
            // for the next case.
            const bool left = std::find(c.left.begin(), c.left.end(), k) != c.left.end();
            EXPECT_EQ(std::getenv(k.c_str()) != nullptr, left) << k;
            ::unsetenv(k.c_str());
        }
    }
    ::setenv("DEPRECATED_COMMAND_RUN_PROBE", "v", 1);
    EXPECT_EQ(getenv_and_clear("DEPRECATED_COMMAND_RUN_PROBE"), std::optional<std::string>("v"));
    EXPECT_EQ(std::getenv("DEPRECATED_COMMAND_RUN_PROBE"), nullptr);
    // A second read finds nothing, because the first one removed the variable.
    EXPECT_EQ(getenv_and_clear("DEPRECATED_COMMAND_RUN_PROBE"), std::nullopt);
}

TEST(DeprecatedCommandRun, HashBangExpansion) {
    using words = std::vector<std::string>;
    // Only the first word is split. On Linux a "#!" line hands everything after the interpreter to
    // the program as a single argument, and this undoes that; blanks in later words, as in the
    // next check, are kept.
    EXPECT_EQ(hash_bang_expand_arg({"-a -b", "x"}), (words{"-a", "-b", "x"}));
    EXPECT_EQ(hash_bang_expand_arg({"x", "-a -b"}), (words{"x", "-a -b"}));
    EXPECT_EQ(hash_bang_expand_arg({}), words{});
    toy_tree toy;
    run_options o;
    o.hash_bang_expand = true;
    // Here the splitting applies to the first word after the program name: "-? -r" becomes two
    // words and asks for the recursive help.
    run_outcome r = run_tree_in_process(toy.tree(), {"-? -r"}, {}, o);
    EXPECT_EQ(r.out, toy_recursive_help);
    EXPECT_EQ(r.status, 0);
}

// The update chain starts from the identity at each run: the second run must not re-apply
// the first run's "-x a".
TEST(DeprecatedCommandRun, SameCommandValueRunTwice) {
    toy_tree toy;
    t tree = toy.tree();
    run_tree_in_process(tree, {"start", "-x", "a"});
    run_tree_in_process(tree, {"start", "-x", "b"});
    // Both runs record into one vector. The sum stays 0 because "-x" returns the accumulator
    // unchanged; a leftover update would show as a second "x a" before "x b".
    EXPECT_EQ(toy.calls,
              (std::vector<std::string>{"init", "x a", "start 0", "init", "x b", "start 0"}));
}

// Catches only parenlib::Failure, so any other exception still fails the test. The fallback text
// differs from the expected messages, so a missing failure shows up in the comparison.
std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
    return "no failure";
}

TEST(DeprecatedCommandRun, BuildFailures) {
    toy_tree toy;
    t c = toy.tree();
    // Names with underscores are refused when the group is built, because typed underscores are
    // turned into dashes and could not select such a subcommand exactly.
    EXPECT_EQ(failure_of([&] {
                  group("g", {{"a_b", c}});
              }),
              "a_b contains an underscore. Use a dash instead.");
    EXPECT_EQ(failure_of([&] {
                  group("g", {{"a", c}, {"a", c}});
              }),
              "multiple subcommands named a");
    EXPECT_EQ(failure_of([] { Flag::set("-dry_run", std::make_shared<bool>(), "x"); }),
              "-dry_run contains an underscore. Use a dash instead.");
    run_options o;
    o.argv = {"prog"};
    EXPECT_EQ(failure_of([&] {
                  // The group names "version" only once; the clash comes from the one that is
                  // added to a top-level group.
                  run(group("g", {{"version", c}}), o);
              }),
              "multiple subcommands named version");
    o.argv = std::vector<std::string>{};
    // The tree itself is well formed, so the failure comes from the empty argument list, which
    // lacks even the program's name.
    EXPECT_EQ(failure_of([&] { run(c, o); }), "no command name passed in");
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
