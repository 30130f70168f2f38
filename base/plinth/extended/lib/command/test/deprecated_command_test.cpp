/*
 * Tests the matching of command names by prefix, the lookup of flags with its notes on standard
 * error, and flags that update an accumulator or a cell. Most runs go through flag_test_run, which
 * puts the command in a group, swaps the exit hook and captures the output, so a command line can
 * be tried inside the test process. Handlers write to a vector shared with the test, where init
 * comes first, then the updates in the order of the words, then main. A value that cannot be
 * parsed leaves that vector empty and gives status 1.
 */
#include "base/plinth/extended/lib/command/deprecated_command.hpp"

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/command/deprecated_fcommand.hpp"
#include "base/plinth/extended/lib/command/flags_ext.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace plinth_extended::Deprecated_command {
namespace {

// The key is compared with the start of each name: "sta" fits one entry, "st" fits both and "x"
// fits neither. "start" is a whole name, so it counts as Exact and not as Partial.
TEST(DeprecatedCommandMatch, PartialMatch) {
    std::map<std::string, int> table{{"start", 1}, {"stop", 2}};
    using K = match<int>::kind;
    struct row {
        std::string key;
        K k;
        std::vector<std::string> names;
    };
    for (const row& r : std::vector<row>{{"start", K::Exact, {"start"}},
                                         {"sta", K::Partial, {"start"}},
                                         {"st", K::Ambiguous, {"start", "stop"}},
                                         {"x", K::None, {}}}) {
        SCOPED_TRACE(r.key);
        match<int> m = partial_match(table, r.key);
        EXPECT_EQ(m.k, r.k);
        std::vector<std::string> names;
        for (const auto& e : m.entries) {
            names.push_back(e.first);
        }
        // Pins the order of the candidates too: for "st" they come in the order of the map, start
        // before stop.
        EXPECT_EQ(names, r.names);
    }
}

// A prefix that fits one flag finds it, unless that flag asks for its full name. "-verb" finds
// "-verbose", but "-versi" fits only "-version", which sets full_flag_required, so it is refused
// with a note.
TEST(DeprecatedCommandFlag, LookupNotes) {
    std::vector<Flag::t<unit>> flags{
        Flag::noarg("-version", [] {}, "v", {.aliases = {}, .full_flag_required = true}),
        Flag::noarg(
            "-verbose", [] {}, "v"),
        Flag::noarg(
            "-quiet", [] {}, "q")};
    auto lookup = detail::flag_lookup(flags);
    struct row {
        std::string word;
        bool found;
        std::string note;
    };
    // For "-ver" the flag that cannot be abbreviated still counts as a candidate, and the note
    // puts -verbose before -version although they are declared the other way round. A word that
    // fits nothing, such as "-x", is turned down without a note.
    for (const row& r : std::vector<row>{
             {"-version", true, ""},
             {"-q", true, ""},
             {"-verb", true, ""},
             {"-versi", false, "Note: cannot abbreviate flag \"-version\".\n"},
             {"-ver", false, "Note: flag \"-ver\" is an ambiguous prefix: -verbose, -version\n"},
             {"-x", false, ""}}) {
        SCOPED_TRACE(r.word);
        // The capture surrounds the lookup alone and is read back on every row, because GoogleTest
        // allows one capture of standard error at a time. The result waits in `found` until the
        // capture has ended.
        testing::internal::CaptureStderr();
        bool found = lookup(r.word).has_value();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.note);
        EXPECT_EQ(found, r.found);
    }
}

// of_arg turns a Plinth_arg spec into a flag: the underscore in the name becomes a dash, and Set
// becomes a flag without an argument whose function writes through the pointer it was given.
TEST(DeprecatedCommandFlag, ClassicEntries) {
    bool cell = false;
    Flag::t<unit> f = Flag::of_arg("--dry_run", plinth::Plinth_arg::Spec::Set{&cell}, "doc");
    EXPECT_EQ(f.name, "--dry-run");
    // Calls the flag's function directly, with no command line. std::get would throw if of_arg had
    // chosen another kind of spec.
    std::get<Flag::Noarg<unit>>(f.spec).f(unit{});
    EXPECT_TRUE(cell);
    try {
        Flag::of_arg("-s", plinth::Plinth_arg::Spec::Symbol{{"a"}, [](const std::string&) {}},
                     "doc");
        // Symbol must be refused while the flag is being built. Getting here means the call
        // returned, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Flag.of_arg: Arg.Symbol not supported");
    }
}

// no_anons hands back the accumulator when the list is empty; with a word in it, it prints a line
// to standard error and then throws.
TEST(DeprecatedCommandFlag, NoAnonsAndExceptionNames) {
    EXPECT_EQ(Helpers::no_anons(5, {}), 5);
    testing::internal::CaptureStderr();
    EXPECT_THROW(Helpers::no_anons(5, {"x"}), Helpers::Found_anonymous_arguments);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No anonymous arguments expected\n");
    EXPECT_EQ(plinth::Exn::to_string(std::make_exception_ptr(Helpers::Found_anonymous_arguments())),
              "deprecated_command.Helpers.Found_anonymous_arguments");
    EXPECT_EQ(plinth::Exn::to_string(std::make_exception_ptr(Expanded_argv_not_yet_initialized())),
              "deprecated_command.Expanded_argv_not_yet_initialized");
    // The arguments print as an s-expression list, where "b c" needs quotes because of its space
    // and "a" does not.
    EXPECT_EQ(plinth::Exn::to_string(std::make_exception_ptr(Invalid_arguments({"a", "b c"}))),
              "(deprecated_command.Invalid_arguments (a \"b c\"))");
}

// Runs one basic command on `words` in-process; the status is none when it returned. The
// standard error of the run goes to `err` when given.
std::optional<int> flag_test_run(const t& c, std::vector<std::string> words,
                                 std::string* err = nullptr) {
    std::optional<int> status;
    // The caller's words start with "c", the name of the command inside the group, so the program
    // name has to go in front of them.
    words.insert(words.begin(), "prog");
    run_options o;
    o.argv = words;
    // Ends the captures and puts the hook back however the run ends.
    struct capture {
        // The hook that was in force before. The swap happens in the initializer list, ahead of
        // the two captures.
        plinth::Command::exit_hook old;
        std::string* err;
        capture(plinth::Command::exit_hook h, std::string* e)
            : old(plinth::Command::set_exit_hook(h)), err(e) {
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
        }
        // Runs on a return and on an exception alike. The standard output text is fetched just to
        // end its capture, while `err` is filled here and can be read once flag_test_run is done.
        ~capture() {
            testing::internal::GetCapturedStdout();
            std::string text = testing::internal::GetCapturedStderr();
            if (err != nullptr) {
                *err = std::move(text);
            }
            // The hook being replaced refers to the local `status`, so it must not stay installed
            // after this function ends.
            plinth::Command::set_exit_hook(old);
        }
    } guard([&status](int s) { status = s; }, err);
    // The hook returns instead of ending the process, so control comes back here even when the
    // command asks for an exit.
    run(group("g", {{"c", c}}), o);
    return status;
}

// Follows the sum through one run: init gives 0, the two "-n" flags make it 0 + 1 + 2 = 3, and
// main gets 3. init is called once, before the first update, although "-n" appears twice.
TEST(DeprecatedCommandFlag, AccumulatorBuiltAfterParsing) {
    std::vector<std::string> calls;
    // The cells are shared pointers, so the flags write to the same booleans that the test reads.
    // Each starts at the opposite of what its flag stores, so a flag that did nothing would be
    // noticed.
    auto set_cell = std::make_shared<bool>(false);
    auto clear_cell = std::make_shared<bool>(true);
    t c = create<int64_t, int64_t>(
        "c", "",
        [&calls] {
            calls.push_back("init");
            return int64_t{0};
        },
        {Flag::int_acc<int64_t>(
             "-n",
             [&calls](int64_t a, int64_t v) {
                 calls.push_back("n " + std::to_string(v));
                 return a + v;
             },
             "N add"),
         Flag::lift_unit<int64_t>(Flag::set("-on", set_cell, " on")),
         Flag::lift_unit<int64_t>(Flag::clear("-off", clear_cell, " off"))},
        [](int64_t a, const std::vector<std::string>& anons) {
            // Gets the anonymous words of the line; there are none here, so the sum passes through
            // unchanged.
            return Helpers::no_anons(a, anons);
        },
        [&calls](int64_t sum) { calls.push_back("main " + std::to_string(sum)); });
    EXPECT_EQ(flag_test_run(c, {"c", "-n", "1", "-on", "-n", "2", "-off"}), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "n 1", "n 2", "main 3"}));
    // lift_unit lets these two flags, which know nothing of the sum, stand beside "-n" in one
    // command. Their effect shows in the cells alone.
    EXPECT_TRUE(*set_cell);
    EXPECT_FALSE(*clear_cell);
}

// Each typed flag over an accumulator, given on its own: the handler sees the parsed value; a
// date flag adds the day of month to the sum, the others leave the sum alone.
TEST(DeprecatedCommandFlag, TypedFlagsOverAnAccumulator) {
    std::vector<std::string> calls;
    // Makes a handler that accepts every value type used by the flags below. The inner lambda
    // keeps its own copy of the flag name but refers to `calls`, so that vector must outlive the
    // command.
    auto note = [&calls](const std::string& flag) {
        return [&calls, flag](int64_t&, const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // With if constexpr just the branch for V is compiled. A plain if would need
            // std::to_string on a date, or a loop over a double, to compile as well.
            if constexpr (std::is_same_v<V, plinth::Date::t>) {
                calls.push_back(flag + " " + plinth::Date::to_string(v));
            } else if constexpr (std::is_same_v<V, double>) {
                // %g writes 2.5 as "2.5", where std::to_string would give "2.500000".
                calls.push_back(flag + " " + parenlib::format("%g", v));
            } else if constexpr (std::is_same_v<V, bool>) {
                calls.push_back(flag + (v ? " true" : " false"));
            } else if constexpr (std::is_same_v<V, int64_t>) {
                calls.push_back(flag + " " + std::to_string(v));
            } else if constexpr (std::is_same_v<V, std::string>) {
                calls.push_back(flag + " " + v);
            } else {
                // The type left over is the list of words from the rest action, written with a
                // space before each word.
                std::string words;
                for (const std::string& w : v) {
                    words += " " + w;
                }
                calls.push_back(flag + words);
            }
        };
    };
    using A = int64_t;
    // The _acc form returns the new accumulator, the _mut forms change it through a reference, and
    // the Action forms are built apart from the name and passed to create.
    const std::vector<Flag::t<A>> flags{
        Flag::date_acc<A>(
            "-date-acc",
            [&calls](A a, plinth::Date::t d) {
                calls.push_back("date-acc " + plinth::Date::to_string(d));
                return a + plinth::Date::day(d);
            },
            "D"),
        Flag::date_mut<A>("-date-mut", note("date-mut"), "D"),
        Flag::string_mut<A>("-string-mut", note("string-mut"), "S"),
        Flag::int_mut<A>("-int-mut", note("int-mut"), "N"),
        Flag::bool_mut<A>("-bool-mut", note("bool-mut"), "B"),
        Flag::float_mut<A>("-float-mut", note("float-mut"), "F"),
        Flag::create<A>("-noarg-action", "",
                        Flag::Action::noarg<A>([&calls](A&) { calls.push_back("noarg-action"); })),
        Flag::create<A>("-arg-action", "S", Flag::Action::arg<A>(note("arg-action"))),
        Flag::create<A>("-rest-action", "W", Flag::Action::rest<A>(note("rest-action"))),
        Flag::create<A>("-int-action", "N", Flag::Action::int_<A>(note("int-action"))),
        Flag::create<A>("-bool-action", "B", Flag::Action::bool_<A>(note("bool-action"))),
        Flag::create<A>("-float-action", "F", Flag::Action::float_<A>(note("float-action")))};
    // One command serves all rows. Its init supplies a new 0 for each run, so the 30 reached in
    // the first row does not carry over to the next.
    const t c = create<A, A>(
        "c", "", [] { return A{0}; }, flags, [](A a, const std::vector<std::string>&) { return a; },
        [&calls](A sum) { calls.push_back("main " + std::to_string(sum)); });
    struct row {
        std::vector<std::string> words;
        std::vector<std::string> calls;
    };
    // The first row adds the days 29 + 1 = 30 and shows two spellings of a date. "0x10" is read as
    // hexadecimal 16, and "-7" is taken as the value of its flag, not as a flag. After
    // "-rest-action" the remaining words are captured whole, so "-int-mut 1" does not reach the
    // int-mut handler.
    const std::vector<row> rows{
        {{"-date-acc", "20240229", "-date-acc", "2024-03-01"},
         {"date-acc 2024-02-29", "date-acc 2024-03-01", "main 30"}},
        {{"-date-mut", "2024-03-01"}, {"date-mut 2024-03-01", "main 0"}},
        {{"-string-mut", "a b"}, {"string-mut a b", "main 0"}},
        {{"-int-mut", "0x10"}, {"int-mut 16", "main 0"}},
        {{"-bool-mut", "false"}, {"bool-mut false", "main 0"}},
        {{"-float-mut", "2.5"}, {"float-mut 2.5", "main 0"}},
        {{"-noarg-action"}, {"noarg-action", "main 0"}},
        {{"-arg-action", "x"}, {"arg-action x", "main 0"}},
        {{"-rest-action", "x", "-int-mut", "1"}, {"rest-action x -int-mut 1", "main 0"}},
        {{"-int-action", "-7"}, {"int-action -7", "main 0"}},
        {{"-bool-action", "true"}, {"bool-action true", "main 0"}},
        {{"-float-action", "0.5"}, {"float-action 0.5", "main 0"}},
    };
    for (const row& r : rows) {
        // The modulo keeps the index in range: two words give 1 % 2 = 1, while a single word gives
        // 1 % 1 = 0 and the flag is shown twice.
        SCOPED_TRACE(r.words[0] + " " + r.words[1 % r.words.size()]);
        // The handlers refer to this very vector, so it is emptied in place between rows.
        calls.clear();
        std::vector<std::string> words{"c"};
        words.insert(words.end(), r.words.begin(), r.words.end());
        EXPECT_EQ(flag_test_run(c, words), std::nullopt);
        EXPECT_EQ(calls, r.calls);
    }
}

// A word its flag's reader refuses is reported by the parser, as the base framework reports
// its own flags, before any update or the main function runs; an earlier good occurrence is
// not applied either.
TEST(DeprecatedCommandFlag, RefusedWordsAreReportedByTheParser) {
    using A = int64_t;
    std::vector<std::string> calls;
    // The generic value parameter lets one helper serve int, float, bool, date and custom readers.
    // The name is recorded and the accumulator goes back untouched.
    auto acc = [&calls](const std::string& flag) {
        return [&calls, flag](A a, const auto&) {
            calls.push_back(flag);
            return a;
        };
    };
    auto mut = [&calls](const std::string& flag) {
        return [&calls, flag](A&, const auto&) { calls.push_back(flag); };
    };
    // A custom reader with two ways to fail: a word that is no number fails in parse_int, and an
    // odd number fails here. "3" is thus a good integer and still refused, with "odd: 3".
    auto even = [](const std::string& s) {
        int64_t v = Flag::parse_int(s);
        if (v % 2 != 0) {
            plinth::Plinth_printf::failwithf("odd: %s", s);
        }
        return v;
    };
    // Holds _acc, _mut, Action and lifted unit flags, so that the same report is checked for each
    // way of attaching a reader.
    const std::vector<Flag::t<A>> flags{
        Flag::int_acc<A>("-int-acc", acc("int-acc"), "N"),
        Flag::int_mut<A>("-int-mut", mut("int-mut"), "N"),
        Flag::float_acc<A>("-float-acc", acc("float-acc"), "F"),
        Flag::float_mut<A>("-float-mut", mut("float-mut"), "F"),
        Flag::bool_acc<A>("-bool-acc", acc("bool-acc"), "B"),
        Flag::bool_mut<A>("-bool-mut", mut("bool-mut"), "B"),
        Flag::date_acc<A>("-date-acc", acc("date-acc"), "D"),
        Flag::date_mut<A>("-date-mut", mut("date-mut"), "D"),
        Flag::gen_acc<A, int64_t>(even, "-gen-acc", acc("gen-acc"), "E"),
        Flag::gen_mut<A, int64_t>(even, "-gen-mut", mut("gen-mut"), "E"),
        Flag::create<A>("-int-action", "N", Flag::Action::int_<A>(mut("int-action"))),
        Flag::lift_unit<A>(Flag::int_(
            "-int-unit", [&calls](int64_t) { calls.push_back("int-unit"); }, "N")),
        Flag::lift_unit<A>(Flag::gen<int64_t>(
            even, "-gen-unit", [&calls](int64_t) { calls.push_back("gen-unit"); }, "E"))};
    const t c = create<A, A>(
        "c", "",
        [&calls] {
            // Recorded so that the empty list expected below also proves that the accumulator was
            // not even made.
            calls.push_back("init");
            return A{0};
        },
        flags, [](A a, const std::vector<std::string>&) { return a; },
        [&calls](A) { calls.push_back("main"); });
    // The reasons are exceptions printed as s-expressions, so a quote inside a message is escaped.
    // Without the C++ escapes this one reads (Failure "Int.of_string: \"x\"").
    const std::string int_x = "(Failure \"Int.of_string: \\\"x\\\"\")";
    const std::string float_x = "(Invalid_argument \"Float.of_string x\")";
    const std::string bool_x =
        "(Invalid_argument \"Bool.of_string: expected true or false but got x\")";
    // The message of a date failure contains another printed exception, whose own quotes are
    // therefore the escaped ones.
    const std::string date_x =
        "(Invalid_argument \"Date.of_string (x): (Failure \\\"invalid date: x\\\")\")";
    const std::string odd = "(Failure \"odd: 3\")";
    struct row {
        std::string flag;
        // Goes first on the command line, so an update applied while parsing would already be in
        // `calls` when the bad word is met.
        std::string good;
        std::string bad;
        std::string reason;
    };
    const std::vector<row> rows{
        {"-int-acc", "2", "x", int_x},
        {"-int-mut", "2", "x", int_x},
        {"-float-acc", "2.5", "x", float_x},
        {"-float-mut", "2.5", "x", float_x},
        {"-bool-acc", "true", "x", bool_x},
        {"-bool-mut", "true", "x", bool_x},
        {"-date-acc", "2024-02-29", "x", date_x},
        {"-date-mut", "2024-02-29", "x", date_x},
        {"-gen-acc", "2", "3", odd},
        {"-gen-mut", "2", "3", odd},
        {"-int-action", "2", "x", int_x},
        {"-int-unit", "2", "x", int_x},
        {"-gen-unit", "2", "3", odd},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.flag);
        calls.clear();
        std::string err;
        // For "-gen-acc 2 -gen-acc 3" the first line of the report names the flag and the value
        // "3", the second gives the reason "odd: 3", and the status is 1.
        EXPECT_EQ(flag_test_run(c, {"c", r.flag, r.good, r.flag, r.bad}, &err), 1);
        EXPECT_EQ(err,
                  "failed to parse " + r.flag + " value \"" + r.bad + "\".\n" + r.reason + "\n");
        EXPECT_EQ(calls, std::vector<std::string>{});
    }
}

using parenlib::test::counted;

// A handler and a value parser whose copies and moves `counted` counts.
struct counted_add {
    // Takes no part in the sum. Copying or moving the handler copies or moves this member, and
    // that is what gets counted.
    counted c{0};
    int64_t operator()(int64_t a, int64_t v) const { return a + v; }
};
struct counted_parse {
    // Plays the same part for the parser: it adds nothing to the result and makes each transfer of
    // the parser show.
    counted c{0};
    int64_t operator()(const std::string& w) const { return Flag::parse_int(w); }
};

// A line of n occurrences of one flag costs a constant per occurrence in copies and moves of
// what the flag carries (its handler, its value parser, its values): an update chain that copied
// what it holds at each append (or applied it by nesting), or a list of values that moved every
// value at each occurrence, grows with n * n. Each row runs "c -n 1 ... -n 1" and checks what the
// main function got.
TEST(DeprecatedCommandFlag, OccurrencesCostAConstantEach) {
    namespace F = Deprecated_fcommand;
    namespace K = Flags_ext;
    // Gives 1 + 2n words; for n = 2 they are c -n 1 -n 1.
    auto line = [](int64_t n) {
        std::vector<std::string> words{"c"};
        for (int64_t i = 0; i < n; ++i) {
            words.insert(words.end(), {"-n", "1"});
        }
        return words;
    };
    struct row {
        const char* name;
        // Builds a command, runs it on n occurrences and returns how many transfers that run made.
        std::function<int64_t(int64_t n)> ops_for;
    };
    const row rows[] = {
        {"accumulating flag",
         [&](int64_t n) {
             // Starts at -1, which no line here can add up to, so a main that was not called is
             // noticed.
             int64_t sum = -1;
             const t c = create<int64_t, int64_t>(
                 "c", "", [] { return int64_t{0}; },
                 {Flag::int_acc<int64_t>("-n", counted_add{}, "N add")},
                 [](int64_t a, const std::vector<std::string>&) { return a; },
                 [&sum](int64_t s) { sum = s; });
             // Reset once the command is built, so that the cost of building it is left out and
             // the run alone is measured.
             counted::transfers = 0;
             EXPECT_EQ(flag_test_run(c, line(n)), std::nullopt);
             EXPECT_EQ(sum, n);
             return counted::transfers;
         }},
        {"combinator's listed flag",
         [&](int64_t n) {
             size_t got = 0;
             const t c = F::cmd("c", F::flag("-n", F::listed<int64_t>(counted_parse{}), "N n"),
                                [&got](const std::vector<int64_t>& ns) { got = ns.size(); });
             counted::transfers = 0;
             EXPECT_EQ(flag_test_run(c, line(n)), std::nullopt);
             EXPECT_EQ(got, static_cast<size_t>(n));
             return counted::transfers;
         }},
        {"kit of many values",
         [&](int64_t n) {
             // Here the parsed values themselves are of type counted, so shifting the stored
             // values at each occurrence would raise the tally.
             auto m =
                 K::create_many<counted>("n", "N n", K::With_arg<counted>{[](const std::string& w) {
                                             return counted(Flag::parse_int(w));
                                         }});
             size_t got = 0;
             // This main takes no values; it reads them from the kit `m`, which also supplied the
             // flag.
             const t c = create_no_accum0("c", "", K::flag(m), [&] { got = K::get(m).size(); });
             counted::transfers = 0;
             EXPECT_EQ(flag_test_run(c, line(n)), std::nullopt);
             EXPECT_EQ(got, static_cast<size_t>(n));
             return counted::transfers;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Zero stands for no earlier run, so the first n is not compared with anything.
        int64_t last_n = 0;
        int64_t last_ops = 0;
        for (const int64_t n : {1, 10, 400}) {
            const int64_t ops = r.ops_for(n);
            // Keeps the bound below from passing idly: a counter that stayed at zero would satisfy
            // it as 0 <= 0.
            EXPECT_GT(ops, 0) << n;
            // Compares ops / n with last_ops / last_n, multiplied out to stay in integers. If 10
            // occurrences took 50 transfers, 400 may take up to 4000, while quadratic growth would
            // need about 80000.
            if (last_n > 0) {
                // Linear within a factor of two.
                EXPECT_LE(ops * last_n, 2 * n * last_ops)
                    << last_ops << " at " << last_n << ", " << ops << " at " << n;
            }
            last_n = n;
            last_ops = ops;
        }
    }
}

TEST(DeprecatedCommandFlag, DateCells) {
    auto day = std::make_shared<plinth::Date::t>(plinth::Date::of_string("2000-01-01"));
    auto maybe = std::make_shared<std::optional<plinth::Date::t>>();
    const t c = create_no_accum0(
        "c", "", {Flag::set_date("-day", day, "D"), Flag::set_date_opt("-maybe-day", maybe, "D")},
        [] {});
    EXPECT_EQ(flag_test_run(c, {"c", "-day", "2024-02-29"}), std::nullopt);
    EXPECT_EQ(plinth::Date::to_string(*day), "2024-02-29");
    // A flag that was not given leaves its optional cell empty.
    EXPECT_FALSE(maybe->has_value());
    // The date is a single word with spaces in it; this other spelling must give the same day. The
    // second run uses the same command and cells.
    EXPECT_EQ(flag_test_run(c, {"c", "-maybe-day", "29 Feb 2024"}), std::nullopt);
    // ASSERT ends the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(maybe->has_value());
    EXPECT_EQ(plinth::Date::to_string(**maybe), "2024-02-29");
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
