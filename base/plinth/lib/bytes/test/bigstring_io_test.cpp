/*
 * Runs the bigstring transfers against real pipes, socket pairs, files and buffered channels, and
 * pins down byte counts, buffer contents and error texts. Descriptor tests take their ends from a
 * fixture that closes whatever is still open, while channel tests close their own. Failures are
 * compared as rendered text, which shows both the routine name and the number of bytes moved
 * before the error. Data is mostly written before anything reads it, so it must fit the kernel's
 * buffer, and a writer has to be closed before a call can meet end of file.
 */
#include "base/plinth/lib/bytes/bigstring_io.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using test::message_of;
namespace B = Bigstring;
namespace U = Plinth_unix;

// Two connected descriptors, closed at the end of the test.
class Bigstring_io : public ::testing::Test {
protected:
    // Closes only what is still listed, so a test that closes an end itself has to go through the
    // fixture's `close`.
    void TearDown() override {
        for (auto fd : open_) {
            U::close(fd);
        }
    }
    std::pair<U::File_descr::t, U::File_descr::t> pipe() { return keep(U::pipe()); }
    std::pair<U::File_descr::t, U::File_descr::t> socketpair() {
        return keep(U::socketpair(U::socket_domain::PF_UNIX_, U::socket_type::SOCK_STREAM_, 0));
    }
    // Closes one end early.
    void close(U::File_descr::t fd) {
        // The descriptor leaves the list first, so that `TearDown` does not close it again. By
        // then its number could belong to another open file.
        std::erase(open_, fd);
        U::close(fd);
    }
    // Writes the whole string, and would block if the peer's buffer had no room for it.
    void put(U::File_descr::t fd, const std::string& s) { B::really_write(fd, B::of_string(s)); }

private:
    std::pair<U::File_descr::t, U::File_descr::t>
    keep(std::pair<U::File_descr::t, U::File_descr::t> p) {
        // Both ends are recorded before the test sees them, so a fatal failure midway still gets
        // them closed.
        open_.push_back(p.first);
        open_.push_back(p.second);
        return p;
    }
    std::vector<U::File_descr::t> open_;
};

// The rendering of what `f` raises.
std::string raised(const std::function<void()>& f) {
    // Gives the compact s-expression of the exception, or a fixed text when nothing is raised, so
    // that a missing error shows up as an ordinary mismatch.
    try {
        f();
    } catch (const std::exception& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "no exception";
}

TEST_F(Bigstring_io, ArgumentErrorsHaveExactTexts) {
    auto [r, w] = pipe();
    B::t b = B::create(8);
    std::vector<B::iovec> one = {{b, 0, 8}};
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // The buffer has 8 bytes and an omitted length runs from the position to its end. Position 9
    // therefore gives length 8 - 9 = -1, reported as "len < 0", while a negative position is
    // reported as such before the length. Arguments are checked ahead of any transfer: the pipe is
    // empty, so a read that went through would hang, and the standard channels are left untouched.
    std::vector<row> rows = {
        {[&] { B::read(r, b, {.min_len = 9}); }, "read: min_len (9) > len (8)"},
        {[&] { B::read(r, b, {.min_len = -1}); }, "read: min_len (-1) < 0"},
        {[&] { B::really_read(r, b, {.pos = -1}); }, "read: pos < 0"},
        {[&] { B::really_recv(r, b, {.pos = 4, .len = 5}); },
         "Bigstring.really_recv: length(bstr) < pos + len"},
        {[&] { B::write(w, b, {.len = -1}); }, "write: len < 0"},
        {[&] { B::writev(w, one, -1); }, "writev: count < 0"},
        {[&] { B::writev_assume_fd_is_nonblocking(w, one, 2); },
         "writev_nonblocking: count > n_iovecs"},
        {[&] { Or_error::ok_exn(B::sendmsg_nonblocking_no_sigpipe())(w, one, 3); },
         "sendmsg_nonblocking_no_sigpipe: count > n_iovecs"},
        {[&] { Or_error::ok_exn(B::send_nonblocking_no_sigpipe())(w, b, {.pos = 9}); },
         "send_nonblocking_no_sigpipe: len < 0"},
        {[&] { B::input(In_channel::stdin_(), b, {.min_len = 9}); },
         "input: min_len (9) > len (8)"},
        {[&] { B::really_input(In_channel::stdin_(), b, {.pos = -1}); }, "really_input: pos < 0"},
        {[&] { B::output(Out_channel::stdout_(), b, {.min_len = -1}); },
         "output: min_len (-1) < 0"},
        {[&] { B::really_output(Out_channel::stdout_(), b, {.len = 9}); },
         "Bigstring.really_output: length(bstr) < pos + len"},
    };
    for (const row& x : rows) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(x.f), x.message);
    }
}

TEST_F(Bigstring_io, ReadsToMinimumAndReportsEndOfFile) {
    auto [r, w] = pipe();
    B::t b = B::of_string("........");
    // A zero length returns at once, although the pipe is empty and its writer still open.
    EXPECT_EQ(B::read(r, b, {.len = 0}), 0);
    put(w, "abc");
    // Six bytes are free from position 2, but the call returns with the 3 that are available; the
    // default minimum does not ask for a full range.
    EXPECT_EQ(B::read(r, b, {.pos = 2}), 3);
    EXPECT_EQ(B::to_string(b), "..abc...");
    put(w, "xy");
    close(w);
    // Two bytes arrive, then end of file comes before the minimum of 4. The error carries the 2,
    // and those bytes stay in the buffer, as the next check shows.
    EXPECT_EQ(raised([&] { B::read(r, b, {.min_len = 4}); }), "(bigstring.IOError 2 End_of_file)");
    EXPECT_EQ(B::to_string(b), "xyabc...");
    // At end of file a non-empty request raises with count 0, a zero length still returns 0, and
    // the non-blocking read reports the end as a plain 0.
    EXPECT_EQ(raised([&] { B::read(r, b, {.len = 4}); }), "(bigstring.IOError 0 End_of_file)");
    EXPECT_EQ(B::read(r, b, {.len = 0}), 0);
    EXPECT_EQ(B::read_assume_fd_is_nonblocking(r, b), 0);
}

TEST_F(Bigstring_io, ReallyReadStopsShortAtEndOfFile) {
    auto [r, w] = pipe();
    put(w, "abc");
    close(w);
    B::t b = B::of_string("........");
    // All 8 bytes are wanted and 3 come. The rest of the buffer keeps its dots.
    EXPECT_EQ(raised([&] { B::really_read(r, b); }), "(bigstring.IOError 3 End_of_file)");
    EXPECT_EQ(B::to_string(b), "abc.....");
}

TEST_F(Bigstring_io, FailedCallsCarryTheRoutineName) {
    auto [r, w] = pipe();
    B::t b = B::create(4);
    // Reading the write end and writing the read end fail with EBADF.
    EXPECT_EQ(raised([&] { B::read(w, b); }),
              "(bigstring.IOError 0(Unix.Unix_error\"Bad file descriptor\"read\"\"))");
    EXPECT_EQ(raised([&] { B::really_write(r, b); }),
              "(bigstring.IOError 0(Unix.Unix_error\"Bad file descriptor\"really_write\"\"))");
    EXPECT_EQ(raised([&] { B::write(r, b); }), "(Unix.Unix_error\"Bad file descriptor\"write\"\")");
    EXPECT_EQ(
        raised([&] { B::read_assume_fd_is_nonblocking(w, b); }),
        "(Unix.Unix_error\"Bad file descriptor\"bigstring_read_assume_fd_is_nonblocking\"\")");
    std::vector<B::iovec> v = {{b, 0, 4}};
    EXPECT_EQ(raised([&] { B::writev_assume_fd_is_nonblocking(r, v); }),
              "(Unix.Unix_error\"Bad file descriptor\"writev_assume_fd_is_nonblocking\"\")");
}

TEST_F(Bigstring_io, VectoredWritesTakeTheLeadingVectors) {
    auto [r, w] = pipe();
    B::t a = B::of_string("hello");
    B::t c = B::of_string("world");
    // The vectors select "ell", "wo" and "rld". A count takes that many from the front: 0 writes
    // nothing and 2 gives 3 + 2 = 5 bytes. Without a count all three go out, 8 bytes, so the
    // reader finds 5 + 8 = 13.
    std::vector<B::iovec> v = {{a, 1, 3}, {c, 0, 2}, {c, 2, 3}};
    EXPECT_EQ(B::writev(w, v, 0), 0);
    EXPECT_EQ(B::writev(w, v, 2), 5);
    EXPECT_EQ(B::writev_assume_fd_is_nonblocking(w, v), 8);
    B::t in = B::create(13);
    B::really_read(r, in);
    EXPECT_EQ(B::to_string(in), "ellwoellworld");
}

TEST_F(Bigstring_io, SocketTransfers) {
    auto [x, y] = socketpair();
    B::t b = B::of_string("0123456789");
    // Nothing has been sent yet, so this returns only because a zero length does not wait.
    B::really_recv(x, b, {.len = 0});
    // Position 2 sends "cdefg", 5 bytes, which then replace bytes 1 to 5 of `b`.
    Or_error::ok_exn(B::really_send_no_sigpipe())(y, B::of_string("abcdefg"), {.pos = 2});
    B::really_recv(x, b, {.pos = 1, .len = 5});
    EXPECT_EQ(B::to_string(b), "0cdefg6789");
    // Sends "0cd", the first 3 bytes of `b`. They come back into the same buffer at 7, where
    // exactly 3 bytes remain.
    EXPECT_EQ(Or_error::ok_exn(B::send_nonblocking_no_sigpipe())(y, b, {.len = 3}), 3);
    auto [n, from] = B::recvfrom_assume_fd_is_nonblocking(x, b, {.pos = 7});
    EXPECT_EQ(n, 3);
    EXPECT_EQ(from, U::sockaddr(U::ADDR_UNIX{""}));
    EXPECT_EQ(B::to_string(b), "0cdefg60cd");
    // From "0cdefg60cd" these vectors take "0c" and "cd". The unchecked send that follows gets
    // position 1 and length 2 ahead of the buffer, adding another "cd", so 6 bytes wait for the
    // reader.
    std::vector<B::iovec> v = {{b, 0, 2}, {b, 8, 2}};
    EXPECT_EQ(Or_error::ok_exn(B::sendmsg_nonblocking_no_sigpipe())(y, v, std::nullopt), 4);
    EXPECT_EQ(Or_error::ok_exn(B::unsafe_send_nonblocking_no_sigpipe())(y, 1, 2, b), 2);
    B::t got = B::create(6);
    B::really_read(x, got);
    EXPECT_EQ(B::to_string(got), "0ccdcd");
    Or_error::ok_exn(B::send_nonblocking_no_sigpipe())(y, B::of_string("abc"), {});
    // The 3 bytes already sent stay readable after the close; end of file comes after them.
    close(y);
    B::t rest = B::of_string("..........");
    EXPECT_EQ(raised([&] { B::really_recv(x, rest); }), "(bigstring.IOError 3 End_of_file)");
    EXPECT_EQ(B::to_string(rest), "abc.......");
}

TEST_F(Bigstring_io, NonBlockingSendReportsFullAndClosedPeers) {
    auto [x, y] = socketpair();
    auto send = Or_error::ok_exn(B::send_nonblocking_no_sigpipe());
    B::t chunk = B::create(65536);
    int64_t total = 0;
    std::optional<int64_t> sent;
    // Nobody reads the other end, so the socket fills up. A send may take only part of the chunk,
    // and an empty result means that it would block, which ends the loop.
    while ((sent = send(y, chunk, {}))) {
        total += *sent;
    }
    EXPECT_GT(total, 0);
    close(x);
    // The send fails with EPIPE and no SIGPIPE ends the test.
    EXPECT_EQ(raised([&] { send(y, chunk, {.len = 1}); }),
              "(Unix.Unix_error\"Broken pipe\"send_nonblocking_no_sigpipe\"\")");
    EXPECT_EQ(raised([&] { Or_error::ok_exn(B::really_send_no_sigpipe())(y, chunk, {.len = 1}); }),
              "(bigstring.IOError 0(Unix.Unix_error\"Broken pipe\"really_send_no_sigpipe\"\"))");
}

// The read end of a pipe as a channel, and the write end.
struct channel_pipe {
    In_channel::t in;
    U::File_descr::t w;
};
channel_pipe channel_pipe_with(const std::string& data) {
    // These descriptors are outside the fixture, so the caller closes the channel and the write
    // end. The data must fit the pipe, because nothing reads while it is being written.
    auto [r, w] = U::pipe();
    B::really_write(w, B::of_string(data));
    return {U::in_channel_of_fd(r), w};
}

TEST(Bigstring_channels, InputTakesBufferedBytesFirst) {
    auto [in, w] = channel_pipe_with("abcdefgh");
    B::t b = B::of_string("........");
    // One refill brings in the whole pipe; the rest stays buffered in the channel.
    EXPECT_EQ(B::input(in, b, {.pos = 0, .len = 2}), 2);
    // Closed early so that the last input below meets end of file instead of waiting. The 6 bytes
    // still unread remain available.
    U::close(w);
    EXPECT_EQ(B::input(in, b, {.pos = 2, .len = 3}), 3);
    EXPECT_EQ(B::input(in, b, {.pos = 5, .len = 0}), 0);
    B::really_input(in, b, {.pos = 5, .len = 3});
    EXPECT_EQ(B::to_string(b), "abcdefgh");
    // All 8 bytes have been handed out as 2 + 3 + 0 + 3, so nothing is left in the channel or the
    // pipe.
    EXPECT_EQ(raised([&] { B::input(in, b, {.len = 4}); }), "(bigstring.IOError 0 End_of_file)");
    In_channel::close(in);
}

TEST(Bigstring_channels, InputReadsUntilMinimum) {
    auto [in, w] = channel_pipe_with("ab");
    B::t b = B::create(6);
    // The second half arrives after the first read has returned.
    std::thread late([w = w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        B::really_write(w, B::of_string("cd"));
        U::close(w);
    });
    // The first 2 bytes do not meet the minimum, so the call reads again and returns at 4 without
    // waiting for all 6. The result is the same if the late bytes are already there.
    EXPECT_EQ(B::input(in, b, {.min_len = 4, .len = 6}), 4);
    late.join();
    EXPECT_EQ(B::to_string(b, {.pos = 0, .len = 4}), "abcd");
    In_channel::close(in);
}

TEST(Bigstring_channels, ReallyInputStopsShortAtEndOfFile) {
    auto [in, w] = channel_pipe_with("abc");
    U::close(w);
    B::t b = B::create(8);
    EXPECT_EQ(raised([&] { B::really_input(in, b); }), "(bigstring.IOError 3 End_of_file)");
    EXPECT_EQ(B::to_string(b, {.pos = 0, .len = 3}), "abc");
    In_channel::close(in);
}

TEST(Bigstring_channels, OutputReachesTheDescriptor) {
    auto [r, w] = U::pipe();
    Out_channel::t out = U::out_channel_of_fd(w);
    Out_channel::output_string(out, "<");
    B::t big = B::of_string(std::string(10000, 'x'));
    // "<" is still in the channel, and "bc" must follow it. Later the large block must not
    // overtake either of them.
    EXPECT_EQ(B::output(out, B::of_string("abc"), {.pos = 1}), 2);
    B::really_output(out, big);
    // Closing flushes the tail before the read. The pipe has to hold all 1 + 2 + 10000 = 10003
    // bytes, since reading starts only afterwards.
    Out_channel::close(out);
    B::t got = B::create(10003);
    B::really_read(r, got);
    EXPECT_EQ(B::to_string(got), "<bc" + std::string(10000, 'x'));
    U::close(r);
}

// Blocks SIGPIPE on this thread while it lives, so that writing to a pipe whose reader is gone
// fails with EPIPE; a SIGPIPE raised meanwhile is taken before the mask is restored.
class sigpipe_blocked {
public:
    sigpipe_blocked()
        : previous_(Signal::sigprocmask(Signal::sigprocmask_command::Block, {Signal::sigpipe})) {}
    // A copy would restore the mask a second time, perhaps while another guard still needs the
    // signal blocked.
    sigpipe_blocked(const sigpipe_blocked&) = delete;
    sigpipe_blocked& operator=(const sigpipe_blocked&) = delete;
    ~sigpipe_blocked() {
        // `sigwait` would block if no signal were pending, hence the check. Unblocking with one
        // still pending would deliver it, and its default action ends the process.
        if (std::ranges::count(Signal::sigpending(), Signal::sigpipe) > 0) {
            Signal::sigwait({Signal::sigpipe});
        }
        Signal::sigprocmask(Signal::sigprocmask_command::Set, previous_);
    }

private:
    // The thread's signal mask from before the block, put back as a whole.
    std::vector<Signal::t> previous_;
};

// Everything the pipe holds now.
std::string drain(U::File_descr::t r) {
    // Asks the kernel how many bytes are readable and reads exactly that many, so it does not
    // block even while a writer is open. An empty pipe gives an empty string.
    int n = 0;
    EXPECT_EQ(::ioctl(U::File_descr::to_int(r), FIONREAD, &n), 0);
    B::t b = B::create(n);
    B::really_read(r, b);
    return B::to_string(b);
}

TEST(Bigstring_channels, OutputWritesHeldBytesThenTheRange) {
    enum class target {
        pipe,
        file,
        // The reader is closed.
        closed_pipe,
        // A one-page non-blocking pipe with room for one byte.
        full_pipe,
    };
    // The output's range: bytes 3 .. 3 + len of `text`; `range(a, n)` is n of them from a.
    const std::string text = [] {
        // The letters repeat every 26 bytes, so lost or shifted bytes show up. The range starts at
        // 3, with 'd', so an output that ignored its position would differ too. 3 + 10000 is
        // exactly the end of the text.
        std::string s;
        for (int i = 0; i < 10003; ++i) {
            s += static_cast<char>('a' + i % 26);
        }
        return s;
    }();
    const auto range = [&](size_t a, size_t n) { return text.substr(3 + a, n); };
    const std::string ten = "0123456789";
    const std::string broken_pipe =
        "(bigstring.IOError 0(Unix.Unix_error\"Broken pipe\"output\"\"))";
    // `n` counts bytes of the range only; bytes that were held before the call are not part of it.
    const auto would_block = [](int n) {
        return "(bigstring.IOError " + std::to_string(n) +
               "(Unix.Unix_error\"Resource temporarily unavailable\"output\"\"))";
    };
    struct row {
        const char* name;
        target to;
        std::string held;  // in the channel before the output
        int64_t len;
        std::optional<int64_t> min_len;
        std::string outcome;  // the result or what is raised
        std::string reached;  // what the descriptor got from the output
        std::string left;     // what the channel holds after it
    };
    // 2 held bytes plus 4094 new ones make 4096 and stay in the channel; 10 + 10000 do not fit,
    // and then all of it reaches the descriptor. The blocking rows use 5000 bytes because a
    // non-blocking pipe write of up to PIPE_BUF bytes, 4096 on Linux, is all or nothing, while a
    // longer one may be taken in part. With one byte of room, a minimum of 1 is met and returns 1,
    // and a minimum of 5000 fails with the count 1.
    const row rows[] = {
        {"fits an empty channel", target::pipe, "", 10, {}, "10", "", range(0, 10)},
        {"fills the buffer", target::pipe, "ab", 4094, {}, "4094", "", "ab" + range(0, 4094)},
        // Used to leave 1,818 bytes of the range in the channel.
        {"does not fit", target::pipe, ten, 10000, {}, "10000", ten + range(0, 10000), ""},
        {"does not fit a file", target::file, ten, 10000, {}, "10000", ten + range(0, 10000), ""},
        // Used to count the 4,094 bytes copied into the channel.
        {"reader gone", target::closed_pipe, "ab", 10000, {}, broken_pipe, "", "ab"},
        // "a" goes alone; "b" alone would block too.
        {"would block, held bytes", target::full_pipe, "ab", 5000, {}, would_block(0), "a", "b"},
        {"would block, minimum reached", target::full_pipe, "", 5000, 1, "1", range(0, 1), ""},
        {"would block, minimum missed", target::full_pipe, "", 5000, 5000, would_block(1),
         range(0, 1), ""},
    };
    // Lives through the whole loop, because closing a channel whose reader is gone writes to the
    // pipe again.
    const sigpipe_blocked no_sigpipe;
    const B::t b = B::of_string(text);
    // The process id keeps runs that share a temporary directory from using the same file.
    const std::string path =
        ::testing::TempDir() + "bigstring_output_" + std::to_string(::getpid());
    const auto page = static_cast<int>(::sysconf(_SC_PAGESIZE));
    for (const row& x : rows) {
        SCOPED_TRACE(x.name);
        // For a pipe, its read end and the filler bytes it starts with.
        U::File_descr::t r{};
        size_t filler = 0;
        Out_channel::t out = [&] {
            if (x.to == target::file) {
                Out_channel::t c = Out_channel::create(path);
                // After a seek the stream keeps the descriptor's offset itself.
                Out_channel::seek(c, 0);
                return c;
            }
            auto [pr, pw] = U::pipe();
            r = pr;
            if (x.to == target::closed_pipe) {
                U::close(pr);
            }
            if (x.to == target::full_pipe) {
                // The pipe is shrunk while still empty. With a 4096-byte page the filler is 4095
                // bytes, leaving room for one. It is written before the descriptor turns
                // non-blocking.
                EXPECT_EQ(::fcntl(U::File_descr::to_int(pw), F_SETPIPE_SZ, page), page);
                filler = static_cast<size_t>(page) - 1;
                B::really_write(pw, B::of_string(std::string(filler, '.')));
                U::set_nonblock(pw);
            }
            return U::out_channel_of_fd(pw);
        }();
        // Short enough to stay in the channel's buffer, so the output finds these bytes waiting.
        Out_channel::output_string(out, x.held);
        int64_t n = 0;
        std::string outcome =
            raised([&] { n = B::output(out, b, {.min_len = x.min_len, .pos = 3, .len = x.len}); });
        EXPECT_EQ(outcome == "no exception" ? std::to_string(n) : outcome, x.outcome);
        // Looked at before any close, which would flush these bytes. They are copied into a string
        // while the stream is in hand.
        EXPECT_EQ(
            out.with_stream([](std::FILE* f) { return std::string(Channel::pending_output(f)); }),
            x.left);
        switch (x.to) {
        case target::pipe:
        case target::full_pipe:
            // Draining comes before the close: it makes room in the full pipe, where flushing the
            // held byte would otherwise block. The filler is cut off before comparing.
            EXPECT_EQ(drain(r).substr(filler), x.reached);
            // The held bytes still go out, once and in order.
            Out_channel::close(out);
            EXPECT_EQ(drain(r), x.left);
            U::close(r);
            break;
        case target::file:
            EXPECT_EQ(U::read_file(path), x.reached);
            // The stream keeps its own offset after the seek, so it has to account for bytes the
            // output sent to the descriptor: 10 + 10000 = 10010 here.
            EXPECT_EQ(Out_channel::pos(out),
                      static_cast<int64_t>(x.reached.size() + x.left.size()));
            Out_channel::close(out);
            EXPECT_EQ(U::read_file(path), x.reached + x.left);
            U::unlink(path);
            break;
        case target::closed_pipe:
            // The read end was closed during setup, so `r` is neither drained nor closed in this
            // case.
            try {
                Channel::fixed_close_channel(out);
            } catch (const std::exception&) {
                // The held bytes fail again; the descriptor is released all the same.
            }
            break;
        }
    }
}

}  // namespace
}  // namespace plinth
