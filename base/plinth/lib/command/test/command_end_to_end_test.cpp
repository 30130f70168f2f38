// The command framework run for real: the toy program, its exit statuses, its environment
// variables, and the bash completion function evaluated by bash itself.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth {
namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
// the string, adds an escaped quote and opens a new one. The word a'b becomes 'a'\''b', and an
// empty word becomes '' and so still counts as an argument.
std::string quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A file that cannot be opened gives the same empty string as an empty file, so callers that must
// tell them apart check the command's status as well.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id in the directory's name keeps test processes that run at the same time apart.
// Tests within one process share the name, which is why SetUp removes the directory before it
// makes it again.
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
        // `env` goes in unquoted so that it can hold NAME=value settings, while program and words
        // are quoted. For example, "COMP_CWORD=2" with greet and -t gives: env COMP_CWORD=2
        // 'program' 'greet' '-t'. The cd comes first because file completion looks at the current
        // directory.
        std::string line = "cd " + quote(dir_) + " && env " + env + " " + quote(program);
        for (const std::string& w : words) {
            line += " " + quote(w);
        }
        line += " > out.txt 2> err.txt";
        int64_t status = Plinth_sys::command(line);
        return {slurp(dir_ + "/out.txt"), slurp(dir_ + "/err.txt"), status};
    }
    std::string dir_;
};

TEST_F(CommandEndToEnd, RunsBodiesAndReportsFailures) {
    // Both "g" and "-t" are unique prefixes, of greet and -times; the count of 2 shows as two
    // greeting lines.
    result ok = run("", {"g", "-name", "bob", "-t", "2", "a", "b"});
    EXPECT_EQ(ok.out, "hello bob\nhello bob\nfiles: a,b\n");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.status, 0);

    // A word that fails to parse puts the help text on stdout and the reason on stderr, so the two
    // streams are checked apart.
    result bad = run("", {"greet", "-times", "x"});
    EXPECT_TRUE(bad.out.starts_with("greet someone\n\n  command_toy greet [FILE ...]\n"))
        << bad.out;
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

// Whether `text` has the digits of `shape` where it has '9' and the same bytes elsewhere.
bool has_shape(const std::string& text, const std::string& shape) {
    // This must come before the loop, which indexes `shape` by positions of `text`.
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok = shape[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

TEST_F(CommandEndToEnd, PrintsTheBuildsTexts) {
    result info = run("", {"version", "-build-info"});
    ASSERT_TRUE(info.out.ends_with("\n"));
    parenlib::Sexp::t s = parenlib::Sexp::of_string(info.out.substr(0, info.out.size() - 1));
    ASSERT_TRUE(s.is_list());
    ASSERT_EQ(s.items().size(), 5u) << info.out;
    const char* keys[] = {"username", "hostname", "kernel", "build_date", "build_time"};
    // The pairs are printed again and joined by single spaces, so comparing with the output also
    // fixes its layout, which the checks on the keys alone would let vary.
    std::string rebuilt;
    for (size_t i = 0; i < 5; ++i) {
        const parenlib::Sexp::t& pair = s.items()[i];
        ASSERT_TRUE(pair.is_list() && pair.items().size() == 2) << info.out;
        EXPECT_EQ(parenlib::Sexp::to_string(pair.items()[0]), keys[i]);
        rebuilt += (i == 0 ? "(" : " ") + parenlib::Sexp::to_string(pair);
    }
    EXPECT_EQ(rebuilt + ")\n", info.out);
    EXPECT_TRUE(has_shape(parenlib::Sexp::to_string(s.items()[3].items()[1]), "9999-99-99"));
    EXPECT_TRUE(has_shape(parenlib::Sexp::to_string(s.items()[4].items()[1]), "99:99:99"));

    std::string version = run("", {"version", "-version"}).out;
    // The tail is an underscore, 12 hex digits, a plus and a newline: 1 + 12 + 2 = 15 bytes. A
    // shorter text would make the subtraction below wrap around and substr throw.
    ASSERT_GT(version.size(), 15u);
    std::string tail = version.substr(version.size() - 15);
    EXPECT_EQ(tail[0], '_');
    EXPECT_TRUE(tail.ends_with("+\n"));
    for (char c : tail.substr(1, 12)) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << version;
    }
}

TEST_F(CommandEndToEnd, CompletesWordsAndFileNames) {
    // The index counts the program as word 0, so greet is word 1 and the word being completed, -t,
    // is word 2.
    EXPECT_EQ(run("COMP_CWORD=2", {"greet", "-t"}).out, "-times\n");
    Plinth_sys::command_exn("cd " + quote(dir_) + " && touch alpha.txt alps beta");
    result files = run("COMP_CWORD=2", {"greet", "al"});
    std::vector<std::string> lines;
    std::stringstream s(files.out);
    for (std::string line; std::getline(s, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha.txt", "alps"}));
    EXPECT_EQ(files.status, 0);
}

TEST_F(CommandEndToEnd, BashFunctionQuotesTheProgramName) {
    result plain = run("COMMAND_OUTPUT_INSTALLATION_BASH=", {"anything"});
    std::vector<std::string> lines = String::split(plain.out, '\n');
    // Six lines that each end in a newline split into seven pieces, the last one empty.
    ASSERT_EQ(lines.size(), 7u) << plain.out;
    ASSERT_TRUE(lines[0].starts_with("function _tvautocom_") && lines[0].ends_with(" {"));
    // "function " takes 9 characters and " {" takes 2, hence 11 in all: a first line of 24
    // characters leaves a name of 13.
    const std::string fname = lines[0].substr(9, lines[0].size() - 11);
    const std::string program = COMMAND_TOY_PATH;
    EXPECT_EQ(lines[1], "  export COMP_CWORD");
    EXPECT_EQ(lines[2], "  COMP_WORDS[0]=" + program);
    EXPECT_EQ(lines[3], "  COMPREPLY=($(\"${COMP_WORDS[@]}\"))");
    EXPECT_EQ(lines[4], "}");
    EXPECT_EQ(lines[5], "complete -F " + fname + " " + program);
    EXPECT_EQ(lines[6], "");

    // A program whose name would run a command if the function embedded it unquoted.
    const std::string name = dir_ + "/toy'$(touch INJECTED)";
    // The link runs the same toy under the awkward name, which is then what the program finds as
    // its own name and embeds.
    Plinth_sys::command_exn("ln -s " + quote(COMMAND_TOY_PATH) + " " + quote(name));
    result f = run("COMMAND_OUTPUT_INSTALLATION_BASH=1", {}, name);
    EXPECT_EQ(f.status, 0);
    std::ofstream(dir_ + "/install.sh") << f.out;
    // The function's name ends in a number not known beforehand, so sed takes it from the
    // "complete" line and passes it as $1, with _ filling $0. The "toy" in COMP_WORDS is a
    // placeholder that the function overwrites with the embedded name.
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
