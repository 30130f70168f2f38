/*
 * Tests typed command specs that are joined with + and handed to cmd together with a main function
 * whose parameters are the parsed values. Small builder functions make the commands, fcommand_run
 * executes them inside the test process, and a shared vector records what main received. In the
 * command lines tried here, a bad one surfaces as a Failure thrown out of the run, not as an exit
 * status. The remaining tests look at specs without running them: flag order, usage texts,
 * failures while building, and, at compile time, which main functions fit a spec.
 */
#include "base/plinth/extended/lib/command/deprecated_fcommand.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Deprecated_fcommand {
namespace {

using calls_t = std::shared_ptr<std::vector<std::string>>;

// A run that ends normally leaves both `status` and `failure` empty; `status` is set only when the
// exit hook is called.
struct fcommand_outcome {
    std::string out;
    std::optional<int> status;
    std::optional<std::string> failure;  // the text of a Failure that left the run
};

// Runs the command by itself and not in a group, so `words` holds no command name, just flags and
// anonymous arguments. A Failure is turned into data, which lets the caller compare its text like
// any other result.
fcommand_outcome fcommand_run(const Deprecated_command::t& c, std::vector<std::string> words) {
    fcommand_outcome r;
    // Records the status instead of ending the process. The lambda refers to the local `r`, so the
    // old hook has to be back in place before this function returns.
    plinth::Command::exit_hook old = plinth::Command::set_exit_hook([&r](int s) { r.status = s; });
    words.insert(words.begin(), "prog");
    testing::internal::CaptureStdout();
    try {
        Deprecated_command::run_options o;
        o.version = "v";
        o.build_info = "()";
        o.argv = words;
        Deprecated_command::run(c, o);
    } catch (const parenlib::Failure& e) {
        r.failure = e.message();
    }
    // Placed after the try block so that the capture also ends when a Failure was caught.
    r.out = testing::internal::GetCapturedStdout();
    plinth::Command::set_exit_hook(old);
    return r;
}

// Gives an absent value a text of its own, so a main that ran without a value differs from a main
// that did not run.
std::string fcommand_opt(const std::optional<std::string>& v) {
    return v ? *v : "none";
}

// One command line: the command (built afresh, recording what main got), the words, and the
// calls or the failure expected.
struct fcommand_row {
    const char* name;
    // A function and not a finished command, because main has to hold the vector of the row being
    // run.
    std::function<Deprecated_command::t(calls_t)> build;
    std::vector<std::string> words;
    std::vector<std::string> calls;
    // Empty when the run must succeed. In the rows below a failure goes with empty `calls`, since
    // main must not run on a bad line.
    std::optional<std::string> failure;
};

// empty() contributes no value, so main takes just the number.
Deprecated_command::t fcommand_int_flag(calls_t calls) {
    return cmd("n", empty() + flag("-n", required(int_()), "N a number"),
               [calls](int64_t n) { calls->push_back("n=" + std::to_string(n)); });
}

// maybe turns the string into an optional, so main also runs when no word is given.
Deprecated_command::t fcommand_maybe_file(calls_t calls) {
    return cmd("f", anon(maybe(named("FILE", string()))),
               [calls](std::optional<std::string> f) { calls->push_back(fcommand_opt(f)); });
}

// either folds two optional values into one, so main has a single parameter. The inner parentheses
// join the two flags into one spec first. "source" is the word that appears in the message when
// both are given.
Deprecated_command::t fcommand_either(calls_t calls) {
    return cmd("e",
               either<std::string>("source") + (flag("-a", optional(string()), "A from a") +
                                                flag("-b", optional(string()), "B from b")),
               [calls](std::optional<std::string> v) { calls->push_back(fcommand_opt(v)); });
}

// The parameters of main follow the order of declaration, whatever the order on the command line:
// "-b 2 -a 1" still gives a=1 b=2.
Deprecated_command::t fcommand_a_then_b(calls_t calls) {
    return cmd("ab",
               flag("-a", required(string()), "A first") +
                   flag("-b", required(string()), "B second"),
               [calls](const std::string& a, const std::string& b) {
                   calls->push_back("a=" + a + " b=" + b);
               });
}

// Each part adds one parameter to main, in turn. const_ reads no words: its 21 goes through step,
// which doubles it and passes on the string "42". t2 packs SRC and the list of DST values into one
// tuple, hence the single last parameter.
Deprecated_command::t fcommand_mixed(calls_t calls) {
    auto spec = flag("-w", optional_with_default(int64_t{7}, int_()), "N width") +
                flag("-tag", listed(string()), "T tags") + flag("-v", no_arg_bool(), " verbose") +
                flag("-q", no_arg(), " quiet") +
                (step([](int64_t x) { return std::tuple<std::string>(std::to_string(x * 2)); }) +
                 const_(int64_t{21})) +
                anon(t2(named("SRC", string()), many("DST", float_())));
    return cmd("mixed", spec,
               [calls](int64_t w, const std::vector<std::string>& tags, bool v, presence q,
                       const std::string& doubled, std::tuple<std::string, std::vector<double>> a) {
                   std::string s = "w=" + std::to_string(w) + " tags=";
                   // Every tag is followed by a comma, so x and y appear as "x,y," and no tags as
                   // nothing.
                   for (const std::string& t : tags) {
                       s += t + ",";
                   }
                   s += std::string(" v=") + (v ? "1" : "0") +
                        " q=" + (q == presence::Present ? "Present" : "Absent") + " " + doubled +
                        " src=" + std::get<0>(a) + " dst=" + std::to_string(std::get<1>(a).size());
                   calls->push_back(s);
               });
}

Deprecated_command::t fcommand_rest(calls_t calls) {
    return cmd("rest", flag("-rest", capture_remaining_command_line(), " the rest"),
               [calls](const std::optional<words>& w) {
                   // Keeps a flag given with nothing after it, "rest:", apart from a flag not
                   // given at all, "none".
                   std::string s = w ? "rest:" : "none";
                   for (const std::string& x : w.value_or(words{})) {
                       s += " " + x;
                   }
                   calls->push_back(s);
               });
}

TEST(DeprecatedFcommand, CommandLines) {
    // A second "-n" is refused even though both values are 3. "-4" is read as the value of "-n",
    // not as a flag. Three words where one fits leave 3 - 1 = 2 too many. Tags are collected in
    // order even with "-v" between them, and after "-rest" the word "-y" is captured, not looked
    // up.
    const std::vector<fcommand_row> rows{
        {"required flag", fcommand_int_flag, {"-n", "3"}, {"n=3"}, std::nullopt},
        {"required flag abbreviated", fcommand_int_flag, {"-n", "-4"}, {"n=-4"}, std::nullopt},
        {"required flag given twice with equal values",
         fcommand_int_flag,
         {"-n", "3", "-n", "3"},
         {},
         "flag -n passed more than once"},
        {"required flag missing", fcommand_int_flag, {}, {}, "missing required flag -n"},
        {"unparsable value",
         fcommand_int_flag,
         {"-n", "x"},
         {},
         "failed to parse -n value \"x\" -- (Failure \"Int.of_string: \\\"x\\\"\")"},
        {"maybe without a word", fcommand_maybe_file, {}, {"none"}, std::nullopt},
        {"maybe with a word", fcommand_maybe_file, {"f.txt"}, {"f.txt"}, std::nullopt},
        {"three words for one",
         fcommand_maybe_file,
         {"a", "b", "c"},
         {},
         "2 too many anonymous arguments"},
        {"either with neither", fcommand_either, {}, {"none"}, std::nullopt},
        {"either with the second", fcommand_either, {"-b", "y"}, {"y"}, std::nullopt},
        {"either with both",
         fcommand_either,
         {"-a", "x", "-b", "y"},
         {},
         "Please specify at most one source argument"},
        {"values in declaration order",
         fcommand_a_then_b,
         {"-b", "2", "-a", "1"},
         {"a=1 b=2"},
         std::nullopt},
        {"defaults and empty lists",
         fcommand_mixed,
         {"s"},
         {"w=7 tags= v=0 q=Absent 42 src=s dst=0"},
         std::nullopt},
        {"every kind given",
         fcommand_mixed,
         {"-w", "3", "-tag", "x", "-v", "-tag", "y", "-q", "s", "1.5", "2"},
         {"w=3 tags=x,y, v=1 q=Present 42 src=s dst=2"},
         std::nullopt},
        {"missing anonymous argument", fcommand_mixed, {}, {}, "missing anonymous argument SRC"},
        {"unparsable anonymous argument",
         fcommand_mixed,
         {"s", "z"},
         {},
         "failed to parse DST value \"z\" -- (Invalid_argument \"Float.of_string z\")"},
        {"rest captured", fcommand_rest, {"-rest", "x", "-y"}, {"rest: x -y"}, std::nullopt},
        {"rest not given", fcommand_rest, {}, {"none"}, std::nullopt},
    };
    for (const fcommand_row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own vector, shared with the main function of the command built for it,
        // so no call leaks into another row.
        auto calls = std::make_shared<std::vector<std::string>>();
        fcommand_outcome o = fcommand_run(r.build(calls), r.words);
        EXPECT_EQ(*calls, r.calls);
        EXPECT_EQ(o.failure, r.failure);
        // Holds for the failing rows as well: they leave the run by exception without calling the
        // exit hook.
        EXPECT_EQ(o.status, std::nullopt);
    }
}

// Joining with + puts the later flag first in `flags`, while main still receives the values as a,
// then b. Code that walks this list must not take it for the order of the values.
TEST(DeprecatedFcommand, FlagListIsReversedAgainstValueOrder) {
    auto spec =
        flag("-a", required(string()), "A first") + flag("-b", required(string()), "B second");
    std::vector<std::string> names;
    for (const auto& f : spec.flags) {
        names.push_back(f.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"-b", "-a"}));
}

// maybe adds brackets, many adds dots as well, and joined parts are separated by a space. The
// second field is true in the cases whose last part is optional or repeated. A maybe over nothing
// has no text to bracket, so it gives no usage at all.
TEST(DeprecatedFcommand, UsageTexts) {
    struct row {
        const char* name;
        usage u;
    };
    const row rows[] = {
        {"none", empty().usage},
        {"named", anon(named("FILE", string())).usage},
        {"maybe over named", anon(maybe(named("FILE", string()))).usage},
        {"maybe over nothing", anon(maybe(zero())).usage},
        {"many", anon(many("FILE", string())).usage},
        {"joined", (anon(named("SRC", string())) +
                    anon(maybe_with_default(std::string("x"), named("DST", string()))))
                       .usage},
        {"tuple", anon(t3(named("A", int_()), named("B", date()), many("C", sexp()))).usage},
    };
    // Matched with `rows` by index, so a new row needs its entry at the same position here.
    const usage expected[] = {
        std::nullopt,
        usage_part{"FILE", false},
        usage_part{"[FILE]", true},
        std::nullopt,
        usage_part{"[FILE ...]", true},
        usage_part{"SRC [DST]", true},
        usage_part{"A B [C ...]", true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].u, expected[i]);
    }
}

TEST(DeprecatedFcommand, BuildFailures) {
    // Returns a text in either case, so a call that does not throw shows up as a mismatch with "no
    // failure".
    auto failure_of = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const parenlib::Failure& e) {
            return e.message();
        }
        return "no failure";
    };
    // A repeated FILE can take all the words that remain, so joining NAME after it is refused
    // while the spec is being built.
    EXPECT_EQ(
        failure_of([] { (void)(anon(many("FILE", string())) + anon(named("NAME", string()))); }),
        "you may not specify any more anonymous arguments (e.g. NAME) after optional "
        "anonymous arguments (e.g. [FILE ...])");
    EXPECT_EQ(failure_of([] {
                  (void)cmd("dup",
                            flag("-a", no_arg_bool(), " a") + flag("-a", no_arg_bool(), " b"),
                            [](bool, bool) {});
              }),
              "Duplicate flag name: \"-a\"");
    // The second "-a" comes from the extra flags passed to cmd here, so names are compared across
    // the spec and that list together.
    EXPECT_EQ(failure_of([] {
                  (void)cmd("dup", flag("-a", no_arg_bool(), " a"), [](bool) {},
                            {.readme = std::nullopt,
                             .autocomplete = std::nullopt,
                             .flags = {Deprecated_command::Flag::noarg(
                                 "-a", [] {}, " again")}});
              }),
              "Duplicate flag name: \"-a\"");
    // flag does not rewrite the underscore; it refuses the name at once, before any command is
    // made.
    EXPECT_EQ(failure_of([] { (void)flag("-a_b", no_arg_bool(), " a"); }),
              "-a_b contains an underscore. Use a dash instead.");
}

// Whether `cmd` accepts `Main` for `Spec`.
template <typename Spec, typename Main>
concept fcommand_accepts = requires(const Spec& s, Main m) {
    // This expression is checked but not run. For a misfit to give false, cmd must turn it down in
    // its declaration; an error inside its body would stop the compilation.
    cmd("s", s, m);
};

using fcommand_spec_int_string = t<int64_t, std::string>;
// Main must agree with the values in number, type and order: one parameter too few, one too many
// and the two swapped are each rejected below.
static_assert(fcommand_accepts<fcommand_spec_int_string, void (*)(int64_t, std::string)>);
static_assert(!fcommand_accepts<fcommand_spec_int_string, void (*)(int64_t)>);
static_assert(!fcommand_accepts<fcommand_spec_int_string, void (*)(int64_t, std::string, bool)>);
static_assert(!fcommand_accepts<fcommand_spec_int_string, void (*)(std::string, int64_t)>);
// An optional value is not unwrapped for main, which has to accept that the string may be absent.
static_assert(!fcommand_accepts<t<std::optional<std::string>>, void (*)(std::string)>);
// + lists the value types from left to right, and an optional flag keeps its std::optional in the
// result.
static_assert(
    std::is_same_v<decltype(flag("-a", required(int_()), "") + flag("-b", optional(string()), "")),
                   t<int64_t, std::optional<std::string>>>);
// The two optional numbers come out of either as a single optional of the same type.
static_assert(std::is_same_v<decltype(either<int64_t>("x") + (flag("-a", optional(int_()), "") +
                                                              flag("-b", optional(int_()), ""))),
                             t<std::optional<int64_t>>>);

}  // namespace
}  // namespace plinth_extended::Deprecated_fcommand
