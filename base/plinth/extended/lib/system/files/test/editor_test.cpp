/*
 * Runs the editor and pager functions against small shell scripts and checks both what is printed
 * and which files remain. `editor_test_child` runs a body in a child process with its own
 * environment and input, and gives back one string: the child's output, a "|", then the body's
 * answer. The tests point EDITOR, VISUAL or PAGER at scripts in a temporary directory, and the
 * scripts find the other files through further variables such as MASTER and LOG. The last test
 * needs no child and calls the s-expression checks directly.
 */
#include "base/plinth/extended/lib/system/files/editor.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/files/test/file_child_support.hpp"
#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/extended/lib/text/console.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/conv.hpp"

namespace {

namespace S = plinth_extended::Sys_utils;
namespace fs = std::filesystem;
using plinth_extended::test::Temp_tree;

using plinth_extended::test::file_contents;
using plinth_extended::test::write_file;

// In a child with `input` on standard input, the environment's EDITOR and VISUAL unset and
// the given variables set; its standard output and what `body` answers after a "|".
std::string editor_test_child(const std::string& input,
                              const std::vector<std::pair<std::string, std::string>>& env,
                              const std::function<std::string()>& body) {
    // The variables are changed in the child only, so one case cannot affect the next or the test
    // process.
    const plinth_extended::test::child_outcome o =
        plinth_extended::test::run_with_stdin(input, [&] {
            ::unsetenv("EDITOR");
            ::unsetenv("VISUAL");
            ::unsetenv("PAGER");
            for (const auto& [name, value] : env) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            // Keeps colour codes out of the output, which the tests compare exactly.
            plinth_extended::Console::detail::set_color_tty_for_testing(false);
            std::string r;
            // A Failure becomes part of the answer, so a test can compare its message; other
            // exceptions are not caught here.
            try {
                r = body();
            } catch (const parenlib::Failure& e) {
                r = "Failure: " + e.message();
            }
            plinth::Plinth_printf::printf("|%s", r);
        });
    // The suffix makes an exact comparison fail when the child ended badly, even if its output was
    // right.
    return o.output + (plinth_extended::test::exited_with(o, 0) ? "" : " [child failed]");
}

TEST(EditorTest, EditorCandidates) {
    Temp_tree d;
    write_file(d.path("ed"), "#!/bin/sh\n", 0755);
    write_file(d.path("plain"), "", 0644);
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string expected;
    };
    // Arguments after the program are kept in the answer. A file without execute permission, a
    // missing one and a path that runs through a plain file are passed over in favour of VISUAL;
    // when both would do, EDITOR wins. A bare name such as "sh" is accepted too.
    const std::vector<Case> cases = {
        {{{"VISUAL", d.path("ed") + " -f"}}, d.path("ed") + " -f"},
        {{{"EDITOR", d.path("plain")}, {"VISUAL", d.path("ed")}}, d.path("ed")},
        {{{"EDITOR", d.path("missing")}, {"VISUAL", d.path("ed")}}, d.path("ed")},
        {{{"EDITOR", d.path("plain/x")}, {"VISUAL", d.path("ed")}}, d.path("ed")},
        {{{"EDITOR", d.path("ed")}, {"VISUAL", "/bin/true"}}, d.path("ed")},
        {{{"EDITOR", "sh -x"}}, "sh -x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editor_test_child("", c.env, [] { return S::get_editor().value_or("none"); }),
                  "|" + c.expected);
    }
    // With PATH cut down to the test directory and the extra path emptied, editors installed on
    // the machine cannot be found, so the answer is empty.
    EXPECT_EQ(editor_test_child("", {{"PATH", d.dir()}, {"EDITOR", d.path("plain")}},
                                [] {
                                    plinth_extended::Shell_base::set_extra_path({});
                                    return S::get_editor().value_or("none");
                                }),
              "|none");
}

// The check of the edit tests: the file must hold "good".
std::optional<std::string> editor_test_check(const std::string& file) {
    // Nothing means the text is accepted; a returned string is shown to the user as the validation
    // error.
    const std::string text = file_contents(file);
    if (text == "good") {
        return std::nullopt;
    }
    return "not good: " + text;
}

TEST(EditorTest, CheckedEdits) {
    struct Case {
        std::string name;
        // The editor's script; $1 is the copy, $MASTER the edited file, $COUNT a counter file.
        std::string script;
        std::string input;
        std::string expected_output;
        std::string expected_file;
    };
    const std::string choice_prompt = "(r)etry,(a)bort? ";
    // In the second case the script adds a line to $COUNT per run: the first run counts 1 and
    // writes "bad", the "r" on standard input starts a second run, which counts 2 and writes
    // "good". In "no change" the untouched copy holds "old", which the check would refuse, yet the
    // answer is Ok without a prompt. The killed editor had already written "good", but its death
    // still leads to the prompt, and after "a" the master keeps "old".
    const std::vector<Case> cases = {
        {"save", "printf good > \"$1\"", "", "|Ok", "good"},
        {"save invalid, then valid",
         "echo x >> \"$COUNT\"; if [ $(wc -l < \"$COUNT\") = 1 ]; then printf bad > \"$1\"; "
         "else printf good > \"$1\"; fi",
         "r\n",
         "There were errors while validating the file:\nnot good: bad\n" + choice_prompt + "|Ok",
         "good"},
        {"no change", "exit 3", "", "|Ok", "old"},
        {"abort", "printf bad > \"$1\"", "a\n",
         "There were errors while validating the file:\nnot good: bad\n" + choice_prompt + "|Abort",
         "old"},
        {"abort at end of input", "printf bad > \"$1\"", "",
         "There were errors while validating the file:\nnot good: bad\n" + choice_prompt + "|Abort",
         "old"},
        {"killed by a signal", "printf good > \"$1\"; kill -9 $$", "a\n",
         "The editor died unexpectedly (died after receiving sigkill (signal number 9))\n" +
             choice_prompt + "|Abort",
         "old"},
    };
    for (const Case& c : cases) {
        Temp_tree d;
        const std::string master = d.path("conf.sexp");
        write_file(master, "old", 0640);
        write_file(d.path("editor"), "#!/bin/sh\n" + c.script + "\n", 0755);
        const std::string out = editor_test_child(
            c.input, {{"EDITOR", d.path("editor")}, {"MASTER", master}, {"COUNT", d.path("count")}},
            [&] {
                // The child can hand back only text, so the result is turned into a word.
                return S::checked_edit(editor_test_check, master) == S::edit_result::Ok ? "Ok"
                                                                                        : "Abort";
            });
        EXPECT_EQ(out, c.expected_output) << c.name;
        EXPECT_EQ(file_contents(master), c.expected_file) << c.name;
        struct stat st {};
        ::stat(master.c_str(), &st);
        // Checked for aborted edits as well as saved ones: the mode must come through either way.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.name;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d.dir())) {
            left.push_back(e.path().filename());
        }
        // Directory order is unspecified, so the names are sorted before the comparison.
        std::sort(left.begin(), left.end());
        // No copy and no lock may remain, even after an abort, where `atomic_edit` by itself
        // leaves the copy. The counter file exists only in the case whose script writes it.
        const std::vector<std::string> expected_left =
            c.script.find("COUNT") != std::string::npos
                ? std::vector<std::string>{"conf.sexp", "count", "editor"}
                : std::vector<std::string>{"conf.sexp", "editor"};
        EXPECT_EQ(left, expected_left) << c.name;
    }
}

TEST(EditorTest, ConcurrentChangeKeepsTheUsersCopy) {
    Temp_tree d;
    const std::string master = d.path("conf");
    write_file(master, "old", 0640);
    // The script plays both parts: it saves the user's copy, then overwrites the master before it
    // exits, so the change falls within the edit.
    write_file(d.path("editor"), "#!/bin/sh\nprintf good > \"$1\"\nprintf theirs > \"$MASTER\"\n",
               0755);
    const std::string out =
        editor_test_child("", {{"EDITOR", d.path("editor")}, {"MASTER", master}}, [&] {
            S::checked_edit(editor_test_check, master);
            return std::string("no failure");
        });
    const std::string prefix =
        "|Failure: The underlying file changed while we were editing it.your version is saved "
        "as: \"";
    // Must stop the test on a mismatch, since the `substr` below needs `out` to be at least as
    // long as the prefix.
    ASSERT_EQ(out.substr(0, prefix.size()), prefix) << out;
    // What follows the prefix is the path and one closing quote; the 1 taken off drops that quote.
    const std::string copy = out.substr(prefix.size(), out.size() - prefix.size() - 1);
    EXPECT_EQ(fs::path(copy).parent_path(), fs::path(d.dir()));
    EXPECT_EQ(file_contents(copy), "good");
    EXPECT_EQ(file_contents(master), "theirs");
}

TEST(EditorTest, CreateAFileThatDoesNotExist) {
    Temp_tree d;
    const std::string master = d.path("new.txt");
    write_file(d.path("editor"), "#!/bin/sh\nprintf good > \"$1\"\n", 0755);
    EXPECT_EQ(editor_test_child("", {{"EDITOR", d.path("editor")}},
                                [&] {
                                    // `master` does not exist yet; with true as the third argument
                                    // the edit creates it instead of failing.
                                    return S::checked_edit(editor_test_check, master, true) ==
                                                   S::edit_result::Ok
                                               ? "Ok"
                                               : "Abort";
                                }),
              "|Ok");
    EXPECT_EQ(file_contents(master), "good");
}

// The script reaches its last argument through eval: with four arguments it runs `cat "${4}"`,
// where the quotes keep a name with blanks in one piece and unexpanded.
TEST(EditorTest, PagerGetsTheFileNameAsOneArgument) {
    Temp_tree d;
    // Logs its arguments one a line, then the file's text.
    write_file(d.path("pager"),
               "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$LOG\"\n"
               "eval \"cat \\\"\\${$#}\\\"\" >> \"$LOG\"\n",
               0755);
    // If this name reached a shell unquoted, the blank would split it and `touch x` would run.
    const std::string tmp_name = "a b'c\"$(touch x)";
    const std::string out =
        editor_test_child("", {{"PAGER", d.path("pager") + " --own"}, {"LOG", d.path("log")}}, [&] {
            // Makes a stray "x" land in the test directory, where the checks below would find it.
            fs::current_path(d.dir());
            S::page_contents("shown text",
                             {.pager_options = {"-R", "two words"}, .tmp_name = tmp_name});
            return std::string("done");
        });
    EXPECT_EQ(out, "|done");
    // The temporary name keeps the blank, the double quote and "$(touch x)".
    const std::string log = file_contents(d.path("log"));
    // The order is the arguments from PAGER itself, then `pager_options`, then the file. "two
    // words" stays one argument.
    const std::string head = "[--own]\n[-R]\n[two words]\n[";
    ASSERT_EQ(log.substr(0, head.size()), head) << log;
    // `find` counts from the start of `log`, so the length of `head` is taken off to get the
    // length of the name.
    const std::string name = log.substr(head.size(), log.find(".txt]\n") - head.size());
    // Only the single quote was replaced, by "_"; the other characters stand as given.
    EXPECT_NE(name.find("a b_c\"$(touch x)"), std::string::npos) << log;
    EXPECT_EQ(log.substr(head.size() + name.size()), ".txt]\nshown text") << log;
    EXPECT_FALSE(fs::exists(name + ".txt"));
    EXPECT_FALSE(fs::exists(d.path("x")));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(d.dir())) {
        left.push_back(e.path().filename());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"log", "pager"}));
}

// Integers that are not negative.
int64_t editor_test_natural(const parenlib::Sexp::t& s) {
    // Used as the converter of the checks below, so that a well-formed integer can still be
    // refused.
    const int64_t n = parenlib::Conv::int64_of_sexp(s);
    if (n < 0) {
        throw parenlib::Failure("negative");
    }
    return n;
}

TEST(EditorTest, SexpChecks) {
    using Check = S::Sexp_checked_edit<int64_t, editor_test_natural>;
    Temp_tree d;
    struct Case {
        std::string text;
        bool one_ok;
        bool all_ok;
    };
    // `check` wants exactly one expression, `check_sexps` takes several or none: "1 2" and the
    // empty text pass only the second. "-1" is read but refused by the converter, "x" is no
    // integer, and "(1" has no closing parenthesis.
    const std::vector<Case> cases = {
        {"1", true, true},    {"1 2", false, true}, {"", false, true},
        {"-1", false, false}, {"x", false, false},  {"(1", false, false},
    };
    for (const Case& c : cases) {
        write_file(d.path("f"), c.text + "\n");
        EXPECT_EQ(!Check::check(d.path("f")).has_value(), c.one_ok) << c.text;
        EXPECT_EQ(!Check::check_sexps(d.path("f")).has_value(), c.all_ok) << c.text;
    }
    write_file(d.path("f"), "-1\n");
    // The converter's own message must show up in the error text, so the user learns why the value
    // was refused.
    EXPECT_NE(Check::check(d.path("f")).value_or("").find("negative"), std::string::npos)
        << Check::check(d.path("f")).value_or("");
}

}  // namespace
