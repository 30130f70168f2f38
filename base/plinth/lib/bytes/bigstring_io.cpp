/*
 * Moves bytes between a buffer and descriptors, sockets or buffered channels. The checked entry
 * points resolve an optional range with `checked_range`, then any `min_len` or vector count, and
 * hand plain positions and lengths to the stubs, which trust them; the `unsafe_` functions publish
 * those stubs directly. A looping stub keeps a running count and, when a call fails, wraps the
 * cause and that count in `IOError`. One-call operations go through `single` or `nonblocking`
 * instead. Error codes travel through `errno`, so nothing may come between a failing call and the
 * helper that reads it.
 */
#include "base/plinth/lib/bytes/bigstring_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/detail/platform_sockaddr.hpp"

namespace plinth::Bigstring {

namespace {

using Plinth_unix::Unix_error;

int raw(File_descr fd) {
    return Plinth_unix::File_descr::to_int(fd);
}

[[noreturn]] void io_error(int64_t transferred, std::exception_ptr cause) {
    throw IOError(transferred, std::move(cause));
}
[[noreturn]] void io_error_eof(int64_t transferred) {
    io_error(transferred, std::make_exception_ptr(parenlib::End_of_file()));
}
[[noreturn]] void io_error_errno(int64_t transferred, const char* name) {
    io_error(transferred, std::make_exception_ptr(Unix_error(errno, name, "")));
}

// The system vector table of the first `count` vectors.
std::vector<::iovec> system_iovecs(const std::vector<iovec>& iovecs, int64_t count) {
    // The table points into the buffers' own bytes, so the buffers must keep their storage until
    // the system call returns.
    return Plinth_unix::IOVec::system_table(iovecs, count, [](const t& b) { return b.data(); });
}

int64_t checked_count(const char* loc, const std::vector<iovec>& iovecs,
                      std::optional<int64_t> count) {
    return Plinth_unix::IOVec::checked_count(loc, static_cast<int64_t>(iovecs.size()), count);
}

// A single call's count, or Unix_error (code, name, "").
int64_t single(ssize_t r, const char* name) {
    // Only -1 is a failure. A 0 passes through, which is how the one-call reads report end of
    // file.
    if (r == -1) {
        Plinth_unix::raise_errno(name);
    }
    return r;
}

// A non-blocking send's count, none on EAGAIN.
std::optional<int64_t> nonblocking(ssize_t r, const char* name) {
    // `errno` means something only after a -1, so `r` is tested first. Any other code, such as
    // EPIPE, falls through to `single` and raises.
    if (r == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return std::nullopt;
    }
    return single(r, name);
}

// `min_len` (default 0) checked against the resolved `len` of the operation `loc`.
int64_t checked_min_len(const char* loc, std::optional<int64_t> min_len, int64_t len) {
    const int64_t m = min_len.value_or(0);
    // A negative value passes this test, since `len` is at least 0, and is caught by the next one.
    // The result lies in 0 .. len, and the looping stubs rely on that: a larger minimum would keep
    // them going with no room left in the range.
    if (m > len) {
        Plinth_printf::invalid_argf("%s: min_len (%d) > len (%d)", loc, m, len);
    }
    if (m < 0) {
        Plinth_printf::invalid_argf("%s: min_len (%d) < 0", loc, m);
    }
    return m;
}

// The error of the last call on `f`, cleared so the channel stays usable.
int stream_error(std::FILE* f) {
    // The code is saved before `clearerr`, which might change it. EIO stands in when the stream
    // failed without setting `errno`, so the exception never carries code 0.
    const int err = errno != 0 ? errno : EIO;
    std::clearerr(f);
    return err;
}

// Requires 0 <= min_len <= len. With len 10, min_len 6 and 4 bytes buffered, it takes the 4, lets
// `getc_unlocked` refill the stream and stores that byte, then drains up to 5 more from the
// buffer. If the refill brought 100 bytes, 10 are returned and 94 stay in the stream. When the
// range is longer than what is buffered, at least one refill is attempted, even for min_len 0.
int64_t input_stub(const In_channel::t& ic, int64_t min_len, int64_t pos, int64_t len, t& b) {
    return ic.with_stream([&](std::FILE* f) -> int64_t {
        unsigned char* out = b.data() + pos;
        const auto take = [&](int64_t n) {
            return static_cast<int64_t>(::fread_unlocked(out, 1, static_cast<size_t>(n), f));
        };
        const auto avail = static_cast<int64_t>(Channel::buffered_input(f));
        if (len <= avail) {
            return take(len);
        }
        int64_t got = take(avail);
        // The stream refills its buffer with one read; what goes past the range stays unread.
        for (;;) {
            // Cleared so that `stream_error` sees only a code set by this read, not one left by an
            // earlier call.
            errno = 0;
            const int ch = ::getc_unlocked(f);
            if (ch == EOF) {
                if (std::feof(f) != 0) {
                    io_error_eof(got);
                }
                const int err = stream_error(f);
                // `stream_error` has already cleared the stream's error flag, and `got` is
                // unchanged, so the retry resumes at the same byte.
                if (err == EINTR) {
                    continue;
                }
                io_error(got, std::make_exception_ptr(Unix_error(err, "input", "")));
            }
            // There is room for this byte: `got` is below `len` on the first pass because `avail`
            // was, and on later passes because it is still below `min_len`.
            out[got++] = static_cast<unsigned char>(ch);
            // Asking for no more than is buffered keeps `fread_unlocked` from starting another
            // read, which could block after `min_len` was already met.
            got += static_cast<int64_t>(::fread_unlocked(
                out + got, 1, std::min(static_cast<size_t>(len - got), Channel::buffered_input(f)),
                f));
            if (got >= min_len) {
                return got;
            }
        }
    });
}

// A range that fits the channel's free space is copied there; otherwise what the channel holds
// and the range go out together (`Channel::write_through`) until `min_len` bytes of the range
// are out. The channel ends empty, or after a failure holds what it could not write.
int64_t output_stub(const Out_channel::t& oc, int64_t min_len, int64_t pos, int64_t len,
                    const t& b) {
    return oc.with_stream([&](std::FILE* f) -> int64_t {
        const std::string_view range(reinterpret_cast<const char*>(b.data()) + pos,
                                     static_cast<size_t>(len));
        if (range.size() <= Channel::output_room(f)) {
            Channel::write_bytes(f, range);
            return len;
        }
        // `w.range` counts bytes of the range alone, not those the channel held before. It is
        // reported on failure too, so the caller knows where to resume.
        const Channel::written w = Channel::write_through(f, range, static_cast<size_t>(min_len));
        if (w.error != 0) {
            io_error(static_cast<int64_t>(w.range),
                     std::make_exception_ptr(Unix_error(w.error, "output", "")));
        }
        return static_cast<int64_t>(w.range);
    });
}

// Reads at least once, then until `min_len` bytes are in.
int64_t read_stub(int64_t min_len, File_descr fd, int64_t pos, int64_t len, t& b) {
    // With len 10 and min_len 6, a first read of 4 bytes leads to a second asking for 6. With
    // min_len 0, one read ends the loop whatever it returns. An interrupted read is not retried:
    // it raises with the bytes so far.
    int64_t got = 0;
    do {
        ssize_t r = ::read(raw(fd), b.data() + pos + got, static_cast<size_t>(len - got));
        if (r == -1) {
            io_error_errno(got, "read");
        }
        if (r == 0) {
            // A read of 0 bytes returns 0 without meaning end of file. On later passes some room
            // always remains, so a 0 there is a real end.
            if (len == 0) {
                return 0;
            }
            io_error_eof(got);
        }
        got += r;
    } while (got < min_len);
    return got;
}

// Calls `call(offset, remaining)` until the range is done; `name` labels the failures.
template <typename Call>
void write_all(int64_t len, const char* name, Call&& call) {
    // For 10 bytes, if call(0, 10) moves 4, call(4, 6) follows. An empty range still makes one
    // call. On a non-blocking descriptor a full buffer ends the loop with `IOError` holding EAGAIN
    // and `done`.
    int64_t done = 0;
    do {
        ssize_t r = call(done, len - done);
        if (r == -1) {
            io_error_errno(done, name);
        }
        done += r;
    } while (done < len);
}

void really_send_stub(File_descr fd, int64_t pos, int64_t len, const t& b) {
    write_all(len, "really_send_no_sigpipe", [&](int64_t off, int64_t rest) {
        return ::send(raw(fd), b.data() + pos + off, static_cast<size_t>(rest), MSG_NOSIGNAL);
    });
}

// MSG_DONTWAIT applies to this call alone, so it does not block even on a blocking descriptor. The
// count may be less than `len`; sending the rest is up to the caller.
std::optional<int64_t> send_stub(File_descr fd, int64_t pos, int64_t len, const t& b) {
    return nonblocking(
        ::send(raw(fd), b.data() + pos, static_cast<size_t>(len), MSG_DONTWAIT | MSG_NOSIGNAL),
        "send_nonblocking_no_sigpipe");
}

std::optional<int64_t> sendmsg_stub(File_descr fd, const std::vector<iovec>& iovecs,
                                    int64_t count) {
    std::vector<::iovec> v = system_iovecs(iovecs, count);
    // Zeroing leaves the address and control fields empty, so the message goes to the socket's
    // connected peer.
    msghdr msg{};
    msg.msg_iov = v.data();
    msg.msg_iovlen = v.size();
    return nonblocking(::sendmsg(raw(fd), &msg, MSG_DONTWAIT | MSG_NOSIGNAL),
                       "sendmsg_nonblocking_no_sigpipe");
}

int64_t writev_stub(File_descr fd, const std::vector<iovec>& iovecs, int64_t count,
                    const char* name) {
    std::vector<::iovec> v = system_iovecs(iovecs, count);
    // There is no loop: a short count is returned as it is and may end in the middle of a vector.
    return single(::writev(raw(fd), v.data(), static_cast<int>(v.size())), name);
}

}  // namespace

int64_t read(File_descr fd, t& b, read_options o) {
    auto [pos, len] = checked_range("read", b, {o.pos, o.len});
    // `min_len` is checked against the resolved length: at pos 90 of a 100-byte buffer with no
    // length given, the limit is 10.
    return read_stub(checked_min_len("read", o.min_len, len), fd, pos, len, b);
}

int64_t input(const In_channel::t& ic, t& b, channel_options o) {
    auto [pos, len] = checked_range("input", b, {o.pos, o.len});
    return input_stub(ic, checked_min_len("input", o.min_len, len), pos, len, b);
}

void really_input(const In_channel::t& ic, t& b, pos_len r) {
    auto [pos, len] = checked_range("really_input", b, r);
    // Passing `len` as the minimum makes the stub fill the whole range or raise, so its result is
    // always `len` and can be dropped.
    input_stub(ic, len, pos, len, b);
}

int64_t output(const Out_channel::t& oc, const t& b, channel_options o) {
    auto [pos, len] = checked_range("output", b, {o.pos, o.len});
    return output_stub(oc, checked_min_len("output", o.min_len, len), pos, len, b);
}

void really_output(const Out_channel::t& oc, const t& b, pos_len r) {
    auto [pos, len] = checked_range("really_output", b, r);
    output_stub(oc, len, pos, len, b);
}

void really_read(File_descr fd, t& b, pos_len r) {
    auto [pos, len] = checked_range("read", b, r);
    // An empty range still makes one `read` call, unlike `really_recv`, which makes none.
    read_stub(len, fd, pos, len, b);
}

void really_recv(File_descr fd, t& b, pos_len r) {
    auto [pos, len] = checked_range("really_recv", b, r);
    int64_t got = 0;
    // MSG_WAITALL can still return early, for instance after a signal, so the loop asks for what
    // is missing. `len - got` is above 0 here, so a 0 is not just the answer to an empty request.
    while (got < len) {
        ssize_t n =
            ::recv(raw(fd), b.data() + pos + got, static_cast<size_t>(len - got), MSG_WAITALL);
        if (n == -1) {
            io_error_errno(got, "really_recv");
        }
        if (n == 0) {
            io_error_eof(got);
        }
        got += n;
    }
}

std::pair<int64_t, Plinth_unix::sockaddr> recvfrom_assume_fd_is_nonblocking(File_descr fd, t& b,
                                                                            pos_len r) {
    auto [pos, len] = checked_range("recvfrom_assume_fd_is_nonblocking", b, r);
    Plinth_unix::detail::platform_addr from;
    // The length works both ways: it goes in as the capacity of the storage and comes back as the
    // size of the sender's address, so it must be set before the call.
    from.len = sizeof from.storage;
    const char* call = "bigstring_recvfrom_assume_fd_is_nonblocking";
    // `single` raises on failure before the address is decoded, so `of_platform` runs only after a
    // successful receive.
    int64_t n = single(
        ::recvfrom(raw(fd), b.data() + pos, static_cast<size_t>(len), 0, from.get(), &from.len),
        call);
    return {n, Plinth_unix::detail::of_platform(from.get(), from.len, call)};
}

int64_t read_assume_fd_is_nonblocking(File_descr fd, t& b, pos_len r) {
    auto [pos, len] = checked_range("read_assume_fd_is_nonblocking", b, r);
    // Nothing here makes the descriptor non-blocking. When no data is ready on one that is, EAGAIN
    // raises `Unix_error`; it does not give an empty result as the non-blocking sends do.
    return single(::read(raw(fd), b.data() + pos, static_cast<size_t>(len)),
                  "bigstring_read_assume_fd_is_nonblocking");
}

void really_write(File_descr fd, const t& b, pos_len r) {
    auto [pos, len] = checked_range("really_write", b, r);
    write_all(len, "really_write", [&](int64_t off, int64_t rest) {
        // Plain `write` takes no MSG_NOSIGNAL, so a closed pipe or socket raises SIGPIPE unless
        // the process ignores or blocks it.
        return ::write(raw(fd), b.data() + pos + off, static_cast<size_t>(rest));
    });
}

int64_t write(File_descr fd, const t& b, pos_len r) {
    auto [pos, len] = checked_range("write", b, r);
    return single(::write(raw(fd), b.data() + pos, static_cast<size_t>(len)), "write");
}

int64_t write_assume_fd_is_nonblocking(File_descr fd, const t& b, pos_len r) {
    auto [pos, len] = checked_range("write_assume_fd_is_nonblocking", b, r);
    return single(::write(raw(fd), b.data() + pos, static_cast<size_t>(len)),
                  "write_assume_fd_is_nonblocking");
}

int64_t writev(File_descr fd, const std::vector<iovec>& iovecs, std::optional<int64_t> count) {
    return writev_stub(fd, iovecs, checked_count("writev", iovecs, count), "writev");
}

int64_t writev_assume_fd_is_nonblocking(File_descr fd, const std::vector<iovec>& iovecs,
                                        std::optional<int64_t> count) {
    // The two labels differ: a bad count is reported as `writev_nonblocking`, a failed call under
    // the function's full name.
    return writev_stub(fd, iovecs, checked_count("writev_nonblocking", iovecs, count),
                       "writev_assume_fd_is_nonblocking");
}

Or_error::t<really_send_fn> really_send_no_sigpipe() {
    // The lambda captures nothing, which is what lets it convert to a plain function pointer.
    return Or_error::return_(static_cast<really_send_fn>([](File_descr fd, const t& b, pos_len r) {
        auto [pos, len] = checked_range("really_send_no_sigpipe", b, r);
        really_send_stub(fd, pos, len, b);
    }));
}

Or_error::t<send_fn> send_nonblocking_no_sigpipe() {
    return Or_error::return_(static_cast<send_fn>([](File_descr fd, const t& b, pos_len r) {
        auto [pos, len] = checked_range("send_nonblocking_no_sigpipe", b, r);
        return send_stub(fd, pos, len, b);
    }));
}

Or_error::t<sendto_fn> sendto_nonblocking_no_sigpipe() {
    return Or_error::return_(static_cast<sendto_fn>(
        [](File_descr fd, const t& b, pos_len r, const Plinth_unix::sockaddr& addr) {
            auto [pos, len] = checked_range("sendto_nonblocking_no_sigpipe", b, r);
            // Kept in a local because `sendto` reads the address through a pointer into it.
            auto to = Plinth_unix::detail::to_platform(addr, "sendto_nonblocking_no_sigpipe");
            return nonblocking(::sendto(raw(fd), b.data() + pos, static_cast<size_t>(len),
                                        MSG_DONTWAIT | MSG_NOSIGNAL, to.get(), to.len),
                               "sendto_nonblocking_no_sigpipe");
        }));
}

Or_error::t<sendmsg_fn> sendmsg_nonblocking_no_sigpipe() {
    return Or_error::return_(static_cast<sendmsg_fn>(
        [](File_descr fd, const std::vector<iovec>& iovecs, std::optional<int64_t> count) {
            return sendmsg_stub(fd, iovecs,
                                checked_count("sendmsg_nonblocking_no_sigpipe", iovecs, count));
        }));
}

Or_error::t<unsafe_really_send_fn> unsafe_really_send_no_sigpipe() {
    // The stub itself is the published value, so its parameter list must stay identical to the
    // function type. A negative length would turn into a huge size in the cast to `size_t`.
    return Or_error::return_(static_cast<unsafe_really_send_fn>(really_send_stub));
}

Or_error::t<unsafe_send_fn> unsafe_send_nonblocking_no_sigpipe() {
    return Or_error::return_(static_cast<unsafe_send_fn>(send_stub));
}

Or_error::t<unsafe_sendmsg_fn> unsafe_sendmsg_nonblocking_no_sigpipe() {
    return Or_error::return_(static_cast<unsafe_sendmsg_fn>(sendmsg_stub));
}

}  // namespace plinth::Bigstring
