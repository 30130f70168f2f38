/*
 * Exercises a line reader and its history store along three routes. The history test calls the
 * store directly in the test process. The plain tests run a body in a child fed from a string and
 * compare the prompts and the answer as one text. The terminal tests put the reader on a
 * pseudo-terminal, type keys once the prompt shows, and collect the answer, the screen and a
 * verdict on the terminal's attributes over separate channels. That verdict comes from a process
 * that outlives the reader, so it is also reached when the reader exits early.
 */
#include "base/plinth/extended/lib/system/files/readline.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/files/test/file_child_support.hpp"
#include "base/plinth/extended/lib/text/console.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace R = plinth_extended::Readline;
namespace H = plinth_extended::Readline::History;

// The stored list may grow past the size before it is trimmed. With size 2, five adds leave five
// entries in the snapshot while to_list shows two; the sixth add cuts the old entries to the two
// newest and puts "f" in front, giving f, e, d.
TEST(ReadlineHistoryTest, StoreOfSizeTwo) {
    H::t h = H::create(2);
    for (const char* line : {"a", "b", "c", "d", "e"}) {
        H::detail::add(h, line);
    }
    EXPECT_EQ(H::detail::snapshot(h), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(H::to_list(h), (std::vector<std::string>{"e", "d"}));
    H::detail::add(h, "f");
    EXPECT_EQ(H::detail::snapshot(h), (std::vector<std::string>{"f", "e", "d"}));
    H::flush(h);
    EXPECT_TRUE(H::detail::snapshot(h).empty());
    // The input list is taken as newest first and cut at once, so "z" is dropped here rather than
    // at a later add.
    const H::t l = H::of_list({"x", "y", "z"}, 2);
    EXPECT_EQ(H::detail::snapshot(l), (std::vector<std::string>{"x", "y"}));
    // Size zero turns the store off: an add leaves nothing behind, not even in the snapshot.
    H::t none = H::create(0);
    H::detail::add(none, "x");
    EXPECT_TRUE(H::detail::snapshot(none).empty());
    EXPECT_TRUE(H::to_list(none).empty());
}

// Standard input holds `input`; standard output, where the prompts go, is what comes back,
// followed by what `body` prints.
std::string readline_plain(const std::string& input, const std::function<std::string()>& body) {
    const plinth_extended::test::child_outcome o =
        plinth_extended::test::run_with_stdin(input, [&] {
            // Fixes the colour setting inside the child, so the result does not depend on the
            // terminal the tests are started from.
            plinth_extended::Console::detail::set_color_tty_for_testing(false);
            std::string r = body();
            // The bar marks where the prompts stop and the body's answer starts, as in ">
            // |<hello>".
            plinth::Plinth_printf::printf("|%s", r);
        });
    // A child that ends badly gets a suffix that no expected text has, so its case fails even if
    // the output was right.
    return o.output + (plinth_extended::test::exited_with(o, 0) ? "" : " [child failed]");
}

// The brackets tell an empty line, "<>", from the end of input, "none", and keep two answers apart
// when they are joined, as in "<><x>".
std::string readline_show(const std::optional<std::string>& v) {
    return v ? "<" + *v + ">" : "none";
}

TEST(ReadlineTest, PlainLinePrompts) {
    struct Case {
        std::string name;
        std::string input;
        std::function<std::string()> body;
        std::string expected;
    };
    // Builds a body that asks for one of `c` and prints its value. The list is captured by copy
    // because the returned lambda outlives this call.
    auto choose = [](std::vector<std::pair<std::string, int>> c) {
        return [c] {
            std::optional<int> v = R::choice(c);
            return v ? std::to_string(*v) : std::string("none");
        };
    };
    // The number of prompts in an expected text is the number of attempts. For "x\n\n" with no
    // choices, "x" and the empty line are both refused and the third attempt meets the end of
    // input, hence "? ? ? |none". With labels a and ab, "a" is a full label as well as a prefix of
    // the other, and the full label wins.
    const std::vector<Case> cases = {
        {"input_line", "hello\n", [] { return readline_show(R::input_line()); }, "> |<hello>"},
        {"input_line at end of input", "", [] { return readline_show(R::input_line()); },
         "> |none"},
        {"input_line_eof at end of input", "",
         [] {
             // This variant reports the end of input by raising, where input_line returns no
             // value.
             try {
                 return R::input_line_eof({.prompt = "? "});
             } catch (const parenlib::End_of_file&) {
                 return std::string("End_of_file");
             }
         },
         "? |End_of_file"},
        {"empty line not added", "\nx\n",
         [] {
             // Both reads share one store, so the final count of 1 shows that "x" was added and
             // the empty line before it was not.
             H::t h = H::create(5);
             std::string r = readline_show(R::input_line({.history = &h}));
             r += readline_show(R::input_line({.history = &h}));
             return r + std::to_string(H::to_list(h).size());
         },
         "> > |<><x>1"},
        {"disabled store stays empty", "x\n",
         [] {
             R::input_line({.history = &H::disabled()});
             return std::to_string(H::to_list(H::disabled()).size());
         },
         "> |0"},
        {"choice yes", "y\n", choose({{"yes", 1}, {"no", 2}}), "(y)es,(n)o? |1"},
        {"choice label with blanks", "  yes \n", choose({{"yes", 1}, {"no", 2}}), "(y)es,(n)o? |1"},
        {"choice is case-sensitive", "Y\nn\n", choose({{"yes", 1}, {"no", 2}}),
         "(y)es,(n)o? (y)es,(n)o? |2"},
        {"choice a and ab, a", "a\n", choose({{"a", 1}, {"ab", 2}}), "a,a(b)? |1"},
        {"choice a and ab, b", "b\n", choose({{"a", 1}, {"ab", 2}}), "a,a(b)? |2"},
        {"choice a and ab, ab", "ab\n", choose({{"a", 1}, {"ab", 2}}), "a,a(b)? |2"},
        {"choice of nothing", "x\n\n", choose({}), "? ? ? |none"},
        {"confirm in upper case", "YES\n", [] { return std::to_string(R::confirm("ok? ", "yes")); },
         "ok? |1"},
        {"confirm keeps blanks", " yes\n", [] { return std::to_string(R::confirm("ok? ", "yes")); },
         "ok? |0"},
        {"confirm at end of input", "", [] { return std::to_string(R::confirm("", "yes")); }, "|0"},
    };
    // Each case gets a child of its own, so a store changed by one body does not reach the next.
    for (const Case& c : cases) {
        EXPECT_EQ(readline_plain(c.input, c.body), c.expected) << c.name;
    }
}

TEST(ReadlineTest, ChoiceWithATwiceGivenLabelFailsFirst) {
    // "yes" stands for both 1 and 3. The call runs in the test process with no input prepared, so
    // it has to raise before it prompts or reads.
    const std::vector<std::pair<std::string, int>> c = {{"yes", 1}, {"no", 2}, {"yes", 3}};
    try {
        R::choice(c);
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Readline.choice: two different choices for yes");
    }
}

// The answer travels over its own pipe, apart from the screen, so a test can require text in one
// and forbid it in the other.
struct readline_pty_outcome {
    // What the reader answered, then "restored" or "changed" for the terminal's attributes.
    std::string result;
    // What the reader showed on the terminal (or on the pipe when output is redirected).
    std::string screen;
};

// Compares field by field the mode flags and the two read limits, VMIN and VTIME, which raw input
// changes. Line speeds and the other control characters are not compared.
bool readline_same_attrs(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Reads from `fd` until `text` has `marker` (or the end).
void readline_read_until(int fd, std::string& text, const std::string& marker) {
    char buf[512];
    // The search covers the whole text collected so far, so a marker split over two reads is still
    // found.
    while (text.find(marker) == std::string::npos) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // Besides end of file, an error other than an interrupted call ends the loop. On
            // Linux, reading the master side fails with EIO once the last slave descriptor is
            // closed, and that is how the terminal's output ends.
            return;
        }
    }
}

// `body` runs in a grandchild whose standard input is a pseudo-terminal, and its standard
// output the same terminal or, with `redirect`, a pipe; `keys` are typed once `prompt` shows.
// The child between them compares the terminal's attributes before and after.
readline_pty_outcome readline_on_pty(const std::function<std::string()>& body,
                                     const std::string& prompt, const std::string& keys,
                                     const char* term, bool color, bool redirect) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return {"no pseudo-terminal", ""};
    }
    // ptsname returns a static buffer, so the name is copied at once.
    const std::string slave_name = ::ptsname(master);
    int result[2];
    int out[2];
    if (::pipe(result) != 0 || ::pipe(out) != 0) {
        return {"no pipe", ""};
    }
    // Empties the stdio buffers before the fork; otherwise the reader's own flush would write the
    // inherited bytes a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        ::close(result[0]);
        ::close(out[0]);
        const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        // Recorded before the reader is forked, so this is the state the reader has to bring back.
        termios before{};
        ::tcgetattr(slave, &before);
        // The reader is a process of its own so that std::exit inside a body ends only the reader,
        // and the child is still there to compare.
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::dup2(slave, STDIN_FILENO);
            ::dup2(redirect ? out[1] : slave, STDOUT_FILENO);
            ::close(slave);
            ::close(out[1]);
            ::setenv("TERM", term, 1);
            plinth_extended::Console::detail::set_color_tty_for_testing(color);
            std::string r;
            try {
                r = body();
            } catch (...) {
                r = "raised";
            }
            // Separates the answer from the verdict. A body that exits never gets here, which is
            // why that case expects just "restored".
            r += " ";
            // _exit does not flush stdio, so output still buffered would be lost without this.
            std::fflush(nullptr);
            (void)!::write(result[1], r.data(), r.size());
            ::_exit(0);
        }
        ::close(out[1]);
        ::waitpid(reader, nullptr, 0);
        // Taken after waitpid, so the reader is finished and its answer is already in the pipe
        // ahead of the verdict.
        termios after{};
        ::tcgetattr(slave, &after);
        ::close(slave);
        const std::string verdict = readline_same_attrs(before, after) ? "restored" : "changed";
        (void)!::write(result[1], verdict.data(), verdict.size());
        ::_exit(0);
    }
    ::close(result[1]);
    ::close(out[1]);
    readline_pty_outcome o;
    // Keys sent before the prompt could be echoed by the terminal while it is still in its
    // ordinary mode, so typing waits for the prompt on whichever channel carries it.
    readline_read_until(redirect ? out[0] : master, o.screen, prompt);
    (void)!::write(master, keys.data(), keys.size());
    std::string rest;
    // The marker is not expected in the output, so this reads on until the terminal closes.
    readline_read_until(master, rest, "\x01never");
    o.screen += rest;
    // The pipe is drained after the terminal has closed, so redirected output has to fit in the
    // pipe's buffer or the reader would block.
    if (redirect) {
        readline_read_until(out[0], o.screen, "\x01never");
    }
    readline_read_until(result[0], o.result, "\x01never");
    ::close(master);
    ::close(result[0]);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return o;
}

TEST(ReadlineTest, TerminalAttributesRestoredHoweverTheReadEnds) {
    const std::vector<std::string> completions = {"alpha"};
    struct Case {
        std::string name;
        std::function<std::string()> body;
        std::string keys;
        std::string expected;
    };
    // In the first case the left arrow moves the cursor between "a" and "b", so "x" gives "axb".
    // In the second, the tab turns "a" into "alpha" before "!" is added. Ctrl-d gives no value
    // although "ab" was typed.
    const std::vector<Case> cases = {
        {"enter", [] { return readline_show(R::input_line()); }, "ab\x1b[Dx\n", "<axb> restored"},
        {"completion",
         [] {
             return readline_show(R::input_line(
                 {.completion = [](auto&, auto&) { return std::vector<std::string>{"alpha"}; }}));
         },
         "a\t!\n", "<alpha!> restored"},
        {"ctrl-d with text", [] { return readline_show(R::input_line()); }, "ab\x04",
         "none restored"},
        {"raising completion",
         [] {
             return readline_show(
                 R::input_line({.completion = [](auto&, auto&) -> std::vector<std::string> {
                     throw parenlib::Failure("completion");
                 }}));
         },
         "a\t", "raised restored"},
        {"exit inside a completion",
         [] {
             // The reader leaves through std::exit without returning from input_line, so the
             // attributes have to be put back during exit.
             return readline_show(R::input_line(
                 {.completion = [](auto&, auto&) -> std::vector<std::string> { std::exit(0); }}));
         },
         "a\t", "restored"},
    };
    for (const Case& c : cases) {
        const readline_pty_outcome o = readline_on_pty(c.body, "> ", c.keys, "xterm", true, false);
        EXPECT_EQ(o.result, c.expected) << c.name;
    }
}

TEST(ReadlineTest, PasswordNeverEchoed) {
    struct Case {
        std::string name;
        const char* term;
        bool color;
        bool redirect;
        std::string expected;
    };
    // The cases cover an editing terminal, a dumb one, and a terminal used for input alone while
    // the prompt goes to the pipe.
    const std::vector<Case> cases = {
        {"editing", "xterm", true, false, "<secret> restored"},
        {"TERM dumb", "dumb", false, false, "<secret> restored"},
        {"output redirected", "xterm", false, true, "<secret> restored"},
    };
    for (const Case& c : cases) {
        const readline_pty_outcome o =
            readline_on_pty([] { return readline_show(R::password("pw: ")); }, "pw: ", "secret\n",
                            c.term, c.color, c.redirect);
        EXPECT_EQ(o.result, c.expected) << c.name;
        // The screen includes what the terminal itself echoes, so this also catches echo left on.
        EXPECT_EQ(o.screen.find("secret"), std::string::npos) << c.name << ": " << o.screen;
        // Guards the check above, which an empty screen would pass.
        EXPECT_NE(o.screen.find("pw: "), std::string::npos) << c.name << ": " << o.screen;
    }
}

}  // namespace
