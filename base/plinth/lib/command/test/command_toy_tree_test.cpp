// The framework over a toy tree that uses every kind of flag and anonymous argument.

#include <gtest/gtest.h>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/test/command_test_support.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth {
namespace {

using command_test::check_rows;
using command_test::outcome;
using command_test::run_tree;
using namespace Command::Spec;

// Supplies the command tree under test together with the log its body writes to. `check_rows`
// builds a new `toy` for each row and compares `calls` with the row's list, so an empty list there
// asserts that the run stopped before reaching the `kinds` body.
struct toy {
    std::vector<std::string> calls;
    // The `kinds` body captures `this` and appends to `calls`, so the `toy` must stay alive and in
    // place for as long as the returned tree can be run.
    Command::t tree() {
        // The order of the summands fixes the order and types of the body's parameters: a required
        // int arrives as `int64_t`, an optional word as `std::optional`, a repeated flag as a
        // vector, and the anonymous pair last. Reordering flags here means reordering the lambda
        // too. The default of `-mode` is an already mapped value, not a key: leaving the flag out
        // logs `mode=fast`, while `-mode slow` logs `mode=S`. In a doc string, text before the
        // first space names the value, hence `-req N`; a leading space leaves the name out.
        auto kinds =
            empty() + flag("-req", required(int_()), "N a number") +
            flag("-opt", optional(string()), " an optional word") +
            flag("list", listed(string()), " repeated", {.aliases = {"-l"}}) +
            flag("-verbose", no_arg(), " talk", {.aliases = {"-verb"}}) +
            flag("-mode",
                 optional_with_default(std::string("fast"),
                                       Command::Arg_type::of_map(std::map<std::string, std::string>{
                                           {"fast", "F"}, {"slow", "S"}})),
                 " speed") +
            flag("-rest", escape(), " everything after") +
            anon(t2(named("X", int_()), maybe_with_default(int64_t{5}, named("Y", int_()))));
        // The body of `leaf` ignores its value, so the rows exercise this flag through its help
        // text and its parse error, not through a logged call.
        auto leaf = empty() + flag("-depth", optional_with_default(1.5, float_()), " how deep");
        // Neither group declares `help` or `version`, yet the expected help texts list `help` in
        // both groups and `version` at the top alone.
        return Command::group(
            "toy commands",
            {{"kinds",
              Command::basic("every kind of flag", kinds,
                             [this](int64_t req, std::optional<std::string> opt,
                                    std::vector<std::string> list, bool verbose, std::string mode,
                                    std::optional<std::vector<std::string>> rest,
                                    std::pair<int64_t, int64_t> xy) {
                                 // Absent and empty values must stay distinguishable in the log:
                                 // without `-rest` it shows `rest=-`, but `-rest` as the last word
                                 // gives an engaged, empty vector and shows `rest=[]`.
                                 calls.push_back(parenlib::format(
                                     "req=%d opt=%s list=%s verbose=%s mode=%s rest=%s x=%d y=%d",
                                     req, opt.value_or("-"), String::concat(list, {.sep = ","}),
                                     verbose ? "yes" : "no", mode,
                                     rest ? "[" + String::concat(*rest, {.sep = ","}) + "]" : "-",
                                     xy.first, xy.second));
                             })},
             {"nested", Command::group("a nested group",
                                       {{"leaf", Command::basic("a leaf", leaf, [](double) {})}},
                                       {.readme = [] { return "More about nesting."; }})}});
    }
};

// Parse failures print this on stdout while the error itself goes to stderr, so the failing
// `kinds` rows share it. The required flag comes first without brackets, the optional ones follow
// by name whatever their declaration order, and `-help` closes the list. The usage line does not
// use the `/some/dir/prog` that `run_tree` passes.
const char* const kinds_help = "every kind of flag\n"
                               "\n"
                               "  plinth_command_test kinds X [Y]\n"
                               "\n"
                               "=== flags ===\n"
                               "\n"
                               "  -req N      a number\n"
                               "  [-list]     repeated\n"
                               "              (alias: -l)\n"
                               "  [-mode]     speed\n"
                               "  [-opt]      an optional word\n"
                               "  [-rest]     everything after\n"
                               "  [-verbose]  talk\n"
                               "              (alias: -verb)\n"
                               "  [-help]     print this help text and exit\n"
                               "              (alias: -?)\n"
                               "\n";

// Status is none after a normal run or the `help` subcommand, 1 after a parse error and 0 after
// completion. Unique prefixes are accepted: `k` finds `kinds`, and `-verbo` fits `-verbose` but
// not `-verb`, whereas `-ver` fits both and is refused although they are one flag. Several failing
// rows omit `-req`, which shows that a bad flag is reported before a missing required one.
// `COMP_CWORD` counts the program word as 0, so 3 in `kinds -mode s` selects `s`.
TEST(CommandToyTree, AnswersEachCommandLine) {
    check_rows<toy>({
        {"defaults",
         {"kinds", "-req", "1", "7"},
         {},
         "",
         "",
         std::nullopt,
         {"req=1 opt=- list= verbose=no mode=fast rest=- x=7 y=5"}},
        {"every flag, anonymous words between flags",
         {"k", "3", "-l", "a", "-list", "b", "-verbo", "-req", "2", "4", "-l", "c", "-mode", "slow",
          "-opt", "o", "-rest", "-x", "y"},
         {},
         "",
         "",
         std::nullopt,
         {"req=2 opt=o list=a,b,c verbose=yes mode=S rest=[-x,y] x=3 y=4"}},
        {"escape as the last word",
         {"kinds", "-req", "1", "2", "-rest"},
         {},
         "",
         "",
         std::nullopt,
         {"req=1 opt=- list= verbose=no mode=fast rest=[] x=2 y=5"}},
        {"alias and name are separate prefixes",
         {"kinds", "-ver"},
         {},
         kinds_help,
         "flag -ver is an ambiguous prefix: -verb, -verbose\n",
         1,
         {}},
        {"no_arg twice",
         {"kinds", "-verbose", "-verb"},
         {},
         kinds_help,
         "flag -verbose passed more than once\n",
         1,
         {}},
        {"missing anonymous argument",
         {"kinds", "-req", "1"},
         {},
         kinds_help,
         "missing anonymous argument: X\n",
         1,
         {}},
        {"malformed anonymous argument",
         {"kinds", "-req", "1", "z"},
         {},
         kinds_help,
         "failed to parse X value \"z\"\n(Failure \"Int.of_string: \\\"z\\\"\")\n",
         1,
         {}},
        {"too many anonymous arguments",
         {"kinds", "-req", "1", "1", "2", "3"},
         {},
         kinds_help,
         "too many anonymous arguments\n",
         1,
         {}},
        {"value outside a map",
         {"kinds", "-mode", "medium"},
         {},
         kinds_help,
         "failed to parse -mode value \"medium\".\n(Failure \"valid arguments: {fast,slow}\")\n",
         1,
         {}},
        {"malformed float",
         {"nested", "leaf", "-depth", "deep"},
         {},
         "a leaf\n\n  plinth_command_test nested leaf \n\n=== flags ===\n\n"
         "  [-depth]  how deep\n  [-help]   print this help text and exit\n"
         "            (alias: -?)\n\n",
         "failed to parse -depth value \"deep\".\n(Invalid_argument \"Float.of_string deep\")\n",
         1,
         {}},
        {"completion of a map's values",
         {"kinds", "-mode", "s"},
         {{"COMP_CWORD", "3"}},
         "slow\n",
         "",
         0,
         {}},
        {"completion of flags offers no aliases",
         {"kinds", "-l"},
         {{"COMP_CWORD", "2"}},
         "-list\n",
         "",
         0,
         {}},
        {"completion after an escape flag",
         {"kinds", "-rest", "a"},
         {{"COMP_CWORD", "3"}},
         "",
         "",
         0,
         {}},
        {"completion of a nested group",
         {"nested", ""},
         {{"COMP_CWORD", "2"}},
         "help\nleaf\n",
         "",
         0,
         {}},
        {"recursive help",
         {"help", "-recursive", "-flags"},
         {},
         "toy commands\n\n  plinth_command_test SUBCOMMAND\n\n=== subcommands and flags ===\n\n"
         "  kinds             every kind of flag\n"
         "  . -req N          a number\n"
         "  . [-list]         repeated\n"
         "                    (alias: -l)\n"
         "  . [-mode]         speed\n"
         "  . [-opt]          an optional word\n"
         "  . [-rest]         everything after\n"
         "  . [-verbose]      talk\n"
         "                    (alias: -verb)\n"
         "  nested            a nested group\n"
         "  . leaf            a leaf\n"
         "  . . [-depth]      how deep\n"
         "  version           print version information\n"
         "  . [-build-info]   print build info for this build\n"
         "  . [-version]      print the version of this build\n"
         "  help              explain a given subcommand (perhaps recursively)\n"
         "  . [-expand-dots]  expand subcommands in recursive help\n"
         "  . [-flags]        show flags as well in recursive help\n"
         "  . [-recursive]    show subcommands of subcommands, etc.\n\n",
         "",
         std::nullopt,
         {}},
        {"help lists the top group's own help entry",
         {"help", "-r", "-e", "nested"},
         {},
         "a nested group\n\n  plinth_command_test nested SUBCOMMAND\n\nMore about nesting.\n\n"
         "=== subcommands ===\n\n"
         "  leaf  a leaf\n  help  explain a given subcommand (perhaps recursively)\n\n",
         "",
         std::nullopt,
         {}},
        {"help -flags without -recursive",
         {"nested", "help", "-flags"},
         {},
         "a nested group\n\n  plinth_command_test nested SUBCOMMAND\n\nMore about nesting.\n\n"
         "=== subcommands and flags ===\n\n"
         "  leaf  a leaf\n  help  explain a given subcommand (perhaps recursively)\n\n",
         "",
         std::nullopt,
         {}},
    });
}

TEST(CommandToyTree, BasicCommandAtTheTopAnswersVersionFlags) {
    auto spec = empty() + flag("-count", optional_with_default(int64_t{0}, int_()), " how many");
    // -1 differs from the flag's default of 0, so a body that ran without `-count` would still be
    // noticed.
    int64_t seen = -1;
    // Builds a new tree per run, because a tree remembers the flags of an earlier parse, as the
    // last test shows.
    auto tree = [&] { return Command::basic("one command", spec, [&](int64_t n) { seen = n; }); };
    outcome version = run_tree(tree(), {"-version"});
    EXPECT_EQ(version.out, "/repo/a_0123456789ab+ /repo/b_ba9876543210+\n");
    EXPECT_EQ(version.status, 0);
    // `-b` is enough, being a prefix of `-build-info` and of no other flag here.
    outcome info = run_tree(tree(), {"-b"});
    EXPECT_EQ(info.out, "((username u) (hostname h))\n");
    EXPECT_EQ(info.status, 0);
    outcome help = run_tree(tree(), {"-help"});
    // With no subcommands to hold them, the version and build flags join the command's own list,
    // after `-count` and before `-help`.
    EXPECT_EQ(help.out, "one command\n\n  plinth_command_test \n\n=== flags ===\n\n"
                        "  [-count]       how many\n"
                        "  [-build-info]  print info about this build and exit\n"
                        "  [-version]     print the version of this build and exit\n"
                        "  [-help]        print this help text and exit\n"
                        "                 (alias: -?)\n\n");
    // The exit hook set by `run_tree` records the status and returns instead of ending the
    // process, so this checks that the three runs above still did not go on to the body.
    EXPECT_EQ(seen, -1);
    // Shows that the body does run for an ordinary command line, which gives the -1 check above
    // its meaning.
    run_tree(Command::basic("one command", spec, [&](int64_t n) { seen = n; }), {"-c", "4"});
    EXPECT_EQ(seen, 4);
}

TEST(CommandToyTree, DeclarationErrorsAreFailures) {
    // Needs an exact message match. A call that returns normally is recorded as a non-fatal
    // failure, so later cases still run; an exception of another type escapes and ends the test.
    auto fails_with = [](const std::function<void()>& f, const std::string& message) {
        try {
            f();
            ADD_FAILURE() << "no failure, expected " << message;
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    auto noop = [](bool) {};
    // Building the command is enough to raise this one; nothing is run.
    fails_with([&] { Command::basic("x", empty() + flag("-help", no_arg(), " h"), noop); },
               "there is already a flag named -help");
    // Raised by `flag` itself, before any command exists, and the message quotes the name without
    // a dash added.
    fails_with([&] { (void)flag("my_port", no_arg(), " p"); },
               "flag my_port contains an underscore. Use a dash instead.");
    fails_with(
        [&] {
            // A name given without a dash gets one, so `a` and `-a` collide.
            Command::basic("x", empty() + flag("-a", no_arg(), " a") + flag("a", no_arg(), " b"),
                           [](bool, bool) {});
        },
        "multiple flags named -a");
    fails_with(
        [&] {
            // A clash that involves an alias has its own wording, unlike the name-to-name clash
            // above.
            Command::basic("x",
                           empty() + flag("-a", no_arg(), " a") +
                               flag("-b", no_arg(), " b", {.aliases = {"-a"}}),
                           [](bool, bool) {});
        },
        "multiple flags or aliases named -a");
    Command::t leaf = Command::basic("x", empty() + flag("-a", no_arg(), " a"), noop);
    fails_with(
        [&] {
            // Duplicates are judged by name: listing the very same command twice is still refused.
            Command::group("g", {{"a", leaf}, {"a", leaf}});
        },
        "multiple subcommands named a");
    fails_with(
        [&] {
            // The exception passes through `run_tree`, which ends the output capture and restores
            // the old exit hook before rethrowing, so the next case can start its own capture.
            run_tree(Command::group("g", {{"help", leaf}}), {"help"});
        },
        "there is already a subcommand named help");
    fails_with(
        [&] {
            run_tree(Command::group("g", {{"version", leaf}}), {"version"});
        },
        "there is already a subcommand named version");
    fails_with(
        [&] {
            // No words are given, so the clash does not depend on the user typing `-version`.
            run_tree(Command::basic("x", empty() + flag("-version", no_arg(), " v"), noop), {});
        },
        "there is already a flag named -version");
    fails_with(
        [&] {
            // Calls `Command::run` directly because `run_tree` inserts a program word and so could
            // not produce an empty `argv`.
            Command::run(leaf,
                         {.version = {}, .build_info = {}, .argv = std::vector<std::string>{}});
        },
        "missing executable name");
}

TEST(CommandToyTree, QuestionMarkFlagBreaksEveryDashWord) {
    // Built outside the `try`: declaring `-?`, which is also the alias of the built-in `-help`, is
    // accepted here, unlike declaring `-help` itself.
    Command::t c = Command::basic("x", empty() + flag("-?", no_arg(), " q"), [](bool) {});
    try {
        // `-q` names no flag, yet the error is about `-?`: the clash surfaces once a word starting
        // with a dash has to be looked up.
        run_tree(c, {"-q"});
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "multiple flags named -?");
    }
}

// Pins down that parse state lives in the tree and survives a run, so code that runs several
// command lines needs a new tree for each, as `check_rows` does.
TEST(CommandToyTree, ParsingTwiceStartsFromTheFirstParse) {
    toy t;
    Command::t tree = t.tree();
    // Run for its side effect of leaving `-req` marked as given; its outcome is dropped.
    run_tree(tree, {"kinds", "-req", "1", "2"});
    outcome again = run_tree(tree, {"kinds", "-req", "1", "2"});
    // The second line passes `-req` once, but the count carried over from the first run makes it a
    // repeat.
    EXPECT_EQ(again.err, "flag -req passed more than once\n");
}

}  // namespace
}  // namespace plinth
