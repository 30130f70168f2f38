// The framework's pieces on their own: argument types, lookup, anonymous-argument grammars
// and parsers, command specs, help layout, the completion function and the build's texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/command_completion.hpp"
#include "base/plinth/lib/command/command_deprecated.hpp"
#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/system/version_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace plinth {
namespace {

using testing_matchers::IsError;
using testing_matchers::IsErrorWithText;

using namespace Command::Spec;
namespace Grammar = Command::Anons::Grammar;
namespace Parser = Command::Anons::Parser;

// Gives the message of what `f` raised, or "none" when it returned. The "parse: " prefix tells a
// command line error from a plain Failure with the same text; an exception of another type passes
// through and fails the test.
std::string failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const parenlib::Failure& e) {
        return e.message();
    } catch (const Command::Failed_to_parse_command_line& e) {
        return "parse: " + e.message();
    }
    return "none";
}

TEST(CommandArgType, ParseNeverRaisesAndMapsComplete) {
    // The argument type turns the exception of its reader into an error result, so a caller needs
    // no try block.
    EXPECT_THAT(int_().parse("x"), IsError());
    auto modes =
        Command::Arg_type::of_map(std::map<std::string, int64_t>{{"fast", 1}, {"slow", 2}});
    EXPECT_EQ(modes.parse("slow").ok_value(), 2);
    EXPECT_THAT(modes.parse("medium"),
                IsErrorWithText("(Failure \"valid arguments: {fast,slow}\")"));
    // Completion keeps the keys that begin with the given part, in the map's order: "s" leaves
    // slow, and the empty part leaves both.
    EXPECT_EQ((*modes.complete)(Univ_map::empty(), "s"), std::vector<std::string>{"slow"});
    EXPECT_EQ((*modes.complete)(Univ_map::empty(), ""), (std::vector<std::string>{"fast", "slow"}));
    // Every key is listed, the empty one too.
    const std::pair<std::map<std::string, int64_t>, std::string> listed[] = {
        {{{"fast", 1}, {"slow", 2}}, "{fast,slow}"},
        {{{"", 0}, {"a", 1}, {"b", 2}}, "{,a,b}"},
        {{{"", 0}}, "{}"},
    };
    for (const auto& [keys, text] : listed) {
        EXPECT_THAT(Command::Arg_type::of_map(keys).parse("medium"),
                    IsErrorWithText("(Failure \"valid arguments: " + text + "\")"));
    }
}

TEST(CommandArgType, MapsWithAKeyFoldTheirValues) {
    auto seen = Univ_map::Multi::Key::create<int64_t>("seen", parenlib::Conv::sexp_of_int);
    auto modes =
        Command::Arg_type::of_map(std::map<std::string, int64_t>{{"fast", 1}, {"slow", 2}}, seen);
    EXPECT_EQ(modes.parse("fast").ok_value(), 1);
    EXPECT_THAT(modes.parse("medium"),
                IsErrorWithText("(Failure \"valid arguments: {fast,slow}\")"));
    EXPECT_EQ((*modes.complete)(Univ_map::empty(), "f"), std::vector<std::string>{"fast"});
    ASSERT_TRUE(modes.key);
    // `key` takes an environment and a parsed value and returns the environment with the value
    // added. Folding 1 and then 2 gives {2, 1}, since the multi key keeps the newest value first.
    Command::Env::t env = modes.key(modes.key(Univ_map::empty(), 1), 2);
    EXPECT_EQ(Univ_map::Multi::find(env, seen), (std::vector<int64_t>{2, 1}));
}

TEST(CommandArgType, KeysFoldParsedValuesIntoTheEnvironment) {
    auto seen = Univ_map::Multi::Key::create<int64_t>("seen", parenlib::Conv::sexp_of_int);
    auto counted = Command::Arg_type::create<int64_t>(
        [](const std::string& w) { return Int::of_string(w); }, seen);
    // The completion offers no candidates; it only records which values the environment held when
    // it was asked, which is what the test is after.
    std::vector<int64_t> completed_with;
    counted.complete = [&](const Command::Env::t& env, const std::string&) {
        completed_with = Univ_map::Multi::find(env, seen);
        return std::vector<std::string>{};
    };
    Command::t c = Command::basic(
        "x", empty() + flag("-n", listed(counted), " n") + anon(sequence(named("M", counted))),
        [](const std::vector<int64_t>&, const std::vector<int64_t>&) {});
    // Completion mode ends in an exit with status 0. A hook that does nothing lets `run` return
    // here, so the test can go on to look at what was recorded.
    Command::exit_hook old = Command::set_exit_hook([](int) {});
    ::setenv("COMP_CWORD", "4", 1);
    // In p -n 1 2 3 the index 4 points at the word 3, which is the one being completed and so is
    // not folded itself. Before it, 1 came in through the flag and 2 through the anonymous
    // arguments. Both are found under one key, newest first, which shows that the two ways of
    // parsing feed the same environment.
    testing::internal::CaptureStdout();
    Command::run(c, {.version = "v",
                     .build_info = "b",
                     .argv = std::vector<std::string>{"p", "-n", "1", "2", "3"}});
    testing::internal::GetCapturedStdout();
    Command::set_exit_hook(old);
    EXPECT_EQ(completed_with, (std::vector<int64_t>{2, 1}));
}

TEST(CommandEnv, AddReplacesWhatAPlainKeyHeld) {
    Command::Env::key<int64_t> k = Command::key_create<int64_t>("k");
    // `add` returns a new environment and leaves its argument alone: `e` goes on holding 1 after
    // `e2` was made from it with 2.
    Command::Env::t e = Command::Env::add(Univ_map::empty(), k, int64_t{1});
    Command::Env::t e2 = Command::Env::add(e, k, int64_t{2});
    EXPECT_EQ(Univ_map::find(e, k), 1);
    EXPECT_EQ(Univ_map::find(e2, k), 2);
}

TEST(CommandFlag, KindsOwnTheirCells) {
    int exits = 0;
    // A flag kind is a function from the flag's name to an action, run when the flag is met, and a
    // `read`, which gives the value afterwards. The action here returns because the test's
    // callback does. Reading such a flag is an error of the program, hence the BUG text, which
    // carries the name passed in.
    auto abort = no_arg_abort([&] { ++exits; })("-stop");
    std::get<Command::Flag::No_arg>(abort.action).f(Univ_map::empty());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(failure_of([&] { abort.read(); }),
              "BUG! somehow no_arg_abort flag -stop is being read");
    auto key = Command::key_create<int64_t>("chosen");
    // Meeting this flag does two things: its action returns an environment with 7 under `key`, and
    // its `read` turns true from then on.
    auto reg = no_arg_register(key, int64_t{7})("-seven");
    Command::Env::t env = std::get<Command::Flag::No_arg>(reg.action).f(Univ_map::empty());
    EXPECT_EQ(Univ_map::find(env, key), 7);
    EXPECT_TRUE(reg.read());
    // The key was created from a name alone, with no converter for its values, so the value prints
    // as opaque.
    EXPECT_EQ(parenlib::Sexp::to_string(Univ_map::sexp_of_t(env)), "((chosen <opaque>))");
    // The action and `read` work on the same storage, made when the kind is applied to a name. The
    // values come back in the order of the command line, 3, 1, 2, neither sorted nor reversed.
    auto twice = listed(int_())("-n");
    for (const char* w : {"3", "1", "2"}) {
        std::get<Command::Flag::Arg>(twice.action).f(w, Univ_map::empty());
    }
    EXPECT_EQ(twice.read(), (std::vector<int64_t>{3, 1, 2}));
    // With its action never run, an escape flag reads as no value, which differs from an escape
    // flag followed by no words.
    auto esc = escape()("-e");
    EXPECT_EQ(esc.read(), std::nullopt);
    EXPECT_EQ(
        Exn::to_string(std::make_exception_ptr(Command::Failed_to_parse_command_line("bad words"))),
        "(Command.Failed_to_parse_command_line \"bad words\")");
}

TEST(CommandNames, LookupByExactNameOrUniquePrefix) {
    std::map<std::string, int> m{{"-port", 1}, {"-portal", 2}, {"-protocol", 3}};
    // An exact name wins even though it is also a prefix of another: -port begins -portal as well,
    // yet the lookup is not ambiguous.
    auto found = Command::lookup_expand(m, "-port", Command::Key_type::t::Flag);
    EXPECT_EQ(found.ok_value().first, "-port");
    EXPECT_EQ(Command::lookup_expand(m, "-porta", Command::Key_type::t::Flag).ok_value().second, 2);
    // All three names begin with -p, so the lookup fails and lists them in the map's order.
    EXPECT_EQ(Command::lookup_expand(m, "-p", Command::Key_type::t::Flag).error_value(),
              "flag -p is an ambiguous prefix: -port, -portal, -protocol");
    EXPECT_EQ(Command::lookup_expand(m, "x", Command::Key_type::t::Subcommand).error_value(),
              "unknown subcommand x");
    // Only flags get a dash put in front, and only when they lack one; a subcommand's name stays
    // as it is. Names with an underscore are refused with a Failure.
    EXPECT_EQ(Command::normalize(Command::Key_type::t::Flag, "port"), "-port");
    EXPECT_EQ(Command::normalize(Command::Key_type::t::Flag, "-port"), "-port");
    EXPECT_EQ(Command::normalize(Command::Key_type::t::Subcommand, "port"), "port");
    EXPECT_EQ(failure_of([] { Command::normalize(Command::Key_type::t::Subcommand, "a_b"); }),
              "subcommand a_b contains an underscore. Use a dash instead.");
}

TEST(CommandNames, LookupOverFlagNamesAndAliases) {
    // Only the name and the aliases matter to the lookup; the action, the doc and the check are
    // fillers.
    auto flag = [](std::string name, std::vector<std::string> aliases) {
        return Command::Flag::t{std::move(name), std::move(aliases), Command::Flag::Rest{}, "",
                                Command::Flag::Optional{}};
    };
    const std::map<std::string, Command::Flag::t> flags{{"-verbose", flag("-verbose", {"-verb"})},
                                                        {"-quiet", flag("-quiet", {})}};
    struct row {
        std::string word;
        std::string key, name;  // empty name: the lookup fails with `key` as its message
    };
    // Names and aliases are searched as one set. The word -verb is an exact alias, so the key
    // found is the alias while the flag behind it is -verbose. The word -ver is a prefix of both,
    // and counts as ambiguous even though both lead to the same flag.
    const row rows[] = {
        {"-verbo", "-verbose", "-verbose"},
        {"-verb", "-verb", "-verbose"},
        {"-q", "-quiet", "-quiet"},
        {"-ver", "flag -ver is an ambiguous prefix: -verb, -verbose", ""},
        {"-x", "unknown flag -x", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.word);
        auto found = Command::lookup_expand_with_aliases(flags, r.word, Command::Key_type::t::Flag);
        if (r.name.empty()) {
            EXPECT_EQ(found.error_value(), r.key);
        } else {
            EXPECT_EQ(found.ok_value().first, r.key);
            EXPECT_EQ(found.ok_value().second.name, r.name);
        }
    }
    // The alias of -a is the name of the other flag. The lookup raises although the word asked for
    // is -a, so a clash anywhere among the flags shows up whichever word is looked up.
    const std::map<std::string, Command::Flag::t> clash{{"-a", flag("-a", {"-b"})},
                                                        {"-b", flag("-b", {})}};
    EXPECT_EQ(failure_of([&] {
                  Command::lookup_expand_with_aliases(clash, "-a", Command::Key_type::t::Flag);
              }),
              "multiple flags named -b");
}

TEST(CommandAnons, GrammarUsagesAndRestrictions) {
    auto file = named("FILE", string());
    auto a = named("A", string());
    auto b = named("B", string());
    EXPECT_EQ(Grammar::usage(file.usage), "FILE");
    EXPECT_EQ(Grammar::usage(maybe(file).usage), "[FILE]");
    EXPECT_EQ(Grammar::usage(sequence(file).usage), "[FILE ...]");
    // A group of several arguments inside a repetition is put in parentheses, so the dots are seen
    // to repeat the pair; a single argument needs none.
    EXPECT_EQ(Grammar::usage(sequence(t2(a, b)).usage), "[(A B) ...]");
    EXPECT_EQ(Grammar::usage(t2(a, sequence(b)).usage), "A [B ...]");
    EXPECT_EQ(Grammar::usage(empty().usage), "");
    // A part that takes a varying number of words must come last. The check is made while the
    // grammar is put together, so the failure comes from `t2` itself, before there is a command
    // line.
    EXPECT_EQ(failure_of([&] { t2(sequence(a), b); }),
              "the grammar [A ...] B for anonymous arguments is not supported because there is "
              "the possibility for arguments (B) following a variable number of arguments "
              "([A ...]).  Supporting such grammars would complicate the implementation "
              "significantly.");
    // The item that is repeated must take a fixed number of words; an optional one may take none
    // or one, so building the sequence raises.
    EXPECT_EQ(failure_of([&] { sequence(maybe(a)); }),
              "iteration of variable-length grammars such as [A] is disallowed");
}

TEST(CommandAnons, ParserConsumesWordsInOrder) {
    auto xy = t2(named("X", int_()), named("Y", int_()));
    // Each word is handed to the current parser, and the second half of the result is the parser
    // for the words still to come. Every call starts again from `xy.parser`, so one feed leaves
    // nothing behind for the next.
    auto feed = [&](const std::vector<std::string>& words) {
        Parser::t<std::pair<int64_t, int64_t>> p = xy.parser;
        for (const std::string& w : words) {
            p = Parser::consume(p, w).second;
        }
        return Parser::final_value(p);
    };
    EXPECT_EQ(feed({"1", "2"}), (std::pair<int64_t, int64_t>{1, 2}));
    // The message names the first argument still unfilled: X has taken the 1, so Y is the one
    // missing.
    EXPECT_EQ(failure_of([&] { feed({"1"}); }), "parse: missing anonymous argument: Y");
    EXPECT_EQ(failure_of([&] { feed({"z"}); }),
              "parse: failed to parse X value \"z\"\n(Failure \"Int.of_string: \\\"z\\\"\")");
    EXPECT_EQ(failure_of([&] { feed({"1", "2", "3"}); }), "parse: too many anonymous arguments");
    // With no words at all, the final value is the default.
    auto dflt = maybe_with_default(int64_t{5}, named("N", int_()));
    EXPECT_EQ(Parser::final_value(dflt.parser), 5);
}

// Gathering n anonymous words costs a constant per word in copies and moves of the values: a
// sequence that copied the values gathered so far at each word grows with n * n (a shell's
// `prog *.log` over a large folder makes such a line).
TEST(CommandAnons, SequenceGathersALineInLinearCopies) {
    using parenlib::test::counted;
    // The words' text is ignored, because the test only counts copies and moves of the values made
    // from them.
    auto word = Command::Arg_type::create<counted>([](const std::string&) { return counted(0); });
    size_t got = 0;
    Command::t c = Command::basic("x", empty() + anon(sequence(named("W", word))),
                                  [&got](const std::vector<counted>& ws) { got = ws.size(); });
    int64_t last_n = 0;
    int64_t last_ops = 0;
    for (const int64_t n : {10, 1000, 100'000}) {
        // The first entry stands for the program name, so a list of n + 1 entries gives n
        // anonymous words.
        std::vector<std::string> argv(static_cast<size_t>(n) + 1, "w");
        counted::transfers = 0;
        Command::run(c, {.version = "v", .build_info = "b", .argv = argv});
        const int64_t ops = counted::transfers;
        ASSERT_EQ(got, static_cast<size_t>(n));
        // The first round has nothing to compare with. Later ones compare the cost per word,
        // multiplied out to avoid division. At 5 transfers a word, 10 words cost 50 and 1000 cost
        // 5000: 5000 * 10 = 50,000 is within 2 * 1000 * 50 = 100,000. With n * n transfers,
        // 1,000,000 * 10 is far above 2 * 1000 * 100 = 200,000.
        if (last_n > 0) {
            // Linear within a factor of two; stops before the long line when it is not.
            ASSERT_LE(ops * last_n, 2 * n * last_ops)
                << last_ops << " at " << last_n << ", " << ops << " at " << n;
        }
        last_n = n;
        last_ops = ops;
    }
}

// The next word's completion: the type's own, absent when the type has none, none at all
// when no word is wanted.
TEST(CommandAnons, ParserOffersTheNextWordsCompletion) {
    auto speed = named("SPEED", Command::Arg_type::of_map<int64_t>({{"fast", 1}, {"slow", 2}}));
    // The outer optional tells whether another word is wanted, the inner one whether that word's
    // type can complete it. Both must be checked before the function is taken out with two
    // dereferences.
    std::optional<std::optional<Command::completion>> c = Parser::complete(speed.parser);
    ASSERT_TRUE(c.has_value() && c->has_value());
    EXPECT_EQ((**c)(Univ_map::empty(), "s"), std::vector<std::string>{"slow"});
    c = Parser::complete(named("N", int_()).parser);
    EXPECT_TRUE(c.has_value() && !c->has_value());
    // The only argument has taken its word, so the outer optional is empty.
    EXPECT_FALSE(Parser::complete(Parser::consume(speed.parser, "fast").second).has_value());
}

TEST(CommandSpec, ValuesReachMainInChainOrder) {
    std::vector<std::string> got;
    // FIRST is added last but `prepend` puts it ahead, both in the values given to main and in the
    // words it takes: "one" goes to FIRST and "two" to REST. Constants take no word, so they do
    // not show in the usage, and `map` turns the 2 into 20.
    auto spec = prepend(empty() + const_(std::string("b")) +
                            map(const_(int64_t{2}), [](int64_t n) { return n * 10; }) +
                            anon(named("REST", string())),
                        anon(named("FIRST", string())));
    Command::t c = Command::basic(
        "x", spec,
        [&](const std::string& first, const std::string& b, int64_t n, const std::string& rest) {
            got = {first, b, std::to_string(n), rest};
        });
    Command::run(
        c,
        {.version = "v", .build_info = "b", .argv = std::vector<std::string>{"p", "one", "two"}});
    EXPECT_EQ(got, (std::vector<std::string>{"one", "b", "20", "two"}));
    EXPECT_EQ(Grammar::usage(spec.usage), "FIRST REST");
}

// A step turns the declared main function into one taking the values of the spec after it.
TEST(CommandSpec, StepsReshapeTheMainFunction) {
    using Pair = std::pair<int64_t, std::string>;
    // Reading a step from its argument to its result goes from the declared main function towards
    // the spec: this one takes a main function of a pair and gives one of two separate values.
    auto pack = step([](const main_fn<Pair>& m) -> main_fn<int64_t, std::string> {
        return [m](int64_t n, std::string s) { return m(Pair(n, std::move(s))); };
    });
    auto twice = step([](const main_fn<int64_t, std::string>& m) -> main_fn<int64_t, std::string> {
        return [m](int64_t n, const std::string& s) { return m(2 * n, s + s); };
    });
    // The steps are composed first, and the values then pass through them from the right. The spec
    // yields 3 and "ab", `twice` makes them 6 and "abab", and `pack` joins them into the pair. The
    // parentheses are needed: without them the steps would be added to `empty()`, which supplies
    // no values where `twice` wants two, and this would not compile.
    auto spec = pack + twice +
                (empty() + flag("-n", required(int_()), " n") + anon(named("WORD", string())));
    Pair got;
    Command::run(Command::basic("x", spec, [&](const Pair& p) { got = p; }),
                 {.version = "v",
                  .build_info = "b",
                  .argv = std::vector<std::string>{"p", "ab", "-n", "3"}});
    EXPECT_EQ(got, Pair(6, "abab"));
    EXPECT_EQ(Grammar::usage(spec.usage), "WORD");
    ASSERT_EQ(spec.flags.size(), 1u);
    EXPECT_EQ(spec.flags[0].name, "-n");
}

// The wrapper decides when the spec's transformer meets the main function, and what runs it.
TEST(CommandSpec, WrapsSurroundTheirSpec) {
    std::vector<std::string> events;
    // A flag keeps the value it was given, so each command gets its own.
    auto n = [&] {
        // The event is recorded when the value is handed on, so the list shows when the flag is
        // read and not when it is parsed.
        return map(flag("-n", optional_with_default(int64_t{1}, int_()), " n"), [&](int64_t v) {
            events.push_back("read " + std::to_string(v));
            return v;
        });
    };
    // Applying `run` to `m` reads the flag, which puts "read 4" right after "wrap". The main
    // function's body runs only when `r` is called, between "before" and "after". The returned
    // function keeps its own copy of `r`, because the local one is gone by the time it is called.
    auto surround = [&](const transformer<int64_t>& run, const main_fn<int64_t>& m) -> run_main {
        events.push_back("wrap");
        run_main r = run(m);
        return [&events, r] {
            events.push_back("before");
            r();
            events.push_back("after");
        };
    };
    // The transformer is never applied, so the flag is not read and the main function, including
    // the part that takes W, is never reached. The command line is still parsed in full.
    auto skip = [&](const transformer<int64_t>&, const main_fn<int64_t>&) -> run_main {
        return [&events] { events.push_back("skipped"); };
    };
    struct row {
        Command::Spec::t<int64_t, std::string> spec;
        std::vector<std::string> events;
    };
    const row rows[] = {
        {wrap(surround, empty() + n()) + anon(named("W", string())),
         {"wrap", "read 4", "before", "main 4 w", "after"}},
        {wrap(skip, empty() + n()) + anon(named("W", string())), {"skipped"}},
    };
    for (const row& r : rows) {
        // The rows share one list of events, so each starts from an empty one.
        events.clear();
        Command::run(Command::basic("x", r.spec,
                                    [&](int64_t v, const std::string& w) {
                                        events.push_back("main " + std::to_string(v) + " " + w);
                                    }),
                     {.version = "v",
                      .build_info = "b",
                      .argv = std::vector<std::string>{"p", "-n", "4", "w"}});
        EXPECT_EQ(events, r.events);
        EXPECT_EQ(Grammar::usage(r.spec.usage), "W");
    }
}

TEST(CommandSpec, FrameworkParametersSeeThePathAndWords) {
    std::vector<std::string> path, args;
    std::string help;
    // The local variables path, args and help hide the parameters of the same names, so these are
    // written with their namespace.
    auto spec = empty() + Command::Spec::path() + Command::Spec::args() + Command::Spec::help() +
                flag("-v", no_arg(), " v");
    Command::t c =
        Command::group("g", {{"leaf", Command::basic("the leaf", spec,
                                                     [&](const std::vector<std::string>& p,
                                                         const std::vector<std::string>& a,
                                                         const Command::lazy_help& h, bool) {
                                                         path = p;
                                                         args = a;
                                                         help = h();
                                                     })}});
    Command::run(
        c, {.version = "v", .build_info = "b", .argv = std::vector<std::string>{"p", "le", "-v"}});
    // The path has the names in full: the prefix "le" has become "leaf", and the program goes by
    // the name of the running process, not by the "p" of the word list. The words in `args` begin
    // after the subcommand.
    EXPECT_EQ(path, (std::vector<std::string>{"plinth_command_test", "leaf"}));
    EXPECT_EQ(args, (std::vector<std::string>{"-v"}));
    EXPECT_TRUE(help.starts_with("the leaf\n\n  plinth_command_test leaf \n")) << help;
}

// A walk down a deep tree hands the basic command the whole path, outermost first (and the
// framework's own path innermost first), and only the words after the last subcommand. A step
// down that copied the path above it would not finish at the optimised build's depth; the
// sanitizer builds' depth still outgrows a walk or release that recursed per level.
TEST(CommandSpec, DeepTreesHandOnThePathAndTheRestOfTheWords) {
#if defined(PLINTH_TEST_ASAN) || defined(PLINTH_TEST_TSAN)
    constexpr size_t depth = 10'000;
#else
    constexpr size_t depth = 100'000;
#endif
    std::vector<std::string> path, words;
    Command::Path::t inner;
    Command::t c = Command::basic("leaf",
                                  empty() + Command::Spec::path() +
                                      Command::Spec::detail::lookup(Command::Keys::path()) +
                                      anon(sequence(named("W", string()))),
                                  [&](const std::vector<std::string>& p, const Command::Path::t& i,
                                      const std::vector<std::string>& w) {
                                      path = p;
                                      inner = i;
                                      words = w;
                                  });
    // The tree is built from the leaf outwards, one group around the last, so no recursion is
    // needed to make it.
    for (size_t i = 0; i < depth; ++i) {
        c = Command::group("level", {{"down", c}});
    }
    // The first "do" fills the place of the program name. The other `depth` ones each select
    // "down" by its prefix, one level at a time, and leave x and y for the leaf.
    std::vector<std::string> argv(depth + 1, "do");
    argv.insert(argv.end(), {"x", "y"});
    Command::run(c, {.version = "v", .build_info = "b", .argv = argv});
    // One entry for each level plus one for the program, which is written over the first.
    std::vector<std::string> expected(depth + 1, "down");
    expected[0] = "plinth_command_test";
    EXPECT_EQ(path, expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(inner.words(), expected);
    EXPECT_EQ(words, (std::vector<std::string>{"x", "y"}));
}

TEST(CommandHelp, WordWrap) {
    using Command::word_wrap;
    using lines = std::vector<std::string>;
    // An empty text gives no lines at all, not one empty line.
    EXPECT_EQ(word_wrap("", 10), lines{});
    EXPECT_EQ(word_wrap("abc\ndef\nghi", 100), (lines{"abc", "def", "ghi"}));
    EXPECT_EQ(word_wrap("exactly", 7), lines{"exactly"});
    // Runs of blanks and empty lines leave nothing behind. The word ccc is longer than the width
    // of 2 and gets its own line uncut.
    EXPECT_EQ(word_wrap("  a  \n\n  bb   ccc ", 2), (lines{"a", "bb", "ccc"}));
    const std::string sentence =
        "The quick brown fox jumps over the lazy dog while seven wizards quietly hex every "
        "jumbled zebra near a frosty lake at dawn today";
    EXPECT_EQ(word_wrap(sentence, 1000), lines{sentence});
    // "The quick brown fox jumps over the lazy" is exactly 39 characters, so the first line must
    // be filled to the last column; breaking one word early would leave 34.
    lines wrapped = word_wrap(sentence, 39);
    EXPECT_EQ(wrapped[0].size(), 39u) << wrapped[0];
}

TEST(CommandHelp, TableLayoutAndOrder) {
    using Command::Format::row;
    // Names are padded to the longest, so -a gets one extra space to match -bb before the two that
    // separate the columns.
    EXPECT_EQ(Command::Format::to_string({{"-a", "x", {}}, {"-bb", "y", {}}}),
              "  -a   x\n  -bb  y\n");
    // A row without a doc ends right after its name, with no padding. The aliases go on a line
    // below, under the doc column: 2 spaces of indent, 5 for -bbbb and 2 between the columns make
    // 9.
    EXPECT_EQ(Command::Format::to_string({{"-a", "", {}}, {"-bbbb", "y", {"-b", "-c"}}}),
              "  -a\n  -bbbb  y\n         (aliases: -b, -c)\n");
    // Ordinary names are sorted by alphabet, while version and help go to the end in that order.
    std::vector<row> rows = Command::Format::sort(
        {{"zeta", "", {}}, {"alpha", "", {}}, {"help", "", {}}, {"version", "", {}}});
    std::vector<std::string> names;
    for (const row& r : rows) {
        names.push_back(r.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta", "version", "help"}));
}

TEST(CommandHelp, FrameworkEntriesSortLast) {
    struct row {
        std::string a, b;
        int expected;
    };
    // Ordinary names compare by alphabet, but the framework's own come after them wherever the
    // alphabet would put them: help follows zeta. Among these, version precedes help, and the
    // bracketed flag forms follow the subcommand names.
    const row rows[] = {
        {"alpha", "zeta", -1},        {"zeta", "alpha", 1},       {"same", "same", 0},
        {"help", "zeta", 1},          {"version", "help", -1},    {"help", "[-build-info]", -1},
        {"[-help]", "[-version]", 1}, {"[-help]", "[-help]", -1}, {"-a", "[-help]", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.a + " " + r.b);
        EXPECT_EQ(Command::help_screen_compare(r.a, r.b), r.expected);
    }
}

// A path is built and read innermost word first.
TEST(CommandHelp, PathsKeepTheInnermostWordFirst) {
    namespace Path = Command::Path;
    using words = std::vector<std::string>;
    struct row {
        Path::t path;
        words innermost_first, commands;
        std::string text, dots;
    };
    // In the dotted form every word but the innermost turns into a dot, so the dots show the
    // depth; a path of one word keeps its name. `pop_help` drops the innermost "help", which
    // leaves the path of the command that help was asked about.
    const row rows[] = {
        {{}, {}, {}, "", ""},
        {{"prog"}, {"prog"}, {"prog"}, "prog", "prog"},
        {{"leaf", "prog"}, {"leaf", "prog"}, {"prog", "leaf"}, "prog leaf", ". leaf"},
        {Path::add({"mid", "prog"}, "leaf"),
         {"leaf", "mid", "prog"},
         {"prog", "mid", "leaf"},
         "prog mid leaf",
         ". . leaf"},
        {Path::pop_help({"help", "mid", "prog"}),
         {"mid", "prog"},
         {"prog", "mid"},
         "prog mid",
         ". mid"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.path.words(), r.innermost_first);
        EXPECT_EQ(Path::commands(r.path), r.commands);
        EXPECT_EQ(Path::to_string(r.path), r.text);
        EXPECT_EQ(Path::to_string_dots(r.path), r.dots);
    }
    // A step down leaves the path it started from as it was.
    const Path::t base{"prog"};
    EXPECT_EQ(Path::add(base, "a"), (Path::t{"a", "prog"}));
    EXPECT_EQ(Path::add(base, "b"), (Path::t{"b", "prog"}));
    EXPECT_EQ(base, Path::t{"prog"});
}

TEST(CommandHelp, BasicAndGroupTexts) {
    const Command::Path::t path{"sum", "prog"};
    // The first word of a flag's doc, up to the space, names its argument and the rest describes
    // it: "N count" shows as -n N with the text "count".
    Command::t sum = Command::basic(
        "add numbers", empty() + flag("-n", required(int_()), "N count"), [](int64_t) {});
    // The required -n stands bare, while -help is in brackets because it may be left out. The
    // space after "prog sum" is where the usage of the anonymous arguments would go, and it stays
    // when there are none.
    EXPECT_EQ(Command::help_text(path, std::get<Command::Base::t>(sum.node->v)),
              "add numbers\n\n  prog sum \n\n=== flags ===\n\n"
              "  -n N     count\n"
              "  [-help]  print this help text and exit\n"
              "           (alias: -?)\n");
    Command::t bee = Command::basic("bee", empty(), [] {});
    // The subcommands are passed as b, a and listed as a, b.
    EXPECT_EQ(Command::group_help({"prog"}, "tools", std::nullopt, {{"b", bee}, {"a", sum}}),
              "tools\n\n  prog SUBCOMMAND\n\n=== subcommands ===\n\n"
              "  a  add numbers\n"
              "  b  bee\n");
    Command::t help = Command::help_subcommand("tools", std::nullopt);
    EXPECT_EQ(Command::get_summary(help), "explain a given subcommand (perhaps recursively)");
    // The names come sorted, and only the main ones: the alias -? of -help is not listed.
    EXPECT_EQ(Command::Deprecated::get_flag_names(help),
              (std::vector<std::string>{"-expand-dots", "-flags", "-help", "-recursive"}));
}

TEST(CommandHelp, PairsForTheOlderListings) {
    using pairs = std::vector<std::pair<std::string, std::string>>;
    struct row {
        Command::Flag::t flag;
        pairs expected;
    };
    // A doc that begins with a space names no argument, so -port stands alone. An optional flag
    // gets brackets around its argument, and its alias repeats them. A doc of just "N" is all
    // argument name and leaves the description empty.
    const row rows[] = {
        {{"-port", {"-p"}, Command::Flag::Rest{}, " the port", Command::Flag::Required{}},
         {{"-port", "the port"}, {"-p", "same as \"-port\""}}},
        {{"-file",
          {"-f"},
          Command::Flag::Rest{},
          "FILE  where to write",
          Command::Flag::Optional{}},
         {{"-file [FILE]", "where to write"}, {"-f [FILE]", "same as \"-file\""}}},
        {{"-n", {}, Command::Flag::Rest{}, "N", Command::Flag::Required{}}, {{"-n N", ""}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.flag.name);
        EXPECT_EQ(Command::Flag::help(r.flag), r.expected);
    }
    Command::t c =
        Command::basic("s", empty() + flag("-n", required(int_()), "N count"), [](int64_t) {});
    const Command::Base::t& b = std::get<Command::Base::t>(c.node->v);
    EXPECT_EQ(Command::flags_help(b), (pairs{{"-help", "print this help text and exit"},
                                             {"-?", "same as \"-help\""},
                                             {"-n N", "count"}}));
    // Passing false leaves out -help and its alias.
    EXPECT_EQ(Command::flags_help(b, false), (pairs{{"-n N", "count"}}));
}

TEST(CommandVersionInfo, AddsTheVersionEntry) {
    // A basic command has no place for subcommands, so the version entry reaches it as two more
    // flags; a group gets a "version" subcommand that carries the same flags.
    Command::t leaf = Command::basic("leaf", empty(), [] {});
    EXPECT_EQ(Command::Deprecated::get_flag_names(Command::Version_info::add(leaf)),
              (std::vector<std::string>{"-build-info", "-help", "-version"}));
    Command::t tree = Command::Version_info::add(Command::group("tools", {{"leaf", leaf}}),
                                                 {.version = "b a", .build_info = "info"});
    const auto& subs = std::get<Command::Group::t>(tree.node->v).subcommands;
    ASSERT_EQ(subs.size(), 2u);
    const Command::t& version = subs.at("version");
    EXPECT_EQ(Command::get_summary(version), "print version information");
    EXPECT_EQ(Command::Deprecated::get_flag_names(version),
              (std::vector<std::string>{"-build-info", "-help", "-version"}));
    // `tree` already has the entry, so adding it again raises instead of replacing the first.
    EXPECT_EQ(failure_of([&] { Command::Version_info::add(tree); }),
              "there is already a subcommand named version");
}

TEST(CommandCompletion, ReadsTheCompletionVariables) {
    struct row {
        const char* cword;
        std::vector<std::string> argv;
        std::vector<std::string> words;
        bool complete;
    };
    // The words kept are those after the program up to the index. Index 2 over prog server points
    // past the end, so an empty word is added as the one to complete; over prog server -p x it
    // cuts off the x. An index that is not a number is ignored and all the words stay, while index
    // 0 keeps none; neither turns completion on.
    const row rows[] = {
        {"1", {"prog", "s"}, {"s"}, true},
        {"2", {"prog", "server"}, {"server", ""}, true},
        {"2", {"prog", "server", "-p", "x"}, {"server", "-p"}, true},
        {"x", {"prog", "a"}, {"a"}, false},
        {"0", {"prog", "a"}, {}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.cword);
        ::setenv("COMP_CWORD", r.cword, 1);
        Command::Cmdline::t c = Command::Cmdline::args_of_list(r.argv);
        EXPECT_EQ(c.words, r.words);
        EXPECT_EQ(c.complete, r.complete);
        // Reading the variable also removes it, so a program started later from this process does
        // not inherit it and take itself to be completing.
        EXPECT_EQ(::getenv("COMP_CWORD"), nullptr);
    }
}

TEST(CommandCompletion, FunctionQuotesWhatItEmbeds) {
    // A name the shell reads as it stands is embedded bare; the number only goes into the
    // function's name.
    EXPECT_EQ(Command::Cmdline::autocomplete_function("./bin/prog", 42),
              "function _tvautocom_42 {\n"
              "  export COMP_CWORD\n"
              "  COMP_WORDS[0]=./bin/prog\n"
              "  COMPREPLY=($(\"${COMP_WORDS[@]}\"))\n"
              "}\n"
              "complete -F _tvautocom_42 ./bin/prog\n");
    // Blanks, quotes and dollar signs make the whole name go into single quotes, with the inner
    // quote closed, escaped and opened again. Both places that embed the name need this.
    EXPECT_EQ(Command::Cmdline::autocomplete_function("a b'$(x)", 7),
              "function _tvautocom_7 {\n"
              "  export COMP_CWORD\n"
              "  COMP_WORDS[0]='a b'\\''$(x)'\n"
              "  COMPREPLY=($(\"${COMP_WORDS[@]}\"))\n"
              "}\n"
              "complete -F _tvautocom_7 'a b'\\''$(x)'\n");
}

TEST(CommandCompletion, ProcessArgumentsAndFunction) {
    const std::vector<std::string>& argv = Plinth_sys::argv();
    ASSERT_FALSE(argv.empty());
    ::unsetenv("COMP_CWORD");
    const Command::Cmdline::t c = Command::Cmdline::get_args();
    EXPECT_EQ(c.words, std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_FALSE(c.complete);
    testing::internal::CaptureStdout();
    Command::Cmdline::dump_autocomplete_function();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Command::Cmdline::autocomplete_function(argv[0], Plinth_unix::getpid()));
    // A word list handed to `run` names the program the same way: as the process was started.
    int status = -1;
    // Starting from -1 proves that the hook ran, since the status expected below is 0.
    Command::exit_hook old = Command::set_exit_hook([&status](int s) { status = s; });
    ::setenv("COMMAND_OUTPUT_INSTALLATION_BASH", "", 1);
    testing::internal::CaptureStdout();
    Command::run(Command::basic("x", empty(), [] {}),
                 {.version = "v", .build_info = "b", .argv = {{"other-name", "a"}}});
    // The function printed names the real argv[0], not the "other-name" of the list. The variable
    // was set to an empty value, so being set is enough to ask for the function.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Command::Cmdline::autocomplete_function(argv[0], Plinth_unix::getpid()));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(::getenv("COMMAND_OUTPUT_INSTALLATION_BASH"), nullptr);
    // The hook refers to the local `status`, so it must be taken out before this test returns.
    Command::set_exit_hook(old);
}

TEST(VersionUtil, TextsOfTheBuild) {
    // Only one newline is taken off, so a second one stays.
    EXPECT_EQ(Version_util::trim_trailing_newline("a\n\n"), "a\n");
    EXPECT_EQ(Version_util::trim_trailing_newline("a"), "a");
    EXPECT_EQ(Version_util::version().find('\n'), std::string::npos);
    EXPECT_EQ(Version_util::version_list().size(), 1u);
    EXPECT_TRUE(Version_util::hg_version().ends_with("+"));
    // The generated text ends in a newline that the trimmed one lacks, so the two differ by
    // exactly that.
    EXPECT_EQ(Version_util::generated_hg_version(), Version_util::hg_version() + "\n");
    EXPECT_EQ(Version_util::generated_build_info(), Version_util::build_info());
}

TEST(CommandVersionInfo, GroupsGetASubcommandAndBasicCommandsFlags) {
    Command::t leaf = Command::basic("a leaf", empty(), [] {});
    Command::t g = Command::group("top", {{"leaf", leaf}});
    const Command::Version_info::add_options texts{.version = "r2 r1", .build_info = "(b)"};
    Command::t with_version = Command::Version_info::add(g, texts);
    // `add` leaves `g` as it was and returns a new tree, which is why the second call has to be
    // given `with_version` to meet the clash.
    EXPECT_EQ(std::get<Command::Group::t>(with_version.node->v).subcommands.count("version"), 1u);
    EXPECT_EQ(failure_of([&] { Command::Version_info::add(with_version, texts); }),
              "there is already a subcommand named version");
    EXPECT_EQ(Command::Deprecated::get_flag_names(Command::Version_info::add(leaf, texts)),
              (std::vector<std::string>{"-build-info", "-help", "-version"}));
    Command::exit_hook old = Command::set_exit_hook([](int) {});
    // The version text is split at its spaces and printed sorted, one to a line: "r2 r1" comes out
    // as r1, then r2. The build info is printed as it is, with a newline.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-version"}, "r1\nr2\n"}, {{"-build-info"}, "(b)\n"}};
    for (const auto& [args, out] : cases) {
        testing::internal::CaptureStdout();
        Command::Deprecated::run(Command::Version_info::command("r2 r1", "(b)"), "prog version",
                                 args, false, false, false, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), out);
    }
    Command::set_exit_hook(old);
}

TEST(CommandDeprecated, RowsNamesAndRun) {
    auto spec = empty() + flag("-file", required(string()), "FILE the input") +
                flag("-q", no_arg(), " quiet", {.aliases = {"-quiet"}});
    Command::t leaf = Command::basic("a leaf", spec, [](const std::string&, bool) {});
    Command::t g = Command::group("top", {{"leaf", leaf}});
    EXPECT_EQ(Command::Deprecated::get_flag_names(leaf),
              (std::vector<std::string>{"-file", "-help", "-q"}));
    using rows = std::vector<std::pair<std::string, std::string>>;
    // Each level below the first adds a dot in front, and a command's flags sit one level below
    // it. An alias gets a row of its own that points to the main name, and the built-in -help is
    // left out.
    EXPECT_EQ(Command::Deprecated::help_recursive("prog", true, false, g, ""),
              (rows{{"prog", "top"},
                    {". leaf", "a leaf"},
                    {". . -file FILE", "the input"},
                    {". . -q", "quiet"},
                    {". . -quiet", "same as \"-q\""}}));
    // Only a basic command has flags to list, so a group is refused with an assertion.
    EXPECT_THROW(Command::Deprecated::get_flag_names(g), parenlib::Assert_failure);
    std::vector<std::string> hooked;
    // This older kind of flag runs a callback as well as giving a value, and `ad_hoc` hands over
    // the remaining words as plain strings under a free usage text.
    auto hooked_spec =
        empty() +
        flag("-x", Command::Deprecated::Spec::no_arg([&] { hooked.push_back("x"); }), " x") +
        anon(Command::Deprecated::Spec::ad_hoc("WORDS"));
    Command::t h =
        Command::basic("hooks", hooked_spec, [&](bool, const std::vector<std::string>& words) {
            hooked.insert(hooked.end(), words.begin(), words.end());
        });
    Command::Deprecated::run(h, "prog sub", {"-x", "a", "b"}, false, false, false, false);
    // The callback's "x" comes first because it runs before the main function adds the words.
    EXPECT_EQ(hooked, (std::vector<std::string>{"x", "a", "b"}));
    std::optional<int> status;
    Command::exit_hook old = Command::set_exit_hook([&](int s) { status = s; });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // For a basic command, a bad flag prints the help on stdout and the reason on stderr, then
    // reaches the hook with status 1. Both streams are captured because the output is split
    // between them.
    Command::Deprecated::run(leaf, "prog", {"-zzz"}, false, false, false, false);
    std::string leaf_out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown flag -zzz\n");
    EXPECT_TRUE(leaf_out.starts_with("a leaf\n\n  prog \n")) << leaf_out;
    EXPECT_EQ(status, 1);
    testing::internal::CaptureStderr();
    // A group reports its error by raising, after printing its help on stderr, so here the caller
    // sees the exception.
    EXPECT_EQ(failure_of([&] {
                  Command::Deprecated::run(g, "prog", {"nope"}, false, false, false, false);
              }),
              "parse: unknown subcommand nope");
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("top\n\n  prog SUBCOMMAND\n"));
    // Clears the 1 left by the earlier run, so the check below can only pass on a status set by
    // the next one.
    status.reset();
    testing::internal::CaptureStdout();
    // With the first switch on, the help is printed and the exit status is 0, even though the
    // required -file is missing: help comes before the check of the flags.
    Command::Deprecated::run(leaf, "prog leaf", {}, true, false, false, false);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("a leaf\n\n  prog leaf \n"));
    EXPECT_EQ(status, 0);
    Command::set_exit_hook(old);
}

}  // namespace
}  // namespace plinth
