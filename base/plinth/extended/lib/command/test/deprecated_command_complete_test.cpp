/*
 * Checks bash completion from both ends. Some tests feed generated shell text to a real /bin/bash
 * inside a temporary directory, so a candidate that ran as code would leave a trace; others run a
 * small command tree in this process, with the request placed in environment variables and the
 * reply read from captured standard output. The remaining tests call the quoting, truncation and
 * parsing helpers directly. The environment, the exit hook and the output capture belong to the
 * whole process, so what one test leaves behind reaches the next.
 */
#include "base/plinth/extended/lib/command/deprecated_command_complete.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth_extended::Deprecated_command {
namespace {

// A temporary directory removed with everything in it.
struct complete_test_dir {
    std::string path;
    complete_test_dir() {
        // mkdtemp overwrites the six trailing X's in place, so the template must be a writable
        // string and not a constant.
        std::string tmpl = (std::filesystem::temp_directory_path() / "complete_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~complete_test_dir() { std::filesystem::remove_all(path); }
    // The stream is a temporary, so the file is closed, and its one byte written, before touch
    // returns.
    void touch(const std::string& name) const { std::ofstream(path + "/" + name).put('x'); }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path)) {
            out.push_back(e.path().filename().string());
        }
        // Directory iteration has no specified order; sorting lets callers compare against a fixed
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Names that would run code or split into several words if bash read them as shell text.
const std::vector<std::string> complete_test_hostile_names{
    "it's", "$(touch ran1)", "`touch ran2`", "two  blanks", "(paren)", "semi;colon"};

// Two ways of quoting are pinned here: print_list wraps a candidate in single quotes inside an
// array assignment, while escape_for_bash puts a backslash before single characters.
TEST(DeprecatedCommandComplete, PrintAndEscape) {
    using Completion::escape_for_bash;
    using Completion::print_list;
    // Empty candidates are dropped before numbering, so "b" gets index 2 and not 3, and the
    // indexes start at 1.
    EXPECT_EQ(print_list({"a", "", "b"}), "COMPREPLY[1]='a'; COMPREPLY[2]='b'; ");
    // A single quote cannot appear inside single quotes in bash, so the text closes the quotes,
    // adds an escaped quote and opens them again.
    EXPECT_EQ(print_list({"it's"}), "COMPREPLY[1]='it'\\''s'; ");
    EXPECT_EQ(escape_for_bash("a b(c)"), "a\\ b\\(c\\)");
    // The tab and the characters & ; < > | gain a backslash, while = and $ pass through unchanged.
    EXPECT_EQ(escape_for_bash("x=$y\t&;<>|"), "x=$y\\\t\\&\\;\\<\\>\\|");
}

// The arguments are the current word's number, the cursor offset and the words after the program
// name; the result ends at the word being completed.
TEST(DeprecatedCommandComplete, TruncateAtTheCursor) {
    using Completion::truncate_command_line;
    using words = std::vector<std::string>;
    EXPECT_EQ(truncate_command_line(2, 100, {"ab", "cd"}), (words{"ab", "cd"}));
    // Word 1 is being completed with the cursor after one character, so "ab" becomes "a" and "cd"
    // is dropped.
    EXPECT_EQ(truncate_command_line(1, 1, {"ab", "cd"}), (words{"a"}));
    // "ab" and the space after it use 3 of the 4 characters, which leaves one character of "cd";
    // "ef" lies past the current word.
    EXPECT_EQ(truncate_command_line(2, 4, {"ab", "cd", "ef"}), (words{"ab", "c"}));
    // With no words at all the result still holds one empty word to complete, whereas in the next
    // case a word number past the end adds nothing.
    EXPECT_EQ(truncate_command_line(1, 0, {}), (words{""}));
    EXPECT_EQ(truncate_command_line(3, 0, {"ab"}), (words{"ab"}));
}

// The candidates printed for a list, read back by a real bash: each arrives whole and
// nothing runs.
TEST(DeprecatedCommandComplete, CandidatesReachBashUnchanged) {
    complete_test_dir dir;
    const std::string printed = Completion::print_list(complete_test_hostile_names);
    // The directory and the printed text travel as $1 and $2 (the word "bash" fills $0), so the
    // outer script needs no quoting of its own. The cd comes first so that a stray "touch ran1"
    // would create its file where entries() looks.
    const std::string got = Shell::run_full(
        "/bin/bash", {"-c", "cd \"$1\" && eval \"$2\" && printf '%s\\n' \"${COMPREPLY[@]}\"",
                      "bash", dir.path, printed});
    std::string expected;
    // printf repeats its format for each array element, so a candidate split in two, such as "two
    // blanks", would show up as an extra line.
    for (const std::string& n : complete_test_hostile_names) {
        expected += n + "\n";
    }
    EXPECT_EQ(got, expected);
    // An empty directory proves that neither touch command was executed.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// The generated function hands the typed words to the program as environment values: the
// stand-in program records them, and no typed word runs.
TEST(DeprecatedCommandComplete, FunctionPassesTypedWordsAsValues) {
    complete_test_dir dir;
    {
        // The inner scope closes the stream before bash starts the program; otherwise the script
        // could still sit in the buffer, or the system could refuse to execute a file open for
        // writing.
        std::ofstream prog(dir.path + "/prog");
        // The program does two jobs: it saves the protocol variables it received to $RECORD, and
        // it prints one candidate containing a space for the function to evaluate.
        prog << "#!/bin/bash\nenv | grep '^COMMAND_COMP_' | sort > \"$RECORD\"\n"
                "printf '%s' \"COMPREPLY[1]='a b'; \"\n";
    }
    // A file created through a stream has no execute permission, so it is added here.
    std::filesystem::permissions(dir.path + "/prog", std::filesystem::perms::owner_all);
    // The first argument becomes the suffix of the function name, _tvautocom_42. The relative
    // program path resolves because the script below changes to the directory first.
    const std::string function = Completion::bash_function("42", "./prog");
    std::string words = "./prog";
    for (const std::string& n : complete_test_hostile_names) {
        // print_list doubles as a shell quoter: for "(paren)" it gives COMPREPLY[1]='(paren)'; and
        // a space, and cutting the front and the last two characters leaves '(paren)'.
        words += " " + Completion::print_list({n}).substr(std::string("COMPREPLY[1]=").size());
        words.resize(words.size() - 2);  // the "; " after the quoted word
    }
    // Sets by hand the COMP_ variables that bash fills in during completion, then calls the
    // function directly. They are not exported, so the program sees the values only if the
    // function passes them on. RECORD is exported because the program itself reads it.
    const std::string script = "cd \"$1\" && eval \"$2\" && export RECORD=\"$1/record\" && "
                               "COMP_WORDS=(" +
                               words +
                               ") && COMP_CWORD=2 && COMP_POINT=9 && _tvautocom_42 && "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    // One line "a b" shows that the program's reply was evaluated as an array assignment and its
    // space did not split the candidate.
    EXPECT_EQ(Shell::run_full("/bin/bash", {"-c", script, "bash", dir.path, function}), "a b\n");
    std::ifstream record(dir.path + "/record");
    std::string recorded((std::istreambuf_iterator<char>(record)), {});
    std::string expected = "COMMAND_COMP_CWORD=2\nCOMMAND_COMP_POINT=9\n";
    // Word 0 is the program and the six names follow as words 1 to 6, all of them passed on
    // although COMP_CWORD is 2: the function does no truncation itself.
    std::vector<std::string> assignments{"COMMAND_COMP_WORDS_0=./prog"};
    for (size_t i = 0; i < complete_test_hostile_names.size(); ++i) {
        assignments.push_back("COMMAND_COMP_WORDS_" + std::to_string(i + 1) + "=" +
                              complete_test_hostile_names[i]);
    }
    // Matches the sort in the recording program. The index digit differs between any two entries,
    // so the order is settled before the names' own characters count.
    std::sort(assignments.begin(), assignments.end());
    for (const std::string& a : assignments) {
        expected += a + "\n";
    }
    EXPECT_EQ(recorded, expected);
    // No ran1 or ran2 beside the two expected files, so the typed words stayed data.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"prog", "record"}));
}

// File names from bash's generator come back escaped; generating them runs nothing.
TEST(DeprecatedCommandComplete, GeneratorOnHostileFileNames) {
    complete_test_dir dir;
    for (const std::string& n : complete_test_hostile_names) {
        dir.touch(n);
    }
    ::mkdir((dir.path + "/sub dir").c_str(), 0700);
    // The prefix ends in a slash, so the generator lists the directory's contents, here six files
    // and one subdirectory.
    std::vector<std::string> got =
        Autocomplete_::bash({Autocomplete_::Bash_action::t::File}, {dir.path + "/"});
    // The subdirectory is expected twice: first with a trailing slash, then without one among the
    // ordinary names.
    std::vector<std::string> expected{Completion::escape_for_bash(dir.path + "/sub dir/")};
    std::vector<std::string> files = complete_test_hostile_names;
    files.push_back("sub dir");
    std::sort(files.begin(), files.end());
    for (const std::string& n : files) {
        expected.push_back(Completion::escape_for_bash(dir.path + "/" + n));
    }
    // Sorting starts at the second element on both sides, so the slash form must really come first
    // while the order of the rest is left open. It follows the escaping because added backslashes
    // can change the order.
    std::sort(expected.begin() + 1, expected.end());
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dir.entries().size(), complete_test_hostile_names.size() + 1);
}

// One completion request: the variables to set and the exact text expected on standard output.
struct complete_case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string out;
};

// The tree offers something for each kind of completion: "start" and "stop" share the prefix "st"
// and one command value, their two flags share "-ver", and "custom" supplies its own completion
// function.
t complete_test_tree() {
    t start = create_no_accum0("s", "",
                               {Flag::noarg(
                                    "-verbose", [] {}, " v"),
                                Flag::noarg(
                                    "-version-x", [] {}, " v")},
                               [] {});
    // Echoes the last word it is given, which shows what reached the function; back() needs a list
    // that is not empty.
    const Autocomplete_::t got_last = [](const std::vector<std::string>& w) {
        return std::vector<std::string>{"got " + w.back()};
    };
    t custom = create_no_accum0("c", "", {}, [] {}, {.complete = got_last, .readme = std::nullopt});
    return group("g", {{"start", start}, {"stop", start}, {"custom", custom}});
}

// The protocol's variables in the environment of an in-process run; they are removed as read.
TEST(DeprecatedCommandComplete, ProtocolVariables) {
    const std::string prog = "/bin/dir/prog";
    // Cursor offsets count from the start of the line, program path included: the path has 13
    // characters, so point(3) is "16".
    auto point = [&prog](int n) { return std::to_string(prog.size() + n); };
    // A gap in the word numbers ends the list, so the third case completes an empty word and gets
    // every subcommand, including the "version" that the tree does not define. An unknown
    // subcommand yields no candidates, yet still exits with status 0.
    const std::vector<complete_case> cases{
        {"prefix of two",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_1", "st"},
          {"COMMAND_COMP_CWORD", "1"},
          {"COMMAND_COMP_POINT", point(3)}},
         "COMPREPLY[1]='start'; COMPREPLY[2]='stop'; "},
        {"cut at the cursor",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_1", "stop"},
          {"COMMAND_COMP_CWORD", "1"},
          {"COMMAND_COMP_POINT", point(3)}},
         "COMPREPLY[1]='stop'; "},
        {"0 and 2 without 1",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_2", "zz"},
          {"COMMAND_COMP_CWORD", "1"},
          {"COMMAND_COMP_POINT", point(0)}},
         "COMPREPLY[1]='custom'; COMPREPLY[2]='start'; COMPREPLY[3]='stop'; "
         "COMPREPLY[4]='version'; "},
        {"flag prefix",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_1", "start"},
          {"COMMAND_COMP_WORDS_2", "-ver"},
          {"COMMAND_COMP_CWORD", "2"},
          {"COMMAND_COMP_POINT", point(10)}},
         "COMPREPLY[1]='-verbose'; COMPREPLY[2]='-version-x'; "},
        {"completion function",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_1", "custom"},
          {"COMMAND_COMP_WORDS_2", "a'b"},
          {"COMMAND_COMP_CWORD", "2"},
          {"COMMAND_COMP_POINT", point(11)}},
         "COMPREPLY[1]='got a'\\''b'; "},
        {"unknown subcommand",
         {{"COMMAND_COMP_WORDS_0", prog},
          {"COMMAND_COMP_WORDS_1", "nope"},
          {"COMMAND_COMP_WORDS_2", "x"},
          {"COMMAND_COMP_CWORD", "2"},
          {"COMMAND_COMP_POINT", point(7)}},
         ""},
    };
    for (const complete_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [k, v] : c.env) {
            ::setenv(k.c_str(), v.c_str(), 1);
        }
        // Stays empty unless the hook is called, so the comparison with 0 below also proves that
        // an exit was requested.
        std::optional<int> status;
        // The hook replaces the real exit, which would end the test program, and control returns
        // here. It refers to the local `status`, so the old hook must be back before this
        // iteration ends.
        auto old = plinth::Command::set_exit_hook([&status](int s) { status = s; });
        testing::internal::CaptureStdout();
        run_options o;
        // The extra argument must have no effect: in this mode the typed words come from the
        // environment.
        o.argv = {prog, "ignored"};
        run(complete_test_tree(), o);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        plinth::Command::set_exit_hook(old);
        EXPECT_EQ(status, 0);
        // Variables that were read must be gone, or they would switch a later run in this process
        // into completion mode.
        for (const char* k : {"COMMAND_COMP_WORDS_0", "COMMAND_COMP_WORDS_1", "COMMAND_COMP_CWORD",
                              "COMMAND_COMP_POINT"}) {
            EXPECT_EQ(::getenv(k), nullptr) << k;
        }
        // The word after the gap was never read and is therefore still set; the test removes it
        // itself so that the next case does not see it.
        if (c.env.contains("COMMAND_COMP_WORDS_2") && !c.env.contains("COMMAND_COMP_WORDS_1")) {
            EXPECT_NE(::getenv("COMMAND_COMP_WORDS_2"), nullptr);
        }
        ::unsetenv("COMMAND_COMP_WORDS_2");
    }
}

// The installation variable makes run print the shell function and exit with 0 instead of looking
// for a subcommand.
TEST(DeprecatedCommandComplete, PrintsTheFunction) {
    ::setenv("COMMAND_OUTPUT_INSTALLATION_BASH", "1", 1);
    std::optional<int> status;
    auto old = plinth::Command::set_exit_hook([&status](int s) { status = s; });
    testing::internal::CaptureStdout();
    run_options o;
    // The space in the program name shows that the registration line quotes it.
    o.argv = {"my prog"};
    run(complete_test_tree(), o);
    std::string out = testing::internal::GetCapturedStdout();
    plinth::Command::set_exit_hook(old);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(::getenv("COMMAND_OUTPUT_INSTALLATION_BASH"), nullptr);
    // The function name ends in the process id, so the expected text is built at run time.
    EXPECT_TRUE(
        out.ends_with("}\ncomplete -F _tvautocom_" + std::to_string(::getpid()) + " 'my prog'\n"))
        << out;
}

// An action has two spellings: a capitalised atom as an s-expression, read back to the same value,
// and a lower-case word from to_string.
TEST(DeprecatedCommandComplete, BashActionForms) {
    using Autocomplete_::Bash_action::t;
    namespace B = Autocomplete_::Bash_action;
    struct row {
        t action;
        std::string atom;
        std::string text;
    };
    for (const row& r : std::vector<row>{{t::Alias, "Alias", "alias"},
                                         {t::Directory, "Directory", "directory"},
                                         {t::File, "File", "file"},
                                         {t::Helptopic, "Helptopic", "helptopic"},
                                         {t::Hostname, "Hostname", "hostname"},
                                         {t::Variable, "Variable", "variable"}}) {
        SCOPED_TRACE(r.atom);
        EXPECT_EQ(B::sexp_of_t(r.action), parenlib::Sexp::atom(r.atom));
        EXPECT_EQ(B::t_of_sexp(parenlib::Sexp::atom(r.atom)), r.action);
        EXPECT_EQ(B::to_string(r.action), r.text);
    }
    const std::string loc = "deprecated_command.Autocomplete_.Bash_action.t_of_sexp";
    struct bad {
        std::string text;
        std::string message;
    };
    // Wrong input fails in three distinct ways: an unknown name (case matters, so "FILE" is
    // unknown), a known name wrapped in a list, and the empty list.
    for (const bad& b : std::vector<bad>{{"Files", loc + ": unexpected sum tag"},
                                         {"FILE", loc + ": unexpected sum tag"},
                                         {"(File)", loc + ": sum tag does not take arguments"},
                                         {"()", loc + ": the empty list is an invalid sum"}}) {
        EXPECT_EQ(
            plinth::test::of_sexp_message([&] { B::t_of_sexp(parenlib::Sexp::of_string(b.text)); }),
            b.message)
            << b.text;
    }
}

// The two numbers of a completion request: empty or missing counts as 0; any prefix the
// integer reader knows is read.
TEST(DeprecatedCommandComplete, CursorVariables) {
    // No value means that the variable is unset, as opposed to set but empty; both read as 0.
    struct row {
        std::optional<std::string> value;
        int64_t number;
    };
    for (const row& r : std::vector<row>{
             {std::nullopt, 0}, {"", 0}, {"3", 3}, {"0x10", 16}, {"0o17", 15}, {"0b101", 5}}) {
        SCOPED_TRACE(r.value.value_or("(unset)"));
        // Both variables get the same text, so one row checks both readers. The prefixes choose
        // the base: "0o17" is 1 * 8 + 7 = 15.
        for (const char* k : {"COMMAND_COMP_CWORD", "COMMAND_COMP_POINT"}) {
            if (r.value) {
                ::setenv(k, r.value->c_str(), 1);
            } else {
                ::unsetenv(k);
            }
        }
        EXPECT_EQ(Completion::current_word(), r.number);
        EXPECT_EQ(Completion::current_point(), r.number);
    }
    ::setenv("COMMAND_COMP_CWORD", "1", 1);
    ::setenv("COMMAND_COMP_POINT", "x", 1);
    // The two variables are parsed independently: a bad cursor offset raises a failure only when
    // it is read and leaves the word number usable.
    EXPECT_EQ(Completion::current_word(), 1);
    EXPECT_THROW(Completion::current_point(), parenlib::Failure);
    ::unsetenv("COMMAND_COMP_CWORD");
    ::unsetenv("COMMAND_COMP_POINT");
}

// Calls the printer directly, without run or the environment variable, and also checks the opening
// line of the function.
TEST(DeprecatedCommandComplete, OutputsTheFunction) {
    const std::string name = "_tvautocom_" + std::to_string(::getpid());
    testing::internal::CaptureStdout();
    Completion::output_bash_function("prog");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with(name + " () {\n")) << out;
    EXPECT_TRUE(out.ends_with("}\ncomplete -F " + name + " 'prog'\n")) << out;
}

}  // namespace
}  // namespace plinth_extended::Deprecated_command
