/*
 * Checks a reader that follows a growing log file line by line, with the tests themselves playing
 * the writer between attempts. Most expectations go through one helper that turns an attempt's
 * result, or the exception it raised, into text showing the line and its number. A reader
 * remembers its position, line count and unfinished text between attempts, so the order of appends
 * and reads in a test is part of what it checks. The last test goes below this interface and moves
 * the underlying file reader about.
 */
#include "base/plinth/extended/lib/system/files/linebuf.hpp"

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/syscalls/test/extended_unix_test_support.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth_extended {
namespace {

namespace Lb = Linebuf;
using plinth::test::mach;
using plinth::test::raised;

// The machine form of one attempt's result, or of what it raised.
std::string linebuf_attempt(Lb::t& b) {
    std::string out;
    // `out` is filled only if nothing was raised. The "raised " prefix keeps an exception apart
    // from an error that the attempt returns as its result.
    std::string r = raised([&] { out = mach(Lb::sexp_of_result(Lb::try_read_lnum_verbose(b))); });
    return r == "no exception" ? out : "raised " + r;
}

// The text of the `Exn.Reraised` that `f` raises.
template <typename F>
std::string linebuf_reraised_text(F&& f) {
    try {
        f();
    } catch (const plinth::Exn::Reraised& e) {
        return e.text();
    } catch (...) {
        return "other exception";
    }
    return "no exception";
}

class LinebufTest : public ::testing::Test {
protected:
    // Must stay ahead of `file`, whose initialiser calls it. The file itself does not exist until
    // a test first appends to it.
    test::Temp_tree scratch;
    const std::string file = scratch.path("log");
    void append(std::string_view bytes) const { test::append_bytes(file, bytes); }
};

TEST_F(LinebufTest, PartialLineIsHeldUntilItsNewline) {
    // Appending nothing creates the file, which `create` needs to find.
    append("");
    Lb::t b = Lb::create(file);
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    append("a\nb");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)a)");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    append("c\n");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)bc)");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    EXPECT_EQ(Lb::name(b), file);
}

TEST_F(LinebufTest, CarriageReturnsAndEmptyLines) {
    append("x\r\n\nz\r");
    Lb::t b = Lb::create(file);
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)x)");
    // An empty line is a result of its own and is counted, unlike having nothing to read.
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)\"\")");
    // The carriage return read apart from its newline stays in the line.
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    append("\n");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 3)\"z\\r\")");
}

TEST_F(LinebufTest, CreationAtAPosition) {
    append("hello\nworld\n");
    // Position 2 falls inside "hello", so the first result is the rest of that line, "llo". The
    // lines before the start were not counted, so the number is unknown here and stays so for
    // later lines.
    Lb::t b = Lb::create(file, {.pos = 2});
    EXPECT_EQ(linebuf_attempt(b), "(Success Unknown llo)");
    EXPECT_EQ(linebuf_attempt(b), "(Success Unknown world)");
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { Lb::create(file, {.pos = -5}); }),
              "Linebuf.create: pos must be greater than or equal to 0, was -5");
    EXPECT_EQ(raised([&] { Lb::create(scratch.path("missing")); }),
              "(Sys_error\"" + scratch.path("missing") + ": No such file or directory\")");
}

TEST_F(LinebufTest, TailOnAnEmptyFileAndAfterAFinishedLine) {
    append("");
    Lb::t empty = Lb::create(file);
    // With nothing to skip, the reader is still at the start and the next line keeps its known
    // number 1.
    Lb::tail(empty);
    append("a\n");
    EXPECT_EQ(linebuf_attempt(empty), "(Success(Known 1)a)");

    Lb::t b = Lb::create(file);
    // The file already ends in a newline, so this skips "a" at once without waiting. Having
    // skipped text, the reader no longer knows its line number.
    Lb::tail(b);
    append("c\n");
    EXPECT_EQ(linebuf_attempt(b), "(Success Unknown c)");

    // Without waiting: the next line starts at the end now.
    Lb::t u = Lb::create(file);
    Lb::unsafe_tail(u);
    append("d\n");
    EXPECT_EQ(linebuf_attempt(u), "(Success Unknown d)");
}

TEST(LinebufThreads, TailWaitsForTheLastNewline) {
    test::Temp_tree scratch;
    const std::string file = scratch.path("log");
    // The unfinished "b" is what makes `tail` wait: starting at the end now would deliver the rest
    // of that line as if it were a whole one.
    test::append_bytes(file, "a\nb");
    Lb::t b = Lb::create(file);
    std::atomic<bool> newline_written = false;
    std::thread writer([&] {
        plinth::Time::pause(0.05);
        // Set before the newline is written, so a `tail` that returned because of that newline is
        // sure to find it true. In the other order the check could run before the flag was set.
        newline_written = true;
        test::append_bytes(file, "\n");
    });
    Lb::tail(b);
    EXPECT_TRUE(newline_written);
    writer.join();
    test::append_bytes(file, "c\n");
    // The line "b" was skipped together with its late newline, so the first result is the line
    // written after it.
    EXPECT_EQ(linebuf_attempt(b), "(Success Unknown c)");
}

TEST_F(LinebufTest, NulBytesOverwrittenLater) {
    for (Lb::null_handling h : {Lb::null_handling::Retry, Lb::null_handling::Retry_then_error}) {
        // Each round needs a fresh file, since the previous one left "abc" in it.
        std::remove(file.c_str());
        // The length is given because a string built from the literal alone would stop at the
        // first NUL and be empty.
        append(std::string("\0\0\0\n", 4));
        Lb::t b = Lb::create(file, {.null_handling = h});
        // A line with NUL bytes is not delivered at first: the reader closes its descriptor and
        // stays before the line. `try_read` shows the same outcome as no line at all.
        EXPECT_EQ(linebuf_attempt(b), "(Error Null_retry)");
        EXPECT_TRUE(Lb::is_closed(b));
        EXPECT_EQ(Lb::try_read(b), std::nullopt);
        // Fills the three NUL bytes and leaves the newline at offset 3, so the next attempt opens
        // the file again and reads the same line as "abc", still number 1.
        test::write_bytes_at(file, 0, "abc");
        EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)abc)");
        EXPECT_FALSE(Lb::is_closed(b));
    }
}

TEST_F(LinebufTest, NulBytesThatStay) {
    const std::string nuls("\0\0", 2);
    append(nuls + "\n");
    testing::internal::CaptureStderr();
    Lb::t verbose = Lb::create(
        file, {.null_handling = Lb::null_handling::Retry_then_error, .print_null_retries = true});
    for (int attempt = 1; attempt <= 20; ++attempt) {
        EXPECT_EQ(linebuf_attempt(verbose), "(Error Null_retry)") << attempt;
    }
    // Twenty attempts are spent on retries; the twenty-first gives up, because this mode treats
    // NUL bytes that stay as an error.
    EXPECT_EQ(linebuf_attempt(verbose), "(Error Too_many_nulls)");
    std::string printed = testing::internal::GetCapturedStderr();
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += "<<<<NULLFOUND:" + file + ">>>>\n";
    }
    // One message for each retry and none for the final error.
    EXPECT_EQ(printed, twenty);

    Lb::t quiet = Lb::create(file, {.null_handling = Lb::null_handling::Retry_then_error});
    for (int attempt = 1; attempt <= 20; ++attempt) {
        EXPECT_EQ(Lb::try_read(quiet), std::nullopt);
    }
    // The plain `try_read` has no way to return the error, so it raises it; the twenty retries
    // before looked like an absent line.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Lb::try_read(quiet); }),
              "Too many null retries");

    Lb::t retry = Lb::create(file, {.null_handling = Lb::null_handling::Retry});
    for (int attempt = 1; attempt <= 20; ++attempt) {
        EXPECT_EQ(Lb::try_read(retry), std::nullopt);
    }
    // In this mode the twenty-first attempt accepts the bytes and delivers the line with its NULs
    // in place.
    EXPECT_EQ(Lb::try_read(retry), nuls);
}

TEST_F(LinebufTest, ReplacedFileIsFollowed) {
    append("a\nb\nc");
    Lb::t b = Lb::create(file, {.reopen_when_replaced = true});
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)a)");
    // On Unix removing the name leaves an open file's contents in reach of its descriptor, so "b"
    // can still be read afterwards.
    std::remove(file.c_str());
    // No file under the name: nothing yet.
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)b)");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    append("x\ny\n");
    // This attempt only notices the replacement and switches files. Reading starts with the next
    // one, and line numbers start again at 1.
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    // The unfinished "c" of the old file goes in front of the new file's first line.
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)cx)");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)y)");
}

TEST_F(LinebufTest, TruncationAndReplacementFailWhenAsked) {
    append("abc\ndef\n");
    Lb::t b = Lb::create(file, {.fail_on_truncation = true});
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)abc)");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)def)");
    // Eight bytes have been read and three remain, so the file is now shorter than the reader's
    // position.
    plinth::Plinth_unix::truncate(file, 3);
    EXPECT_EQ(linebuf_attempt(b), "raised linebuf.File_truncated_or_deleted");

    // Replaced by a longer file: the attempt that meets the old file's end fails, and the
    // reader is then on the new file.
    std::remove(file.c_str());
    // Eleven bytes, more than the eight read from the old file, so the size alone would not give
    // the replacement away.
    append("0123456789\n");
    EXPECT_EQ(linebuf_attempt(b), "raised linebuf.File_truncated_or_deleted");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)0123456789)");

    std::remove(file.c_str());
    // With no file under the name, the failing `stat` comes back as a returned fatal error, not as
    // a raised exception, and not as the plain "nothing" of a reader that follows replacements.
    EXPECT_EQ(
        linebuf_attempt(b),
        "(Fatal_error\"main loop\"(Unix.Unix_error\"No such file or directory\"stat\"((filename " +
            file + "))\"))");
    // `try_read` raises the same condition, wrapped with the name of the place where it happened.
    EXPECT_EQ(linebuf_reraised_text([&] { Lb::try_read(b); }), "fatal error in linebuf: main loop");
}

TEST_F(LinebufTest, ClosingOnlyReleasesTheDescriptor) {
    append("a\n");
    Lb::t b = Lb::create(file, {.close_at_eof = true});
    // Closing twice is allowed, and neither call ends the reader: the next attempt opens the file
    // again.
    Lb::close(b);
    Lb::close(b);
    EXPECT_TRUE(Lb::is_closed(b));
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)a)");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    // Reaching the end closed the descriptor by itself. Position and line count outlive it, so the
    // appended line is read as number 2.
    EXPECT_TRUE(Lb::is_closed(b));
    append("b\n");
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 2)b)");
}

TEST_F(LinebufTest, PartialSurvivesReset) {
    append("a\nbc");
    Lb::t b = Lb::create(file);
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)a)");
    EXPECT_EQ(linebuf_attempt(b), "Nothing_available");
    Lb::reset(b);
    EXPECT_EQ(linebuf_attempt(b), "(Success(Known 1)bca)");
}

// A reader moved by any road reads on from where the original was, through the same open
// descriptor, once the moved-from one is gone; one assigned over closes its own descriptor.
TEST_F(LinebufTest, MovedReaderReadsOnThroughItsDescriptor) {
    using reader = Lb::detail::file_reader;
    using go_on = std::function<void(reader&)>;
    // Each road moves the reader out of `from`, destroys `from`, and only then calls `then`. A
    // moved-from reader that still closed the descriptor would thus break the reading that
    // follows.
    struct road {
        const char* name;
        std::function<void(std::optional<reader>& from, const go_on& then)> apply;
    };
    const std::string other = scratch.path("other");
    test::append_bytes(other, "x\n");
    const std::vector<road> roads = {
        {"construction",
         [](std::optional<reader>& from, const go_on& then) {
             reader to(std::move(*from));
             from.reset();
             then(to);
         }},
        {"optional emplace",
         [](std::optional<reader>& from, const go_on& then) {
             std::optional<reader> to;
             to.emplace(std::move(*from));
             from.reset();
             then(*to);
         }},
        {"vector growth",
         [](std::optional<reader>& from, const go_on& then) {
             std::vector<reader> to;
             to.push_back(std::move(*from));
             from.reset();
             // Forces new storage, so the reader is transferred a second time and its old element
             // destroyed.
             to.reserve(to.capacity() + 1);
             then(to.front());
         }},
        {"assignment",
         [&other](std::optional<reader>& from, const go_on& then) {
             reader to(other);
             // The number is noted before the assignment, because afterwards `to` answers with the
             // descriptor it took over.
             const int replaced = plinth::Plinth_unix::File_descr::to_int(to.descr());
             to = std::move(*from);
             // The -1 shows that the number is no longer open. The check comes right after the
             // assignment, before another open could reuse that number.
             EXPECT_EQ(::fcntl(replaced, F_GETFD), -1);
             from.reset();
             then(to);
         }},
    };
    for (const road& r : roads) {
        SCOPED_TRACE(r.name);
        std::remove(file.c_str());
        append("a\nb\nc\n");
        std::optional<reader> from(std::in_place, file);
        ASSERT_EQ(from->input_line(), "a");
        r.apply(from, [&](reader& to) {
            // The position counts what has been handed out, not what has been buffered: "a\n" is
            // two bytes.
            EXPECT_EQ(to.pos(), 2);
            // Past the buffered lines the descriptor itself is read.
            append("d\n");
            std::vector<std::string> lines;
            EXPECT_EQ(raised([&] {
                          while (std::optional<std::string> l = to.input_line()) {
                              lines.push_back(*l);
                          }
                      }),
                      "no exception");
            // "b" and "c" were in the file before the move and "d" was added after it, so all
            // three together show that neither the buffer nor the descriptor was lost.
            EXPECT_EQ(lines, (std::vector<std::string>{"b", "c", "d"}));
        });
    }
}

}  // namespace
}  // namespace plinth_extended
