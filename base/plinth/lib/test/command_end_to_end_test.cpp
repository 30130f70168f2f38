// The command framework run for real: the toy program, its exit statuses, its environment
// variables, and the bash completion function evaluated by bash itself.

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "base/plinth/lib/pid.hpp"
#include "base/plinth/lib/plinth_sys.hpp"
#include "base/plinth/lib/unix_directories.hpp"

namespace plinth {
namespace {

// Makes one shell word of any text. Nothing expands between single quotes, and a quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The whole file as text; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test an empty directory named after the process. Tests of one process share that
// name, so the directory is removed both before and after each test.
class CommandEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "command_e2e_" + std::to_string(Plinth_unix::getpid());
        Plinth_sys::command_exn("rm -rf " + quote(dir_) + " && mkdir -p " + quote(dir_));
    }
    void TearDown() override { Plinth_sys::command("rm -rf " + quote(dir_)); }

    struct result {
        std::string out, err;
        int64_t status;
    };
    // Runs `shell_prefix` (environment settings) and the program with `words`, in `dir_`.
    result run(const std::string& env, const std::vector<std::string>& words,
               const std::string& program = COMMAND_TOY_PATH) {
        // `env` goes in unquoted so that the shell splits it into separate settings, while the
        // program and words are quoted and arrive as one argument each.
        std::string line = "cd " + quote(dir_) + " && env " + env + " " + quote(program);
        for (const std::string& w : words) {
            line += " " + quote(w);
        }
        line += " > out.txt 2> err.txt";
        int64_t status = Plinth_sys::command(line);
        // The next run overwrites both files, so the result holds their contents rather than their
        // paths.
        return {slurp(dir_ + "/out.txt"), slurp(dir_ + "/err.txt"), status};
    }
    std::string dir_;
};

TEST_F(CommandEndToEnd, RunsBodiesAndReportsFailures) {
    // `-t` stands in for `-times`, hence two greetings.
    result ok = run("", {"g", "-name", "bob", "-t", "2", "a", "b"});
    EXPECT_EQ(ok.out, "hello bob\nhello bob\nfiles: a,b\n");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.status, 0);

    result bad = run("", {"greet", "-times", "x"});
    EXPECT_TRUE(bad.out.starts_with("greet someone\n\n  command_toy greet [FILE ...]\n"))
        << bad.out;
    // Help goes to standard output and the reason to standard error, so the two are checked apart.
    EXPECT_EQ(bad.err,
              "failed to parse -times value \"x\".\n(Failure \"Int.of_string: \\\"x\\\"\")\n");
    EXPECT_EQ(bad.status, 1);

    result raised = run("", {"fail", "-message", "boom"});
    EXPECT_EQ(raised.out, "");
    EXPECT_TRUE(raised.err.starts_with("Uncaught exception:\n")) << raised.err;
    EXPECT_NE(raised.err.find("(Failure boom)"), std::string::npos) << raised.err;
    EXPECT_EQ(raised.status, 1);

    result missing = run("", {});
    EXPECT_TRUE(missing.err.ends_with("missing subcommand for command command_toy\n"));
    EXPECT_EQ(missing.status, 1);
}

TEST_F(CommandEndToEnd, PrintsTheBuildsTexts) {
    result info = run("", {"version", "-build-info"});
    // The pattern has to cover the whole output, so any extra line or a missing final newline
    // fails.
    EXPECT_TRUE(
        std::regex_match(info.out, std::regex("\\(\\(username [^ ()]+\\) \\(hostname [^ ()]+\\) "
                                              "\\(kernel [^ ()]+\\) \\(build_date "
                                              "[0-9]{4}-[0-9]{2}-[0-9]{2}\\) \\(build_time "
                                              "[0-9]{2}:[0-9]{2}:[0-9]{2}\\)\\)\n")))
        << info.out;
    result version = run("", {"version", "-version"});
    // The part before "_" may not contain a newline, so exactly one repository line passes.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("/[^\n]*_[0-9a-f]{12}\\+\n")))
        << version.out;
}

TEST_F(CommandEndToEnd, CompletesWordsAndFileNames) {
    // COMP_CWORD counts from the program as word 0, so 2 is the word after `greet`, the one being
    // completed.
    EXPECT_EQ(run("COMP_CWORD=2", {"greet", "-t"}).out, "-times\n");
    // The files go where `run` starts the program, so relative names find them; `beta` must be
    // left out of the answer.
    Plinth_sys::command_exn("cd " + quote(dir_) + " && touch alpha.txt alps beta");
    result files = run("COMP_CWORD=2", {"greet", "al"});
    std::vector<std::string> lines;
    std::stringstream s(files.out);
    for (std::string line; std::getline(s, line);) {
        lines.push_back(line);
    }
    // Sorted first, so the order in which the names are offered does not matter.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha.txt", "alps"}));
    EXPECT_EQ(files.status, 0);
}

TEST_F(CommandEndToEnd, BashFunctionQuotesTheProgramName) {
    result plain = run("COMMAND_OUTPUT_INSTALLATION_BASH=", {"anything"});
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(plain.out, m,
                         std::regex("function (_tvautocom_[0-9]+) \\{\n"
                                    "  export COMP_CWORD\n"
                                    "  COMP_WORDS\\[0\\]=(/[^\n]*/command_toy)\n"
                                    "  COMPREPLY=\\(\\$\\(\"\\$\\{COMP_WORDS\\[@\\]\\}\"\\)\\)\n"
                                    "\\}\n"
                                    "complete -F ([^ ]+) (.*)\n")))
        << plain.out;
    // The function registered with `complete` must be the one defined above it.
    EXPECT_EQ(m[1], m[3]);
    EXPECT_EQ(m[2], COMMAND_TOY_PATH);
    EXPECT_EQ(m[4], COMMAND_TOY_PATH);

    // A program whose name would run a command if the function embedded it unquoted.
    const std::string name = dir_ + "/toy'$(touch INJECTED)";
    // The link starts the same executable under the awkward name.
    Plinth_sys::command_exn("ln -s " + quote(COMMAND_TOY_PATH) + " " + quote(name));
    result f = run("COMMAND_OUTPUT_INSTALLATION_BASH=1", {}, name);
    EXPECT_EQ(f.status, 0);
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // bash reads it.
    std::ofstream(dir_ + "/install.sh") << f.out;
    // The outer shell enters the directory, then has sed take the function's name from the
    // `complete` line and passes it as $1, with `_` filling $0. The inner bash loads the function,
    // sets the words and index as a real completion would, calls it and prints the reply. An
    // explicit bash is needed because the script uses arrays and `source`.
    std::string script = "cd " + quote(dir_) +
                         " && bash -c 'source ./install.sh; COMP_WORDS=(toy greet -t); "
                         "COMP_CWORD=2; \"${1}\"; echo \"${COMPREPLY[@]}\"' _ " +
                         "$(sed -n 's/^complete -F \\([^ ]*\\) .*/\\1/p' install.sh) > reply.txt";
    EXPECT_EQ(Plinth_sys::command(script), 0);
    EXPECT_EQ(slurp(dir_ + "/reply.txt"), "-times\n");
    // The script runs in `dir_`, so an expanded name would have left its file here.
    EXPECT_EQ(Plinth_sys::file_exists(dir_ + "/INJECTED"), Plinth_sys::answer::No);
}

}  // namespace
}  // namespace plinth
