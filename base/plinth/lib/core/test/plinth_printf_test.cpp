/*
 * Tests the printf family of Plinth_printf: the same format and arguments are sent to strings,
 * buffers, stdio streams and a channel type defined here, and each must receive the same text.
 * Variants with a continuation must also pass it the finished string, buffer or channel and return
 * its result. Further tests cover when %! flushes, that ifprintf does nothing, and which
 * exceptions refused formats and failed writes raise.
 */
#include "base/plinth/lib/core/plinth_printf.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_printf {
namespace printf_test {

// A channel of another namespace: `fprintf` reaches it through its own `output_string` and
// `flush`; a flush is recorded as "<flush>".
struct recording_channel {
    // A pointer, so that a channel passed as const can still record; the vector must outlive the
    // channel.
    std::vector<std::string>* writes;
};
// Each call adds one element, so the tests see how the text was split into writes as well as the
// text itself. It is found by argument-dependent lookup, being in the channel's namespace.
void output_string(const recording_channel& oc, std::string_view text) {
    oc.writes->emplace_back(text);
}
void flush(const recording_channel& oc) {
    oc.writes->emplace_back("<flush>");
}

// What was written to a fresh temporary stream by `write`.
template <typename F>
std::string written_to_stream(F write) {
    std::FILE* f = std::tmpfile();
    write(f);
    // A stream must be repositioned between writing and reading; this also sends out the buffered
    // text.
    std::rewind(f);
    std::string out;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        out.push_back(static_cast<char>(c));
    }
    std::fclose(f);
    return out;
}

}  // namespace printf_test
namespace {

using printf_test::recording_channel;
using printf_test::written_to_stream;

TEST(PlinthPrintf, EveryFormingOperationGivesTheFormatterText) {
    const std::string expected = "n=  7 x=0.50 s=\"a b\" c=z 100%";
    const char* fmt = "n=%3d x=%.2f s=%S c=%c 100%%";
    // Holds the format and arguments in one place and hands them to op. The operations come
    // wrapped in generic lambdas, since an overloaded or template function cannot be passed by its
    // bare name.
    auto with_args = [&](auto&& op) { return op(fmt, 7, 0.5, "a b", 'z'); };

    EXPECT_EQ(with_args([](auto... a) { return Plinth_printf::sprintf(a...); }), expected);
    EXPECT_EQ(with_args([](auto... a) {
                  return Plinth_printf::ksprintf([](std::string s) { return "<" + s + ">"; }, a...);
              }),
              "<" + expected + ">");
    // The buffer starts with text so that appending can be told from overwriting.
    std::string b = "pre:";
    with_args([&b](auto... a) { Plinth_printf::bprintf(b, a...); });
    EXPECT_EQ(b, "pre:" + expected);
    std::string kb = "pre:";
    const size_t size = with_args([&kb](auto... a) {
        return Plinth_printf::kbprintf([](const std::string& s) { return s.size(); }, kb, a...);
    });
    EXPECT_EQ(kb, "pre:" + expected);
    // The continuation gets the whole buffer, so the size it returns counts "pre:" as well as the
    // new text.
    EXPECT_EQ(size, kb.size());
    EXPECT_EQ(written_to_stream([&](std::FILE* f) {
                  with_args([f](auto... a) { Plinth_printf::fprintf(f, a...); });
              }),
              expected);
    std::FILE* seen = nullptr;
    EXPECT_EQ(written_to_stream([&](std::FILE* f) {
                  const int r = with_args([&](auto... a) {
                      return Plinth_printf::kfprintf(
                          [&seen](std::FILE* oc) {
                              seen = oc;
                              return 3;
                          },
                          f, a...);
                  });
                  // The continuation's 3 comes back as the result of kfprintf, and the stream it
                  // was handed is the one written to.
                  EXPECT_EQ(r, 3);
                  EXPECT_EQ(seen, f);
              }),
              expected);
}

TEST(PlinthPrintf, PrintfAndEprintfWriteToTheStandardStreams) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Plinth_printf::printf("out %d\n", 1);
    Plinth_printf::eprintf("err %s\n", "two");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "err two\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "out 1\n");
}

TEST(PlinthPrintf, FprintfReachesAChannelThroughItsOwnOutput) {
    std::vector<std::string> writes;
    const recording_channel oc{&writes};
    Plinth_printf::fprintf(oc, "%s-%d", "a", 1);
    Plinth_printf::kfprintf([](const recording_channel&) { return 0; }, oc, "%x", 255);
    // One element per call: "%s-%d" arrives as a single write "a-1", not as three pieces. 255 in
    // %x gives "ff".
    EXPECT_EQ(writes, (std::vector<std::string>{"a-1", "ff"}));
}

TEST(PlinthPrintf, TheFlushDirectiveFlushesTheChannelAfterTheText) {
    std::vector<std::string> writes;
    const recording_channel oc{&writes};
    Plinth_printf::fprintf(oc, "%s\n%!", "a");
    Plinth_printf::kfprintf([](const recording_channel&) { return 0; }, oc, "b%!c");
    Plinth_printf::fprintf(oc, "100%%!");
    // The flush comes after the whole text even when %! stands in the middle: "b%!c" is written as
    // "bc" and then flushed. In "100%%!" the %% is a literal percent sign and the "!" plain text,
    // so no flush follows.
    EXPECT_EQ(writes, (std::vector<std::string>{"a\n", "<flush>", "bc", "<flush>", "100%!"}));

    // A fully buffered stream on a pipe: only a flush puts the text in the pipe.
    int fds[2];
    // Non-blocking, so that reading the empty pipe returns at once with an error, which in_pipe
    // turns into an empty string. A blocking read would wait forever, as the write end is still
    // open.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    std::FILE* w = ::fdopen(fds[1], "w");
    ASSERT_NE(w, nullptr);
    // The buffering has to be set before anything is written to the stream. 4096 bytes is far more
    // than the five written below, so a full buffer cannot cause the text to leave early.
    ASSERT_EQ(std::setvbuf(w, nullptr, _IOFBF, 4096), 0);
    auto in_pipe = [&fds] {
        char buf[64];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    Plinth_printf::fprintf(w, "%s", "kept");
    EXPECT_EQ(in_pipe(), "");
    Plinth_printf::fprintf(w, "%d%!", 1);
    // One flush sends out the earlier "kept" together with the new "1".
    EXPECT_EQ(in_pipe(), "kept1");
    // Closes fds[1] too, since the stream owns it after fdopen; only the read end is left to close
    // by hand.
    std::fclose(w);
    ::close(fds[0]);
}

TEST(PlinthPrintf, IfprintfNeitherFormatsNorWrites) {
    std::vector<std::string> writes;
    // An argument the format would refuse: nothing is formatted, so nothing raises.
    Plinth_printf::ifprintf(recording_channel{&writes}, "%d", "not a number");
    EXPECT_TRUE(writes.empty());
}

TEST(PlinthPrintf, FormatErrorsAndFailedWritesRaise) {
    struct case_ {
        const char* name;
        std::function<void()> op;
        std::string expected;
    };
    std::string b;
    const std::vector<case_> cases = {
        {"sprintf, wrong kind", [] { Plinth_printf::sprintf("%d", "x"); },
         "format: %d expects an integer, got a string in \"%d\""},
        {"bprintf, missing argument", [&b] { Plinth_printf::bprintf(b, "%s %s", "x"); },
         "format: missing argument in \"%s %s\""},
        {"ksprintf, too many arguments",
         [] { Plinth_printf::ksprintf([](const std::string&) { return 0; }, "x", 1); },
         "format: too many arguments in \"x\""},
        {"printf, unknown conversion", [] { Plinth_printf::printf("%y"); },
         "format: unknown conversion %y in \"%y\""},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(test::message_of<parenlib::Invalid_argument>(c.op), c.expected) << c.name;
    }
    // In "%s %s" the first directive did have its argument, so output appended piece by piece
    // would have left "x" here.
    EXPECT_EQ(b, "") << "a refused format appends nothing";

    // A stream open for reading only refuses the write.
    std::FILE* read_only = std::fopen("/dev/null", "r");
    ASSERT_NE(read_only, nullptr);
    // Opening succeeds and only the write fails; the message is the system's text for the error,
    // without a file name.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>(
                  [read_only] { Plinth_printf::fprintf(read_only, "%d", 1); }),
              "Bad file descriptor");
    std::fclose(read_only);
}

}  // namespace
}  // namespace plinth::Plinth_printf
