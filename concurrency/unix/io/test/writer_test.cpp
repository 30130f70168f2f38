/*
 * Checks the writer's buffer, queue and output formats inside one process. The fixture gives each
 * test a writer on a pipe; writes only fill the buffer and the queue until drain() runs the
 * scheduler, so a test can inspect w's fields first and then compare the bytes that reached the
 * pipe. Tests set or stop the writer's state by hand where they need a closed or stopped one. The
 * last test needs no writer and covers how the age limit converts to and from text and bytes.
 */
#include "concurrency/unix/io/writer.hpp"

#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/writer_bin.hpp"
#include "concurrency/unix/scheduler/test/writer_test_util.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
using Writer::Destroy_or_keep::t::Destroy;
using Writer::Destroy_or_keep::t::Keep;

// What an operation raised, as the scheduler tests show it.
template <typename F>
std::string failure_of(F&& f) {
    // An operation that does not throw yields "no failure", which matches none of the expected
    // texts, so a missing exception fails the comparison.
    try {
        f();
    } catch (...) {
        return test::describe_exn(std::current_exception());
    }
    return "no failure";
}

bool starts_with(const std::string& s, const std::string& prefix) {
    // With a start of 0, rfind can match only at the very beginning, so the rest of the string is
    // not searched.
    return s.rfind(prefix, 0) == 0;
}

// A writer on a pipe, run by a fresh kernel scheduler of its own: small amounts are written in
// place, so no descriptor wait and no helper thread is needed.
struct Writer_on_pipe : testing::Test {
    std::pair<Unix::File_descr::t, Unix::File_descr::t> ends = Unix::pipe();
    // Kept apart from `w` so that tests can create further writers on the same descriptor.
    Raw_fd::t fd;
    Writer::t w;

    Writer_on_pipe() {
        // The scheduler is reset before the writer is created, so the writer never holds jobs of
        // an earlier test's scheduler.
        Scheduler::reset_in_forked_process();
        fd = Raw_fd::create(Raw_fd::Kind::Fifo{}, ends.second, plinth::Info::of_string("pipe"));
        w = Writer::create(fd, {.buffer_age_limit = Writer::Unlimited{}});
    }
    ~Writer_on_pipe() override {
        // Closed directly, since the tests here change close_state by hand and never close the
        // writer itself.
        Unix::close(ends.first);
        Unix::close(ends.second);
    }
    // Writes leave the writer only through scheduler jobs, so call this before looking at the
    // pipe.
    static void drain() { Scheduler::run_cycles_until_no_jobs_remain(); }
    // Everything the pipe holds now.
    std::string pipe_contents() {
        return test::pipe_contents(Unix::File_descr::to_int(ends.first));
    }
    // Lists only the pieces already handed to the queue. Bytes still gathering in the buffer are
    // missing here: after writes of 1,000 and 2,000 bytes the list is empty while `back` is 3,000.
    std::vector<std::pair<int64_t, Writer::Destroy_or_keep::t>> queue() const {
        std::vector<std::pair<int64_t, Writer::Destroy_or_keep::t>> out;
        for (const auto& [v, kind] : w->scheduled) {
            out.emplace_back(v.len, kind);
        }
        return out;
    }
};

TEST_F(Writer_on_pipe, WritesReachTheDescriptorAndTheWriterRestsAfterwards) {
    Writer::write(w, "hello ");
    Writer::write(w, "world");
    // The first write starts the background writer, but nothing goes out before the scheduler
    // runs, so all 6 + 5 bytes are still to be written.
    EXPECT_EQ(w->background_writer_state, Writer::Background_writer_state::t::Running);
    EXPECT_EQ(Writer::bytes_to_write(w), 11);
    drain();
    EXPECT_EQ(pipe_contents(), "hello world");
    EXPECT_EQ(Writer::bytes_written(w), 11);
    // With everything written, both positions return to 0 and the same buffer is filled from its
    // start again.
    EXPECT_EQ(w->back, 0);
    EXPECT_EQ(w->scheduled_back, 0);
    EXPECT_EQ(w->background_writer_state, Writer::Background_writer_state::t::Not_running);
    // A writer at rest has to be started again by the next write; otherwise this byte would stay
    // in the buffer.
    Writer::write(w, "!");
    EXPECT_EQ(w->background_writer_state, Writer::Background_writer_state::t::Running);
    drain();
    EXPECT_EQ(pipe_contents(), "!");
    Writer::invariant(w);
    // The statistics are not tied to one writer, so earlier pipe writes may be included: 11 + 1 =
    // 12 is a lower bound.
    EXPECT_EQ(Io_stats::get(Writer::io_stats(), Raw_fd::Kind::Fifo{}) >= 12, true);
}

// How a write that does not fit is placed: in the buffer, in a fresh buffer, or in a
// bigstring of its own.
struct Placement_case {
    const char* name;
    int64_t before;  // unqueued bytes already in the buffer
    // Length of the second write, the one whose placement is tested.
    int64_t size;
    std::vector<std::pair<int64_t, Writer::Destroy_or_keep::t>> queue;
    // Expected fill of the current buffer after both writes.
    int64_t back;
    // Whether the second write made the writer move to another buffer.
    bool new_buffer;
};

// The default buffer holds 133,120 bytes. A write first fills the free space, and the rest decides
// what follows. After 100,000 bytes, a write of 200,000 fills the last 33,120 and leaves 166,880,
// which is more than half a buffer and gets its own bigstring. A rest of up to 66,560 goes into a
// fresh buffer. The old buffer is queued as Destroy when the writer leaves it, and as Keep while
// it stays the current one.
const Placement_case placement_cases[] = {
    {"it fits", 1'000, 2'000, {}, 3'000, false},
    {"the rest exactly fills the free space", 100, 133'020, {}, 133'120, false},
    {"a large rest gets its own bigstring",
     100'000,
     200'000,
     {{133'120, Keep}, {166'880, Destroy}},
     133'120,
     false},
    {"a full buffer and a small write start a fresh buffer",
     133'120,
     1'000,
     {{133'120, Destroy}},
     1'000,
     true},
    {"a rest of half a buffer starts a fresh buffer",
     133'120,
     66'560,
     {{133'120, Destroy}},
     66'560,
     true},
    {"a rest of more than half a buffer gets its own bigstring",
     133'120,
     66'561,
     {{133'120, Keep}, {66'561, Destroy}},
     133'120,
     false},
};

TEST_F(Writer_on_pipe, WritesThatDoNotFitArePlacedByTheirSize) {
    for (const Placement_case& c : placement_cases) {
        // A new writer per case starts with an empty buffer. The scheduler never runs in this
        // test, so the queues stay as the writes left them.
        Writer::t x = Writer::create(fd, {.buffer_age_limit = Writer::Unlimited{}});
        Writer::write(x, std::string(static_cast<size_t>(c.before), 'a'));
        plinth::Bigstring::t first = x->buf;
        Writer::write(x, std::string(static_cast<size_t>(c.size), 'b'));
        // queue() reads the fixture's writer, so the case's writer takes its place.
        w = x;
        EXPECT_EQ(queue(), c.queue) << c.name;
        EXPECT_EQ(x->back, c.back) << c.name;
        EXPECT_EQ(!x->buf.same_buffer(first), c.new_buffer) << c.name;
        EXPECT_EQ(x->bytes_received, c.before + c.size) << c.name;
        Writer::invariant(x);
    }
}

TEST_F(Writer_on_pipe, AWrittenBufferOfTheDefaultLengthIsReused) {
    // Room for everything, so that each write completes at once.
    ASSERT_GE(::fcntl(Unix::File_descr::to_int(ends.second), F_SETPIPE_SZ, 1 << 20), 1 << 19);
    // Exactly fills one buffer, so that any further byte needs another one.
    const std::string full(static_cast<size_t>(Writer::default_buf_len), 'a');
    plinth::Bigstring::t first = w->buf;
    Writer::write(w, full);
    Writer::write(w, "b");
    // The "b" went into a fresh buffer, and the first one was left to the queue.
    ASSERT_FALSE(w->buf.same_buffer(first));
    drain();
    EXPECT_EQ(pipe_contents(), full + "b");
    // The current buffer is empty again after the drain, so this fills it and the "c" asks for
    // another. That one must be the first buffer, kept after it was written, and not a new
    // allocation.
    Writer::write(w, full);
    Writer::write(w, "c");
    EXPECT_TRUE(w->buf.same_buffer(first));
}

TEST_F(Writer_on_pipe, GiveBufCountsTheBytesAndKeepsQueueOrder) {
    Writer::write(w, "abc");
    // Hands out 5 bytes of the current buffer for the caller to fill, right behind "abc". They
    // count as received at once: 3 + 5 = 8.
    auto [buf, pos] = Writer::detail::give_buf(w, 5);
    EXPECT_TRUE(buf.same_buffer(w->buf));
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(w->bytes_received, 8);
    // The caller needs one unbroken run, so the request is not split over the free space as a
    // plain write would be. Being longer than the buffer, it gets a bigstring of its own, and the
    // 8 earlier bytes are queued ahead of it.
    auto [own, own_pos] = Writer::detail::give_buf(w, 140'000);
    EXPECT_EQ(own.length(), 140'000);
    EXPECT_EQ(own_pos, 0);
    EXPECT_EQ(queue(), (std::vector<std::pair<int64_t, Writer::Destroy_or_keep::t>>{
                           {8, Keep}, {140'000, Destroy}}));
    EXPECT_EQ(w->bytes_received, 140'008);
}

// Builds the string byte by byte, because one made from a plain literal would end at its first
// zero byte.
std::string bytes(std::initializer_list<int> xs) {
    std::string s;
    for (int x : xs) {
        s.push_back(static_cast<char>(x));
    }
    return s;
}

struct Format_case {
    const char* name;
    std::function<void(const Writer::t&)> write;
    std::string expected;
};

const Format_case format_cases[] = {
    {"an unquoted atom is followed by a blank",
     [](const Writer::t& w) { Writer::write_sexp(w, parenlib::Sexp::atom("foo")); }, "foo "},
    {"a list stands alone",
     [](const Writer::t& w) {
         // The closing parenthesis already ends the value, so no blank follows it, unlike after a
         // bare atom.
         Writer::write_sexp(
             w, parenlib::Sexp::list({parenlib::Sexp::atom("a"), parenlib::Sexp::atom("b")}));
     },
     "(a b)"},
    {"the empty atom is quoted and stands alone",
     [](const Writer::t& w) { Writer::write_sexp(w, parenlib::Sexp::atom("")); }, "\"\""},
    {"two atoms stay apart",
     [](const Writer::t& w) {
         Writer::write_sexp(w, parenlib::Sexp::atom("x"));
         Writer::write_sexp(w, parenlib::Sexp::atom("y"), true);
     },
     "x y "},
    {"a framed binary value: its 8-byte length, then the value",
     [](const Writer::t& w) {
         // The value takes 1 byte for its length and 4 for the letters, so the frame's length says
         // 5 and 8 + 5 = 13 bytes are written.
         Writer::write_wirepack(w, wirepack::Type_class::bin_writer_string, std::string("abcd"));
     },
     bytes({5, 0, 0, 0, 0, 0, 0, 0, 4, 'a', 'b', 'c', 'd'})},
    {"a length-prefixed string", [](const Writer::t& w) { Writer::send(w, "abc"); }, "3\nabc"},
    {"bytes modulo 256",
     [](const Writer::t& w) {
         // Only the low 8 bits are written: -1 gives 0xFF, 256 gives 0, and 321 = 256 + 65 gives
         // 0x41.
         Writer::write_byte(w, -1);
         Writer::write_byte(w, 256);
         Writer::write_byte(w, 321);
     },
     bytes({0xFF, 0x00, 0x41})},
    {"characters and newlines",
     [](const Writer::t& w) {
         Writer::write_char(w, 'z');
         Writer::newline(w);
     },
     "z\n"},
    {"a slice of a string",
     [](const Writer::t& w) { Writer::write(w, "0123456789", {.pos = 2, .len = 3}); }, "234"},
    {"formatted text", [](const Writer::t& w) { Writer::writef(w, "%d-%s", 42, "x"); }, "42-x"},
    {"substrings and bigsubstrings",
     [](const Writer::t& w) {
         // The three slices give "ello", "wo" and "?", covering a start without a length, a length
         // without a start, and a plain bigstring.
         Writer::write_substring(
             w, plinth::Substring::create(std::make_shared<std::string>("hello"), {.pos = 1}));
         Writer::write_bigsubstring(
             w, plinth::Bigsubstring::create(plinth::Bigstring::of_string("world"), {.len = 2}));
         Writer::write_bigstring(w, plinth::Bigstring::of_string("!?"), {.pos = 1});
     },
     "ellowo?"},
    {"vectors queue after the bytes already buffered, in order",
     [](const Writer::t& w) {
         // Static, so they outlive this function: the bytes go out only at the drain that follows
         // it.
         static const plinth::Bigstring::t one = plinth::Bigstring::of_string("1");
         static const plinth::Bigstring::t two = plinth::Bigstring::of_string("22");
         Writer::write(w, "0");
         std::deque<Writer::iovec> q{{one, 0, 1}, {two, 0, 2}};
         // Takes the pieces out of `q`, leaving it empty. The output is "0", then "1" and "22",
         // then the second character of `two`, then "3".
         Writer::schedule_iovecs(w, q);
         EXPECT_TRUE(q.empty());
         Writer::schedule_bigstring(w, two, {.pos = 1});
         Writer::write(w, "3");
     },
     "012223"},
    {"a formatter's chunks",
     [](const Writer::t& w) {
         Writer::formatter f = Writer::to_formatter(w);
         // The numbers are start and length, so 1 and 2 select "bc".
         f.output("abcdef", 1, 2);
         f.flush();
     },
     "bc"},
};

TEST_F(Writer_on_pipe, FormatsAreWrittenByteForByte) {
    for (const Format_case& c : format_cases) {
        c.write(w);
        // All cases share one writer and one pipe, so each has to be written and read before the
        // next begins.
        drain();
        EXPECT_EQ(pipe_contents(), c.expected) << c.name;
    }
}

TEST_F(Writer_on_pipe, StringsOfAPipeReachTheDescriptorInOrder) {
    Pipe::Writer::t<std::string> p = Writer::pipe(w);
    for (const char* s : {"one ", "two ", "three"}) {
        Pipe::write_without_pushback(p, s);
    }
    drain();
    EXPECT_EQ(pipe_contents(), "one two three");
    Pipe::close(p);
    // Once the closed pipe has been dealt with, it must leave the set that a close of the writer
    // waits for.
    drain();
    EXPECT_TRUE(plinth::Bag::is_empty(w->producers_to_flush_at_close));
}

TEST_F(Writer_on_pipe, FlushRequestsSatisfiedByOneWriteShareTheirTime) {
    // Nothing has been written yet, so there is nothing to wait for and the flush is complete at
    // once.
    EXPECT_TRUE(Deferred::is_determined(Writer::flushed(w)));
    std::vector<Deferred::t<plinth::Time::t>> times;
    for (const char* s : {"a", "b", "c"}) {
        Writer::write(w, s);
        times.push_back(Writer::flushed_time(w));
    }
    Deferred::t<plinth::unit> all = Writer::flushed(w);
    EXPECT_FALSE(Deferred::is_determined(all));
    drain();
    EXPECT_TRUE(Deferred::is_determined(all));
    ASSERT_TRUE(Deferred::peek(times[0]).has_value());
    // All three requests were pending when the one write covered them, so they must carry the same
    // time, not three separate readings of the clock.
    EXPECT_EQ(Deferred::peek(times[1]), Deferred::peek(times[0]));
    EXPECT_EQ(Deferred::peek(times[2]), Deferred::peek(times[0]));
}

TEST_F(Writer_on_pipe, ABadSliceChangesNothing) {
    Writer::write(w, "ab");
    // The text has 3 characters, so a start of 4 lies past its end.
    EXPECT_TRUE(starts_with(failure_of([&] { Writer::write(w, "abc", {.pos = 4}); }),
                            "(Invalid_argument\"Start position after the end"));
    EXPECT_EQ(failure_of([&] {
                  Writer::schedule_bigstring(w, plinth::Bigstring::of_string("abc"), {.len = 5});
              }),
              "(Invalid_argument\"IOVec.of_bigstring: pos + len > length buf\")");
    // Both calls are refused before anything is counted or queued, so only "ab" remains.
    EXPECT_EQ(w->bytes_received, 2);
    EXPECT_EQ(Writer::bytes_to_write(w), 2);
}

TEST_F(Writer_on_pipe, AStoppedWriterOnlyCountsWhatItReceives) {
    Writer::write(w, "lost");
    Writer::detail::stop_permanently(w);
    Writer::write(w, "abc");
    Writer::write_char(w, 'x');
    Writer::write_wirepack(w, wirepack::Type_class::bin_writer_string, std::string("abcd"));
    Writer::schedule_bigstring(w, plinth::Bigstring::of_string("12"));
    // Every kind of write still counts: 4 bytes from before the stop, then 3, 1, 13 for the framed
    // string (8 + 1 + 4) and 2.
    EXPECT_EQ(w->bytes_received, 4 + 3 + 1 + 13 + 2);
    // The stop also gives up "lost", which was waiting in the buffer.
    EXPECT_EQ(Writer::bytes_to_write(w), 0);
    EXPECT_TRUE(w->scheduled.empty());
    Writer::invariant(w);
    drain();
    EXPECT_EQ(pipe_contents(), "");
}

TEST_F(Writer_on_pipe, OnlyGuardedWritesRefuseAClosedWriter) {
    w->close_state = Writer::Close_state::t::Closed_and_flushing;
    // A writer that is still flushing takes further writes.
    Writer::write(w, "a");
    w->close_state = Writer::Close_state::t::Closed;
    EXPECT_TRUE(starts_with(failure_of([&] { Writer::write(w, "b"); }),
                            "(\"attempt to use closed writer\""));
    EXPECT_TRUE(
        starts_with(failure_of([&] { Writer::newline(w); }), "(\"attempt to use closed writer\""));
    // This call does not check for a closed writer, so its byte joins the "a" in the count of 2.
    Writer::write_bigstring(w, plinth::Bigstring::of_string("c"));
    EXPECT_EQ(w->bytes_received, 2);
}

TEST_F(Writer_on_pipe, ANonPositiveBufferLengthIsRefused) {
    EXPECT_EQ(failure_of([&] { Writer::create(fd, {.buf_len = 0}); }),
              "(Invalid_argument\"Writer.create: buf_len <= 0\")");
}

TEST(Writer_buffer_age_limit, ConvertsToSexpAndBinary) {
    using Bin = Writer::Buffer_age_limit_bin_io;
    struct row {
        Writer::buffer_age_limit limit;
        const char* sexp;
        // The name's 4-byte tag, then for At_most the span's float.
        std::string bytes;
    };
    for (const row& r :
         {row{Writer::Unlimited{}, "Unlimited", std::string("\x03\xc6\x91\x59", 4)},
          row{Writer::At_most{2 * plinth::Span::minute}, "(At_most 2m)",
              std::string("\xdf\xfc\x95\xd7\x00\x00\x00\x00\x00\x00\x5e\x40", 12)}}) {
        parenlib::Sexp::t s = Writer::sexp_of_buffer_age_limit(r.limit);
        EXPECT_EQ(parenlib::Sexp::to_string(s), r.sexp);
        // Limits are compared through their text form, here and after the binary read below.
        EXPECT_EQ(Writer::sexp_of_buffer_age_limit(Writer::buffer_age_limit_of_sexp(s)), s);
        const auto size = static_cast<int64_t>(r.bytes.size());
        // 4 bytes for Unlimited, and 4 + 8 = 12 for At_most, whose tag is followed by the span.
        EXPECT_EQ(Bin::bin_size_t(r.limit), size);
        plinth::Bigstring::t b = plinth::Bigstring::create(size);
        EXPECT_EQ(Bin::bin_write_t(b, 0, r.limit), size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.length()), r.bytes);
        int64_t pos = 0;
        EXPECT_EQ(Writer::sexp_of_buffer_age_limit(Bin::bin_read_t(b, pos)), s);
        // The read must move the position past exactly what was written, so that a following value
        // could be read next.
        EXPECT_EQ(pos, size);
    }
    // This tag belongs to neither case. The read throws and leaves the position where it was.
    plinth::Bigstring::t other = plinth::Bigstring::of_string(std::string(4, '\x01'));
    int64_t pos = 0;
    EXPECT_THROW(Bin::bin_read_t(other, pos), wirepack::Common::Read_error);
    EXPECT_EQ(pos, 0);
}

}  // namespace
}  // namespace nimbic
