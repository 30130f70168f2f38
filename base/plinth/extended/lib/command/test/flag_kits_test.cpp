/*
 * Runs commands in-process to check two ways of declaring flags: annotated fields, whose values
 * travel in an accumulator cell, and flag kits, which hold their own parsed values for main to
 * read. Each table row builds fresh flags, runs them through a one-command group and compares
 * either the text main put together or the failure that stopped it. Further tests cover how a
 * field list is altered, how documentation texts are decorated, and which failures appear at
 * creation and which on reading.
 */
#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/annotated_field.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/command/flags_ext.hpp"

namespace plinth_extended::Deprecated_command {
namespace {

struct kit_outcome {
    std::string err;
    std::optional<int> status;
    std::string failure;  // a failure that reached the caller
};

// Runs `c` as "prog c WORDS..." in-process.
kit_outcome kit_run(const t& c, std::vector<std::string> words) {
    kit_outcome k;
    // The hook writes into the local result, so it has to be replaced again before this function
    // returns.
    auto old = plinth::Command::set_exit_hook([&k](int s) { k.status = s; });
    // The first word stands for the program name and the second picks the subcommand "c" of the
    // group below. The words were passed by value, so the caller's row is unchanged.
    words.insert(words.begin(), {"prog", "c"});
    run_options o;
    o.argv = words;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        run(group("g", {{"c", c}}), o);
    } catch (const parenlib::Failure& e) {
        k.failure = e.message();
    }
    // The text is dropped, but the call is still needed to end the capture: googletest allows one
    // stdout capture at a time, and the next run starts another.
    testing::internal::GetCapturedStdout();
    k.err = testing::internal::GetCapturedStderr();
    plinth::Command::set_exit_hook(old);
    return k;
}

// An identity conversion, so the tests see the text of a flag exactly as it was given.
std::string same_text(const std::string& s) {
    return s;
}

struct field_case {
    const char* name;
    std::vector<std::string> words;
    std::string read;  // what main read, or the failure
};

// Fields: -req (required), -opt (optional), -sw (set), -off (clear), -xs (list), -d (default).
TEST(AnnotatedField, Table) {
    namespace F = Annotated_field;
    // Without flags, an optional field reads as "None", a set switch as false, a clear switch as
    // true and a list as empty. A repeated list flag puts the latest value first: "-xs x -xs y"
    // reads as [y x].
    const std::vector<field_case> cases{
        {"switch absent", {"-req", "r"}, "r None false true [] 7"},
        {"all given",
         {"-req", "r", "-opt", "o", "-sw", "-off", "-xs", "x", "-xs", "y", "-d", "8"},
         "r o true false [y x] 8"},
        {"required twice", {"-req", "r", "-req", "s"}, "req specified more than once"},
        {"required missing", {}, "req not specified"},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call takes the list so far and returns a longer one, so the result has to be
        // carried along.
        std::vector<F::t> fields = F::required({}, "req", "R");
        fields = F::optional(fields, "opt", "O");
        fields = F::set(fields, "sw", "S");
        fields = F::clear(fields, "off", "F");
        fields = F::list(fields, "xs", "X");
        fields = F::default_(fields, "d", "D", "7");
        std::vector<Flag::t<F::cell>> flags;
        for (const F::t& f : fields) {
            flags.push_back(F::to_flag(f));
        }
        std::string read;
        // Control passes from init, which makes the cell, through the flags that update it, to a
        // step that hands it on unchanged, and then to main.
        t cmd = create<F::cell, F::cell>(
            "c", "", [fields] { return F::init(fields); }, flags,
            [](F::cell cell, const std::vector<std::string>&) { return cell; },
            [&read](F::cell cell) {
                std::function<std::string(const std::string&)> s = same_text;
                read = F::get(cell, s, "req") + " " + F::get(cell, s, "opt") + " " +
                       F::get(cell, s, "sw") + " " + F::get(cell, s, "off") + " [";
                for (const std::string& x : F::get_list(cell, s, "xs")) {
                    // The blank goes in front of every element but the first, which is recognised
                    // by the open bracket: "[", "[y", "[y x".
                    read += (read.ends_with("[") ? "" : " ") + x;
                }
                read += "] " + F::get(cell, s, "d");
            });
        kit_outcome k = kit_run(cmd, c.words);
        // A failure takes precedence over the text, so one column of the table can hold either
        // outcome.
        EXPECT_EQ(k.failure.empty() ? read : k.failure, c.read);
    }
    // The newest field sits at the front, so "b" is docs[0] although it was added last. Called
    // with true, optional leaves its text as it is, while required appends its marker.
    std::vector<F::t> docs = F::optional(F::required({}, "a", "A"), "b", "B", true);
    EXPECT_EQ(docs[0].doc, "B");
    EXPECT_EQ(docs[1].doc, "A (required)");
}

// The changed entry moves to the front, the others keep their order, and any later entry with
// the same flag name is dropped.
TEST(AnnotatedField, AlterValue) {
    namespace F = Annotated_field;
    auto entry = [](const std::string& field, const std::string& flag) {
        return F::t{field, flag, "doc", F::Switch{false}};
    };
    // Ignores the old state, so a changed entry can be told from one still holding Switch{false}.
    auto given = [](const F::state&) -> F::state { return F::Specified{"given"}; };
    struct row {
        const char* name;
        std::vector<F::t> list;
        std::string flag;
        std::vector<std::string> fields;  // in order after the change
    };
    // In the doubled row, changing "a" in a1, b, a2 keeps the changed a1 in front, then b, and
    // drops a2. A flag that matches nothing leaves the list as it was.
    const row rows[] = {
        {"middle entry", {entry("a", "a"), entry("b", "b"), entry("c", "c")}, "b", {"b", "a", "c"}},
        {"first entry", {entry("a", "a"), entry("b", "b")}, "a", {"a", "b"}},
        {"last entry", {entry("a", "a"), entry("b", "b")}, "b", {"b", "a"}},
        {"flag name twice",
         {entry("a1", "a"), entry("b", "b"), entry("a2", "a")},
         "a",
         {"a1", "b"}},
        {"no such flag", {entry("a", "a"), entry("b", "b")}, "z", {"a", "b"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<F::t> out = F::alter_value(r.list, r.flag, given);
        std::vector<std::string> fields;
        for (const F::t& e : out) {
            fields.push_back(e.field_name);
            // The name alone would not do: the front entry must be the changed one, and with the
            // unknown flag "z" no entry may be.
            const bool changed = e.flag_name == r.flag && &e == &out.front();
            EXPECT_EQ(e.value,
                      changed ? F::state{F::Specified{"given"}} : F::state{F::Switch{false}})
                << e.field_name;
        }
        EXPECT_EQ(fields, r.fields);
        for (const F::t& e : r.list) {
            EXPECT_EQ(e.value, F::state{F::Switch{false}}) << "the input is left as it was";
        }
    }
}

struct kit_case {
    const char* name;
    std::vector<std::string> words;
    std::string read;  // what main read, or the failure, or the error output
};

TEST(FlagsExt, Table) {
    namespace K = Flags_ext;
    std::function<int64_t(const std::string&)> to_int = Flag::parse_int;
    // In the second row "-m 1 -m 2" reads as [2 1], the latest value first.
    const std::vector<kit_case> cases{
        {"defaults", {}, "n=3 opt=none set=false many=[] choice=none"},
        {"given",
         {"-n", "5", "-o", "x", "-s", "-m", "1", "-m", "2", "-b"},
         "n=5 opt=x set=true many=[2 1] choice=b"},
        {"exclusive choice", {"-a", "-b"}, "Only one of  -a,-b can be specified."},
    };
    for (const kit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kits are made anew for every row because they keep what was parsed; sharing them
        // would carry one row's values into the next.
        auto n = K::create<int64_t>("n", "N count", K::With_arg<int64_t>{to_int},
                                    std::pair<int64_t, std::function<std::string(const int64_t&)>>{
                                        3, [](const int64_t& v) { return std::to_string(v); }});
        auto o =
            K::create_optional<std::string>("o", "O other", K::With_arg<std::string>{same_text});
        auto s = K::create_set("s", " switch");
        auto m = K::create_many<int64_t>("m", "M many", K::With_arg<int64_t>{to_int});
        auto ch =
            K::create_choice_optional<std::string>({{"a", "N use a", K::No_arg<std::string>{"a"}},
                                                    {"b", "N use b", K::No_arg<std::string>{"b"}}});
        std::vector<Flag::t<unit>> flags;
        // The order here fixes the indexes checked below: n, o, s and m take 0 to 3, and the
        // choice adds one flag per alternative, 4 and 5.
        for (const auto& fs : {K::flag(n), K::flag(o), K::flag(s), K::flag(m), K::flag(ch)}) {
            flags.insert(flags.end(), fs.begin(), fs.end());
        }
        std::string read;
        // There is no accumulator to pass on: main reads the kits through its captured references,
        // once parsing has filled them.
        t cmd = create_no_accum0("c", "", flags, [&] {
            read = "n=" + std::to_string(K::get(n)) + " opt=" + K::get(o).value_or("none") +
                   " set=" + (K::get(s) ? "true" : "false") + " many=[";
            for (int64_t v : K::get(m)) {
                read += (read.ends_with("[") ? "" : " ") + std::to_string(v);
            }
            read += "] choice=" + K::get(ch).value_or("none");
        });
        kit_outcome k = kit_run(cmd, c.words);
        EXPECT_EQ(k.failure.empty() ? read : k.failure, c.read);
        // The texts don't depend on the words given, so checking them for one row is enough.
        if (std::string(c.name) == "defaults") {
            EXPECT_EQ(flags[0].doc, "N count (default=3)");
            EXPECT_EQ(flags[1].doc, "O other (optional)");
            EXPECT_EQ(flags[2].doc, " switch");
            EXPECT_EQ(flags[3].doc, "M many (0 or more)");
            EXPECT_EQ(flags[4].doc, "N use a (optional)");
            // The first word of a choice's text is its argument word, so "(OR)" goes after it,
            // from the second alternative on.
            EXPECT_EQ(flags[5].doc, "N (OR) use b (optional)");
        }
    }
}

TEST(FlagsExt, FailuresWhenRead) {
    namespace K = Flags_ext;
    std::function<int64_t(const std::string&)> to_int = Flag::parse_int;
    // Fails the test both when nothing is thrown and when the message differs. An exception of
    // another type passes through to googletest.
    auto expect_failure = [](const std::function<void()>& f, const std::string& message) {
        try {
            f();
            ADD_FAILURE() << "no failure, expected " << message;
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    // Passing true asks for at least one value. Creation still succeeds, and the missing flag is
    // reported when the kit is read.
    auto many = K::create_many<int64_t>("m", "M", K::With_arg<int64_t>{to_int}, true);
    EXPECT_EQ(many.flag[0].doc, "M (1 or more)");
    expect_failure([&] { K::get(many); }, "Flag -m must be specified at least once");
    auto req = K::create<int64_t>("r", "R", K::With_arg<int64_t>{to_int});
    expect_failure([&] { K::get(req); }, "Required argument -r was not specified");
    // Unlike the cases around it that wait for a read, this one is refused by create itself.
    expect_failure([] { K::create<int64_t>("z", "Z", K::No_arg<int64_t>{1}); },
                   "Flags_ext: Flag -z is a no_arg flag without a default (doesn't make sense)");
    auto choice = K::create_choice<int64_t>({{"a", "A a", K::No_arg<int64_t>{1}}});
    expect_failure([&] { K::get(choice); }, "At least one of -a must be specified");
    // A choice's documentation needs a blank between its argument word and its text.
    EXPECT_ANY_THROW(K::create_choice<int64_t>({{"a", "nodoc", K::No_arg<int64_t>{1}}}));
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
