#include "base/plinth/extended/lib/command/deprecated_command.hpp"

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/lib/core/exn.hpp"

namespace plinth_extended::Deprecated_command {
namespace {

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
        EXPECT_EQ(names, r.names);
    }
}

TEST(DeprecatedCommandFlag, LookupNotes) {
    std::vector<Flag::t<unit>> flags{
        Flag::noarg("-version", [] {}, "v", {.aliases = {}, .full_flag_required = true}),
        Flag::noarg(
            "-verbose", [] {}, "v"),
        Flag::noarg(
            "-quiet", [] {}, "q")};
    auto lookup = Flag::lookup(flags);
    struct row {
        std::string word;
        bool found;
        std::string note;
    };
    for (const row& r : std::vector<row>{
             {"-version", true, ""},
             {"-q", true, ""},
             {"-verb", true, ""},
             {"-versi", false, "Note: cannot abbreviate flag \"-version\".\n"},
             {"-ver", false, "Note: flag \"-ver\" is an ambiguous prefix: -verbose, -version\n"},
             {"-x", false, ""}}) {
        SCOPED_TRACE(r.word);
        testing::internal::CaptureStderr();
        bool found = lookup(r.word).has_value();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.note);
        EXPECT_EQ(found, r.found);
    }
}

TEST(DeprecatedCommandFlag, ClassicEntries) {
    bool cell = false;
    Flag::t<unit> f = Flag::of_arg("--dry_run", plinth::Plinth_arg::Spec::Set{&cell}, "doc");
    EXPECT_EQ(f.name, "--dry-run");
    std::get<Flag::Noarg<unit>>(f.spec).f(unit{});
    EXPECT_TRUE(cell);
    try {
        Flag::of_arg("-s", plinth::Plinth_arg::Spec::Symbol{{"a"}, [](const std::string&) {}},
                     "doc");
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Flag.of_arg: Arg.Symbol not supported");
    }
}

TEST(DeprecatedCommandFlag, NoAnonsAndExceptionNames) {
    EXPECT_EQ(Helpers::no_anons(5, {}), 5);
    testing::internal::CaptureStderr();
    EXPECT_THROW(Helpers::no_anons(5, {"x"}), Helpers::Found_anonymous_arguments);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No anonymous arguments expected\n");
    EXPECT_EQ(plinth::Exn::to_string(std::make_exception_ptr(Helpers::Found_anonymous_arguments())),
              "deprecated_command.Helpers.Found_anonymous_arguments");
    EXPECT_EQ(plinth::Exn::to_string(std::make_exception_ptr(Expanded_argv_not_yet_initialized())),
              "deprecated_command.Expanded_argv_not_yet_initialized");
}

// Runs one basic command on `words` in-process; the status is none when it returned.
std::optional<int> flag_test_run(const t& c, std::vector<std::string> words) {
    std::optional<int> status;
    auto old = plinth::Command::set_exit_hook([&status](int s) { status = s; });
    words.insert(words.begin(), "prog");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_options o;
    o.argv = words;
    run(group("g", {{"c", c}}), o);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    plinth::Command::set_exit_hook(old);
    return status;
}

TEST(DeprecatedCommandFlag, AccumulatorBuiltAfterParsing) {
    std::vector<std::string> calls;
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
            return Helpers::no_anons(a, anons);
        },
        [&calls](int64_t sum) { calls.push_back("main " + std::to_string(sum)); });
    EXPECT_EQ(flag_test_run(c, {"c", "-n", "1", "-on", "-n", "2", "-off"}), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "n 1", "n 2", "main 3"}));
    EXPECT_TRUE(*set_cell);
    EXPECT_FALSE(*clear_cell);
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
