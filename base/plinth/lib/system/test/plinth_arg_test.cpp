/*
 * Drives the command-line parser with tables of options and checks what reaches the callbacks, the
 * target variables and the error texts. The entries function builds one option of each kind over a
 * parsed record, which the parsing and the mistake tests share. Mistakes and help requests arrive
 * as exceptions whose messages end in the usage text, so those tests compare whole messages. The
 * remaining tests cover the layout of option lists and the version options, including the texts
 * the build generates.
 */
#include "base/plinth/lib/system/plinth_arg.hpp"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/system/version_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

namespace Spec = Plinth_arg::Spec;

// Where the options of entries leave their results: callbacks append to seen in the order they are
// called, while the Set kinds write straight into the other fields and leave no mark in seen.
struct parsed {
    std::vector<std::string> seen;
    bool flag = false;
    std::string name;
    int64_t n = 0;
    double x = 0;
};

// The returned entries hold references and pointers into p, so p must outlive them and stay where
// it is.
std::vector<Plinth_arg::entry> entries(parsed& p) {
    auto note = [&p](const std::string& what) { p.seen.push_back(what); };
    return {
        {"-u", Spec::Unit{[note] { note("u"); }}, " unit"},
        {"-b", Spec::Bool{[note](bool b) { note(b ? "b=true" : "b=false"); }}, "BOOL a bool"},
        {"-set", Spec::Set{&p.flag}, " set"},
        {"-name", Spec::Set_string{&p.name}, "NAME a name"},
        {"-n", Spec::Set_int{&p.n}, "N a number"},
        {"-i", Spec::Int{[note](int64_t i) { note("i=" + std::to_string(i)); }}, "I an int"},
        {"-x", Spec::Set_float{&p.x}, "X a float"},
        {"-pair", std::vector<Spec::Tuple>{{Spec::String{note}}, {Spec::String{note}}}, "A B two"},
        {"-mode", Spec::Symbol{{"fast", "slow"}, note}, "MODE speed"},
        {"-s", Spec::String{[](const std::string& w) {
             if (w == "no") {
                 // A callback refuses its word by raising Bad with a bare message. The parser puts
                 // the program name before it and the usage after it, so this one arrives as
                 // "prog: no is refused", a newline and the usage.
                 throw Plinth_arg::Bad("no is refused");
             }
         }},
         "S checked"},
        {"--", Spec::Rest{[note](const std::string& w) { note("rest " + w); }}, " the rest"},
    };
}

TEST(PlinthArg, ParsesEveryKindInOrder) {
    parsed p;
    int64_t current = 0;
    std::vector<std::string> anons;
    Plinth_arg::parse_argv(
        current,
        {"prog", "-u",  "a1",    "-b", "true", "-set",  "-name", "z",  "-n", "12", "-i", "-3",
         "-x",   "2.5", "-pair", "p",  "q",    "-mode", "slow",  "a2", "--", "-u", "r"},
        entries(p), [&](const std::string& w) { anons.push_back(w); }, "use");
    // The second "-u" shows up as "rest -u" because it follows "--": from there on words go to the
    // Rest callback and are no longer looked up as options. Both words of "-pair" come through the
    // same callback, in order.
    EXPECT_EQ(p.seen, (std::vector<std::string>{"u", "b=true", "i=-3", "p", "q", "slow", "rest -u",
                                                "rest r"}));
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.name, "z");
    EXPECT_EQ(p.n, 12);
    EXPECT_EQ(p.x, 2.5);
    EXPECT_EQ(anons, (std::vector<std::string>{"a1", "a2"}));
    // argv holds 23 words, counting "prog", so 22 is the index of the last word consumed.
    EXPECT_EQ(current, 22);
}

TEST(PlinthArg, ReportsMistakesWithTheUsage) {
    // Each option line is two spaces, the key, a space and the doc. A doc that starts with a
    // space, meaning no argument name, therefore shows two spaces after the key. The two help
    // options come after the caller's own entries.
    const std::string usage_text =
        "use\n  -u  unit\n  -b BOOL a bool\n  -set  set\n  -name NAME a name\n  -n N a number\n"
        "  -i I an int\n  -x X a float\n  -pair A B two\n  -mode MODE speed\n  -s S checked\n"
        "  --  the rest\n  -help  Display this list of options\n"
        "  --help  Display this list of options\n";
    struct row {
        std::vector<std::string> argv;
        std::string message;
    };
    const row rows[] = {
        {{"prog", "-what"}, "prog: unknown option '-what'.\n"},
        {{"prog", "-n"}, "prog: option '-n' needs an argument.\n"},
        {{"prog", "-n", "x"}, "prog: wrong argument 'x'; option '-n' expects an integer.\n"},
        {{"prog", "-x", "y"}, "prog: wrong argument 'y'; option '-x' expects a float.\n"},
        {{"prog", "-b", "maybe"}, "prog: wrong argument 'maybe'; option '-b' expects a boolean.\n"},
        {{"prog", "-mode", "medium"},
         "prog: wrong argument 'medium'; option '-mode' expects one of: fast slow.\n"},
        {{"prog", "-s", "no"}, "prog: no is refused\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        parsed p;
        // parse_argv advances current, so each row starts again from 0.
        int64_t current = 0;
        try {
            Plinth_arg::parse_argv(
                current, r.argv, entries(p), [](const std::string&) {}, "use");
            ADD_FAILURE() << "no failure";
        } catch (const Plinth_arg::Bad& e) {
            EXPECT_EQ(e.message(), r.message + usage_text);
        }
    }
    parsed p;
    int64_t current = 0;
    try {
        Plinth_arg::parse_argv(
            current, {"prog", "--help"}, entries(p), [](const std::string&) {}, "use");
        ADD_FAILURE() << "no help";
    } catch (const Plinth_arg::Help& h) {
        // A help request carries the usage alone, without the "prog: " prefix that the mistakes
        // have.
        EXPECT_EQ(h.message(), usage_text);
    }
}

TEST(PlinthArg, SortAndAlign) {
    // Entries are sorted by key and their descriptions start in one column. The widest key with
    // its argument name is "-alpha NAME", 11 characters, so descriptions start at offset 12:
    // "-mid" is followed by 8 spaces and "-zeta" by 7.
    std::vector<Plinth_arg::entry> aligned = Plinth_arg::sort_and_align(
        {{"-zeta", Spec::Unit{[] {}}, " last"},
         {"-alpha", Spec::String{[](const std::string&) {}}, "NAME first one"},
         {"-mid", Spec::Unit{[] {}}, "plain"}});
    std::vector<std::string> lines;
    for (const auto& e : aligned) {
        lines.push_back(e.key + " " + e.doc);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"-alpha NAME first one", "-mid        plain",
                                               "-zeta       last"}));
}

TEST(PlinthArg, VersionEntries) {
    std::vector<Plinth_arg::entry> spec = Version_util::arg_spec();
    // Fatal on a mismatch, since the lines below index both entries.
    ASSERT_EQ(spec.size(), 2u);
    EXPECT_EQ(spec[0].key, "-version");
    EXPECT_EQ(spec[0].doc, " Print the hg revision of this build and exit");
    EXPECT_EQ(spec[1].key, "-build_info");
    EXPECT_EQ(spec[1].doc, " Print build info as sexp and exit");
    // The callback ends the process, so it runs in a child whose exit status is checked. std::get
    // would throw if the entry were not of the Unit kind.
    EXPECT_EXIT(std::get<Spec::Unit>(spec[1].spec).f(), testing::ExitedWithCode(0), "");
}

// What the build wrote: "<location>_<12 hex digits>+" lines, and the five named pairs.
TEST(PlinthArg, GeneratedTextsOfTheBuild) {
    // regex_match has to cover the whole text: an empty one fails, and so does a last line without
    // its newline.
    EXPECT_TRUE(std::regex_match(Version_util::generated_hg_version(),
                                 std::regex("(.+_[0-9a-f]{12}\\+\n)+")))
        << Version_util::generated_hg_version();
    const parenlib::Sexp::t info = parenlib::Sexp::of_string(Version_util::generated_build_info());
    std::vector<std::string> names;
    for (const parenlib::Sexp::t& pair : info.items()) {
        // Checked before the first item is taken as the name; a pair of another size ends the test
        // and shows the whole text.
        ASSERT_EQ(pair.items().size(), 2u) << Version_util::generated_build_info();
        names.push_back(pair.items()[0].text());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"username", "hostname", "kernel", "build_date",
                                               "build_time"}));
}

}  // namespace
}  // namespace plinth
