/*
 * Exercises the input and output channels against real files, pipes and a full device. The
 * fixture's tests write a small file in a scratch directory and read it back, checking bytes,
 * positions and the errors raised. Tests on a pipe within one thread must write before they read,
 * or close the writing end, since a blocking read would otherwise wait forever. The later tests
 * put a slow thread at the other end of a pipe while signals interrupt the channel, or make writes
 * fail, and then check that no byte or descriptor was lost.
 */
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/sys_open_patch.hpp"
#include "base/plinth/lib/os/io/test/in_child.hpp"
#include "base/plinth/lib/os/io/test/signal_storm.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth {
namespace {

using test::raised;

class ChannelTest : public test::Scratch_dir {
protected:
    // Writes the contents to a fresh file and gives its path. The counter makes the names differ
    // (f1, f2 and so on), so a test can hold several files without one overwriting another.
    std::string file_with(const std::string& contents) {
        std::string p = path("f" + std::to_string(++count_));
        Out_channel::write_all(p, contents);
        return p;
    }
    static std::vector<std::string> lines_of(const std::string& p, bool fix) {
        return In_channel::with_file(p, [fix](const In_channel::t& c) {
            return In_channel::input_lines(c, {.fix_win_eol = fix});
        });
    }

private:
    int count_ = 0;
};

TEST_F(ChannelTest, LinesDropTheNewlineAndACarriageReturnBeforeIt) {
    using V = std::vector<std::string>;
    struct row {
        std::string contents;
        V fixed;
        V raw;
    };
    // A newline ends a line and does not start another, so "x\n" is one line and an empty file has
    // none. The last row ends in "y\r" with no newline, and fixing still drops that carriage
    // return.
    const row rows[] = {
        {"a\r\nb", {"a", "b"}, {"a\r", "b"}},
        {"\r\n", {""}, {"\r"}},
        {"", {}, {}},
        {"x\n", {"x"}, {"x"}},
        {"x\n\ny\r", {"x", "", "y"}, {"x", "", "y\r"}},
    };
    for (const row& r : rows) {
        const std::string p = file_with(r.contents);
        EXPECT_EQ(lines_of(p, true), r.fixed) << r.contents;
        EXPECT_EQ(lines_of(p, false), r.raw) << r.contents;
    }
    // Called without options, read_lines drops the carriage return too.
    EXPECT_EQ(In_channel::read_lines(file_with("a\r\nb\n")), (V{"a", "b"}));
}

// Lines ending at, straddling and spanning the edges of the channel's buffer, each read
// leaving the position just past its newline.
TEST_F(ChannelTest, LinesAcrossBufferEdgesKeepTheirBytesAndPositions) {
    using V = std::vector<std::string>;
    // The lengths put line ends around multiples of 4096. With 4095 letters the newline is byte
    // 4096, the last of a block; with 4096 it is the first byte of the next; 9000 letters reach
    // into a third block.
    const std::string a4095(4095, 'a');
    const std::string b4096(4096, 'b');
    const std::string c9000(9000, 'c');
    struct row {
        std::string contents;
        V fixed;
    };
    // In the third row the carriage return is byte 4096 and its newline byte 4097, so the pair is
    // split across two blocks; the fourth row's extra "z" moves both into the second block.
    const row rows[] = {
        {a4095 + "\nx\n", {a4095, "x"}},        {b4096 + "\nx", {b4096, "x"}},
        {a4095 + "\r\ny\r\n", {a4095, "y"}},    {"z" + a4095 + "\r\n\n", {"z" + a4095, ""}},
        {c9000 + "\n" + c9000, {c9000, c9000}}, {"\n" + b4096 + "\n\n", {"", b4096, ""}},
    };
    for (const row& r : rows) {
        const std::string p = file_with(r.contents);
        EXPECT_EQ(lines_of(p, true), r.fixed) << r.contents.size();
        In_channel::with_file(p, [&r](const In_channel::t& c) {
            // The expected position, worked out from the contents alone. For the third row it goes
            // to 4097 after the first line and 4100 after the second, however far ahead the
            // channel has filled its buffer.
            size_t at = 0;
            while (In_channel::input_line(c)) {
                const size_t nl = r.contents.find('\n', at);
                // A last line without a newline ends at the end of the file.
                at = nl == std::string::npos ? r.contents.size() : nl + 1;
                EXPECT_EQ(In_channel::pos(c), static_cast<int64_t>(at)) << r.contents.size();
            }
            // Reaching the full size shows that the loop did not stop early with lines still
            // unread.
            EXPECT_EQ(at, r.contents.size());
        });
    }
}

TEST_F(ChannelTest, LinesAndBytesShareOneBuffer) {
    // Byte and line reads alternate on one channel, so each must start where the other stopped.
    // After 'a' is taken the rest of the first line is "b", and no byte is skipped or seen twice.
    In_channel::with_file(file_with("ab\ncd\ne"), [](const In_channel::t& c) {
        EXPECT_EQ(In_channel::input_char(c), 'a');
        EXPECT_EQ(In_channel::input_line(c), "b");
        EXPECT_EQ(In_channel::input_char(c), 'c');
        EXPECT_EQ(In_channel::input_line(c), "d");
        EXPECT_EQ(In_channel::input_line(c), "e");
        EXPECT_EQ(In_channel::input_line(c), std::nullopt);
    });
}

TEST_F(ChannelTest, LinesWaitForTheRestFromAPipe) {
    auto [r, w] = Plinth_unix::pipe();
    const In_channel::t ic = Plinth_unix::in_channel_of_fd(r);
    // The write ends in the middle of the second line. The first read must return "one" and keep
    // "tw" for the next call.
    Plinth_unix::write(w, "one\ntw");
    EXPECT_EQ(In_channel::input_line(ic), "one");
    // The rest of the second line comes in two writes, with the carriage return and the newline in
    // different ones. Both precede the read because this thread is also the only writer.
    Plinth_unix::write(w, "o\r");
    Plinth_unix::write(w, "\nthr");
    EXPECT_EQ(In_channel::input_line(ic), "two");
    Plinth_unix::write(w, "ee");
    // "three" has no newline, so only the end of input can finish it; with the writing end still
    // open the read would block.
    Plinth_unix::close(w);
    EXPECT_EQ(In_channel::input_line(ic), "three");
    EXPECT_EQ(In_channel::input_line(ic), std::nullopt);
    In_channel::close(ic);
}

TEST_F(ChannelTest, BytesIntegersAndExactReads) {
    // The first four bytes are a big-endian 32-bit -2, which must come back with its sign; the
    // fifth is left for the byte read. The length is given so that exactly five bytes are stored.
    const std::string p = file_with(std::string("\xff\xff\xff\xfe\x01", 5));
    In_channel::with_file(p, [](const In_channel::t& c) {
        EXPECT_EQ(In_channel::input_binary_int(c), -2);
        EXPECT_EQ(In_channel::input_byte(c), 1);
        EXPECT_EQ(In_channel::input_byte(c), std::nullopt);
        EXPECT_EQ(In_channel::input_char(c), std::nullopt);
        EXPECT_EQ(In_channel::input_binary_int(c), std::nullopt);
    });
    In_channel::with_file(file_with("abc"), [](const In_channel::t& c) {
        std::string buf(5, '.');
        // Four bytes are asked for and three exist, so the result is empty, yet the three are
        // already stored from offset 1. The dots at both ends show that nothing outside them was
        // touched.
        EXPECT_EQ(In_channel::really_input(c, buf, 1, 4), std::nullopt);
        EXPECT_EQ(buf, ".abc.");
        EXPECT_EQ(In_channel::input(c, buf, 0, 5), 0);
        // Offset 3 plus length 3 is 6, past the buffer's 5 bytes, so the range is refused even
        // though the channel is at its end.
        EXPECT_EQ(raised<parenlib::Invalid_argument>([&] { In_channel::input(c, buf, 3, 3); }),
                  "input");
        EXPECT_EQ(
            raised<parenlib::Invalid_argument>([&] { In_channel::really_input(c, buf, -1, 1); }),
            "really_input");
    });
}

TEST_F(ChannelTest, InputAllReadsLargeFilesWhole) {
    std::string big(200000, 'x');
    // Every seventh byte gets a letter that changes from one to the next, so that a lost or
    // repeated stretch is likely to show, which a run of one letter would hide except by its
    // length.
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    const std::string p = file_with(big);
    EXPECT_EQ(In_channel::read_all(p), big);
    In_channel::with_file(p, [](const In_channel::t& c) {
        EXPECT_EQ(In_channel::length(c), 200000);
        // Two bytes before the end, so input_all must give the rest from the current position and
        // not the whole file.
        In_channel::seek(c, 199998);
        EXPECT_EQ(In_channel::pos(c), 199998);
        EXPECT_EQ(In_channel::input_all(c).size(), 2u);
    });
}

TEST_F(ChannelTest, InputGivesWhatIsThereWithoutWaitingForMore) {
    auto [r, w] = Plinth_unix::pipe();
    const In_channel::t ic = Plinth_unix::in_channel_of_fd(r);
    Plinth_unix::write(w, "abc");
    std::string buf(10, '\0');
    // Ten bytes are asked for and three are there. The writing end is still open, so waiting to
    // fill the request would hang the test.
    EXPECT_EQ(In_channel::input(ic, buf, 0, 10), 3);
    // An empty pipe with an open writer is not at its end. In non-blocking mode that must raise,
    // since 0 or nullopt would be taken for the end of input.
    Plinth_unix::set_nonblock(r);
    EXPECT_THROW(In_channel::input(ic, buf, 0, 10), parenlib::Sys_blocked_io);
    EXPECT_EQ(test::raised([&] { In_channel::input_byte(ic); }), "Sys_blocked_io");
    Plinth_unix::clear_nonblock(r);
    // With the writer gone the same call gives 0, the real end of input.
    Plinth_unix::close(w);
    EXPECT_EQ(In_channel::input(ic, buf, 0, 10), 0);
    In_channel::close(ic);
}

TEST_F(ChannelTest, ClosedChannelsFailButCloseAndFlushAgainDoNothing) {
    const In_channel::t ic = In_channel::create(file_with("abc"));
    In_channel::close(ic);
    // The second close must do nothing. Closing the same descriptor number again could hit a file
    // opened since.
    In_channel::close(ic);
    EXPECT_EQ(raised<parenlib::Sys_error>([&] { In_channel::input_byte(ic); }),
              "Bad file descriptor");
    EXPECT_EQ(raised<parenlib::Sys_error>([&] { Plinth_unix::fd_of_in_channel(ic); }),
              "Bad file descriptor");
    const Out_channel::t oc = Out_channel::create(path("out"));
    Out_channel::close(oc);
    Out_channel::close(oc);
    // Flushing a closed channel is allowed, while writing to it raises.
    Out_channel::flush(oc);
    EXPECT_EQ(raised<parenlib::Sys_error>([&] { Out_channel::output_string(oc, "x"); }),
              "Bad file descriptor");
}

TEST_F(ChannelTest, ScopedHelpersCloseOnFailure) {
    const std::string p = file_with("abc");
    std::optional<In_channel::t> kept;
    EXPECT_THROW(In_channel::with_file(p,
                                       [&kept](const In_channel::t& c) {
                                           // The copy outlives the callback and refers to the same
                                           // channel, so it can show afterwards that with_file
                                           // closed it while the exception passed through.
                                           kept = c;
                                           throw parenlib::Not_found();
                                       }),
                 parenlib::Not_found);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->is_open());
    EXPECT_EQ(raised<parenlib::Sys_error>([&] { In_channel::create(path("none")); }),
              path("none") + ": No such file or directory");
    // End_of_file becomes an empty result, and an ordinary value passes through.
    EXPECT_EQ(In_channel::may_eof([]() -> int { throw parenlib::End_of_file(); }), std::nullopt);
    EXPECT_EQ(In_channel::may_eof([] { return 3; }), 3);
}

TEST_F(ChannelTest, OutputModesAndPermissions) {
    const std::string p = path("lines");
    Out_channel::write_lines(p, {"a", "b"});
    EXPECT_EQ(In_channel::read_all(p), "a\nb\n");
    Out_channel::with_file(p,
                           [](const Out_channel::t& c) {
                               Out_channel::output_binary_int(c, -2);
                               // Only the low eight bits are written, so 0x141 gives 0x41.
                               Out_channel::output_byte(c, 0x141);
                               Out_channel::output(c, "xyz", 1, 2);
                               // Offset 1 plus length 1 passes the end of the one-byte string. The
                               // refused call must add nothing, which the exact contents below
                               // confirm.
                               EXPECT_EQ(raised<parenlib::Invalid_argument>(
                                             [&] { Out_channel::output(c, "x", 1, 1); }),
                                         "output");
                           },
                           {.append = true});
    // Four bytes of old lines, four of the integer, one byte and "yz" make 11. The old lines
    // remain because the file was opened to append.
    EXPECT_EQ(In_channel::read_all(p), std::string("a\nb\n\xff\xff\xff\xfe\x41yz", 11));
    // Without append the file is cut first, so none of the 11 bytes remain after "new".
    Out_channel::write_all(p, "new");
    EXPECT_EQ(In_channel::read_all(p), "new");

    // The umask belongs to the whole process and changes the permissions of new files. It is fixed
    // for the check and put back at once, so the result does not depend on the caller's setting.
    const mode_t old = ::umask(022);
    Out_channel::write_all(path("perm"), "");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path("perm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ChannelTest, EveryOpenedDescriptorIsCloseOnExec) {
    using enum Sys_open::open_mode;
    const std::string p = file_with("x");
    const auto cloexec = [](Plinth_unix::File_descr::t fd) {
        return (::fcntl(Plinth_unix::File_descr::to_int(fd), F_GETFD) & FD_CLOEXEC) != 0;
    };
    const In_channel::t ic = In_channel::create(p);
    const Out_channel::t oc = Out_channel::create(path("o"));
    const In_channel::t gen_in = Sys_open_patch::open_in_gen({Open_rdonly}, 0, p);
    // Open_excl fails if the file exists, so "g" must be a name not yet used in the scratch
    // directory. The permission matters here because Open_creat makes the file, unlike the 0 given
    // for reading above.
    const Out_channel::t gen_out =
        Sys_open_patch::open_out_gen({Open_wronly, Open_creat, Open_excl}, 0600, path("g"));
    EXPECT_TRUE(cloexec(Plinth_unix::fd_of_in_channel(ic)));
    EXPECT_TRUE(cloexec(Plinth_unix::fd_of_out_channel(oc)));
    EXPECT_TRUE(cloexec(Plinth_unix::fd_of_in_channel(gen_in)));
    EXPECT_TRUE(cloexec(Plinth_unix::fd_of_out_channel(gen_out)));
    // The common handle type lets one loop close input and output channels alike, after their
    // descriptors have been checked.
    for (const Channel::handle& c : {Channel::handle(ic), Channel::handle(oc),
                                     Channel::handle(gen_in), Channel::handle(gen_out)}) {
        Channel::fixed_close_channel(c);
    }
}

// Bytes in which one lost or doubled anywhere shows: their values repeat every 251 bytes.
std::string numbered_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // 251 divides neither 1000 nor 4096, so a whole block lost or sent twice shifts the
        // pattern: byte 1000 holds 247 and byte 4096 holds 80, not 0.
        s[i] = static_cast<char>(i % 251);
    }
    return s;
}

// "whole" when `got` is `sent`, else where they part.
std::string compared(const std::string& got, const std::string& sent) {
    if (got == sent) {
        return "whole";
    }
    // The form with both ends stops at the shorter string. If 3 bytes arrived of 4 and they match,
    // the difference is reported at 3, the length received.
    const auto [g, s] = std::mismatch(got.begin(), got.end(), sent.begin(), sent.end());
    return std::to_string(got.size()) + " of " + std::to_string(sent.size()) +
           " bytes, the first difference at " + std::to_string(g - got.begin());
}

// Runs `f` on a thread that never takes SIGALRM, so that the storm lands on the caller.
std::thread without_sigalrm(std::function<void()> f) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    // A new thread inherits the mask of the thread that makes it. Blocking the signal before this
    // line leaves no moment when the new thread could take it; the caller's own mask is opened
    // again afterwards, even if the signal was blocked on entry.
    std::thread t(std::move(f));
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    return t;
}

int64_t open_descriptors() {
    // The count includes the descriptor that the listing itself holds open. It is there in each
    // count, so comparing two counts still works.
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

// A signal every millisecond interrupts the channel's blocked reads and writes on a pipe whose
// other end is slow: every byte still arrives once and in order.
TEST(ChannelRefusals, UnderASignalStormEveryByteArrivesOnceAndInOrder) {
    // More than a Linux pipe holds by default, so the faster side has to block, and it is the
    // blocked calls that the signals interrupt.
    const std::string data = numbered_bytes(200000);
    struct row {
        const char* name;
        std::function<void(const Out_channel::t&)> write;
    };
    const row writes[] = {
        {"one output", [&](const Out_channel::t& c) { Out_channel::output_string(c, data); }},
        {"outputs of 1,000 bytes, each flushed",
         [&](const Out_channel::t& c) {
             // 200 pieces, each pushed out by its own flush, so an interrupted flush must neither
             // repeat nor skip part of its piece.
             for (size_t i = 0; i < data.size(); i += 1000) {
                 Out_channel::output_string(c, std::string_view(data).substr(i, 1000));
                 Out_channel::flush(c);
             }
         }},
    };
    for (const row& r : writes) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(test::in_child([&] {
                      const auto [in, out] = Plinth_unix::pipe();
                      std::string got;
                      std::thread reader = without_sigalrm([&got, in = in] {
                          char buf[4096];
                          // The loop ends on 0 or on an error. Since this thread blocks SIGALRM,
                          // the storm cannot end it early with an interrupted read.
                          for (ssize_t n; (n = ::read(Plinth_unix::File_descr::to_int(in), buf,
                                                      sizeof buf)) > 0;) {
                              got.append(buf, static_cast<size_t>(n));
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                      });
                      {
                          // The inner block ends the storm's life before the join, so it covers
                          // the channel's work alone.
                          const test::Signal_storm storm;
                          const Out_channel::t oc = Plinth_unix::out_channel_of_fd(out);
                          r.write(oc);
                          // Closing sends what is still buffered and gives the reader its end of
                          // input; without it the join below would never return.
                          Out_channel::close(oc);
                      }
                      // The reader appends to the received bytes without a lock, so they may be
                      // compared only after the join.
                      reader.join();
                      Plinth_unix::close(in);
                      return compared(got, data);
                  }),
                  "whole");
    }
    EXPECT_EQ(test::in_child([&] {
                  const auto [in, out] = Plinth_unix::pipe();
                  std::thread writer = without_sigalrm([&data, out = out] {
                      // The data goes out in 49 pieces, 48 of 4096 bytes and a last one of 3392.
                      // The pause after each leaves the reading channel waiting on an empty pipe,
                      // where signals can reach it.
                      for (size_t i = 0; i < data.size(); i += 4096) {
                          Plinth_unix::write(out, data,
                                             {.pos = static_cast<int64_t>(i),
                                              .len = static_cast<int64_t>(
                                                  std::min<size_t>(4096, data.size() - i))});
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      }
                      // input_all returns only at the end of input, so the writer must close its
                      // end.
                      Plinth_unix::close(out);
                  });
                  std::string got;
                  {
                      const test::Signal_storm storm;
                      const In_channel::t ic = Plinth_unix::in_channel_of_fd(in);
                      got = In_channel::input_all(ic);
                      In_channel::close(ic);
                  }
                  writer.join();
                  return compared(got, data);
              }),
              "whole");
}

// A refused write raises and drops nothing: what the channel held goes out once the cause is
// gone. A write to a pipe without a reader raises too.
TEST(ChannelRefusals, ARefusedWriteRaisesAndKeepsWhatItHeld) {
    const auto page = static_cast<int>(::sysconf(_SC_PAGESIZE));
    const auto [in, out] = Plinth_unix::pipe();
    // The pipe is cut to one page so that a single known write fills it. The call returns the size
    // actually set, and the rest of the test depends on its being exactly one page.
    ASSERT_EQ(::fcntl(Plinth_unix::File_descr::to_int(out), F_SETPIPE_SZ, page), page);
    const std::string filler(static_cast<size_t>(page), '.');
    // Written while the descriptor still blocks, which is fine because it fits exactly; from here
    // the pipe has no room for one more byte.
    Plinth_unix::write(out, filler);
    Plinth_unix::set_nonblock(out);
    const Out_channel::t oc = Plinth_unix::out_channel_of_fd(out);
    // Ten bytes fit in the channel's buffer, so nothing is raised until the flush tries to write
    // them.
    Out_channel::output_string(oc, "0123456789");
    EXPECT_EQ(raised([&] { Out_channel::flush(oc); }), "Sys_blocked_io");
    std::string buf(static_cast<size_t>(page) + 100, '\0');
    // The buffer has 100 bytes to spare, so getting exactly one page shows that the refused flush
    // put none of its ten bytes into the pipe.
    EXPECT_EQ(Plinth_unix::read(in, buf), page);
    Out_channel::flush(oc);
    // Exactly ten bytes: the second flush sent what the first had kept, once.
    EXPECT_EQ(Plinth_unix::read(in, buf), 10);
    EXPECT_EQ(buf.substr(0, 10), "0123456789");
    Out_channel::close(oc);
    Plinth_unix::close(in);

    EXPECT_EQ(test::in_child([] {
                  ::signal(SIGPIPE, SIG_IGN);
                  // SIGPIPE is ignored above so that writing without a reader returns an error the
                  // channel can raise, where the default action would end the process.
                  const auto [r, w] = Plinth_unix::pipe();
                  Plinth_unix::close(r);
                  const Out_channel::t c = Plinth_unix::out_channel_of_fd(w);
                  std::string outcome =
                      raised([&] { Out_channel::output_string(c, numbered_bytes(100000)); });
                  Channel::close_dropping_output(c);
                  return outcome;
              }),
              "(Sys_error\"Broken pipe\")");
}

// The scoped helpers close their file when its last flush fails, on a full device: each call
// raises the device's error and leaves no descriptor behind.
TEST(ChannelRefusals, AScopedHelperWhoseCloseFailsLeavesNoDescriptor) {
    const int64_t before = open_descriptors();
    // /dev/full opens normally and refuses writes for lack of space. These texts are short enough
    // to stay buffered, so the error comes only from the flush at closing. In the last call the
    // body throws as well, and the device's error must still be reported.
    const std::function<void()> calls[] = {
        [] { Out_channel::write_all("/dev/full", "hello"); },
        [] {
            Out_channel::write_lines("/dev/full", {"a", "b"});
        },
        [] {
            Out_channel::with_file("/dev/full", [](const Out_channel::t& c) {
                Out_channel::output_string(c, "x");
                throw parenlib::Not_found();
            });
        },
    };
    for (const auto& call : calls) {
        // Each call runs three times, nine in all, so a descriptor left behind by any of them
        // shows in the final count.
        for (int i = 0; i < 3; ++i) {
            const std::string outcome = raised(call);
            EXPECT_NE(outcome.find("No space left on device"), std::string::npos) << outcome;
        }
    }
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace plinth
