#pragma once

// The buffered channel behind `In_channel` and `Out_channel`: a C stream (the process's one
// buffered channel type, shared with the S-expression readers) with a 4096-byte buffer, held
// by a handle whose copies share it. Every operation holds the channel's lock for its whole
// run; a closed channel fails with the system's bad-descriptor error.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/plinth/lib/os/io/file_descr.hpp"

namespace plinth::Channel {

class handle {
public:
    // Takes ownership of `f`; buffered with 4096 bytes unless it is a standard stream.
    explicit handle(std::FILE* f);

    // Runs `op(stream)` under the channel's lock; raises Sys_error when the channel is closed.
    template <typename Op>
    decltype(auto) with_stream(Op&& op) const {
        std::lock_guard lock(state_->mutex);
        std::FILE* f = open_stream();
        // Others may use a standard stream directly; its own lock keeps them apart.
        struct stream_lock {
            std::FILE* f;
            explicit stream_lock(std::FILE* s) : f(s) { ::flockfile(f); }
            ~stream_lock() { ::funlockfile(f); }
        } held(f);
        return op(f);
    }
    bool is_open() const;
    // The same for every copy of the channel, different for every other channel.
    const void* identity() const noexcept { return state_.get(); }
    // The descriptor under the channel; Sys_error when it is closed.
    Plinth_unix::File_descr::t descr() const;

private:
    friend std::FILE* take_stream(const handle& c);
    struct state {
        std::mutex mutex;
        std::FILE* stream;
    };
    std::FILE* open_stream() const;
    std::shared_ptr<state> state_;
};

// Closes the channel's descriptor; closing a closed channel does nothing. The bytes an output
// channel still buffers are written first, so a close never drops written data; those a
// failed write leaves are dropped, as the channel closes all the same. A failure, of that
// flush or of the close, raises `Unix_error` with "error closing channel" and an empty
// argument. The close is never retried and the channel stays closed whatever it answers: on
// Linux the descriptor is released even when close reports an error, so keeping or retrying
// it could reach another thread's file.
void fixed_close_channel(const handle& c);
// Closes the channel without writing what it still holds, whatever the close answers: for an
// output channel whose flush has failed, where another write could only fail again, or signal
// (a reset peer answers the second write with SIGPIPE).
void close_dropping_output(const handle& c) noexcept;

// Position and length in bytes; `seek` writes what an output channel holds first.
void seek(const handle& c, int64_t pos);
int64_t pos(const handle& c);
int64_t length(const handle& c);

// The unread bytes in the input buffer of `f`.
size_t buffered_input(std::FILE* f);
// Those bytes themselves, left in the buffer until `skip_buffered` consumes them.
std::string_view buffered_bytes(std::FILE* f);
// Consumes the first `n` bytes of `buffered_bytes(f)`, as that many `next_byte` would.
void skip_buffered(std::FILE* f, size_t n);
// The bytes written to `f` that it has not yet handed to the system.
std::string_view pending_output(std::FILE* f);
// How many more bytes `f` takes into its buffer without a system call.
size_t output_room(std::FILE* f);

// What `write_through` wrote of its range, and the error that stopped it (0 for none).
struct written {
    size_t range;
    int error;
};
// Writes the bytes `f` holds, then `range`, to its descriptor with writev, around the C
// library, whose own writes do not tell which bytes an interrupted call wrote. It goes on
// after an interruption until every held byte and at least `min_len` bytes of the range are
// out; a call that would block is tried with a single byte, which a nearly full descriptor may
// still take. Afterwards `f` holds only the held bytes that a failure left unwritten, and
// knows its descriptor's offset no more (a position asks the descriptor).
written write_through(std::FILE* f, std::string_view range, size_t min_len);
// The next byte of `f` (EOF at the end), reading again after an interruption.
int next_byte(std::FILE* f);
// Writes all of `bytes` to `f`: into its buffer when they fit, else through to the
// descriptor with what it holds. A failure raises; the held bytes it could not write stay.
void write_bytes(std::FILE* f, std::string_view bytes);
// Writes what `f` holds; a failure raises and leaves the rest held for the next try.
void flush_stream(std::FILE* f);

// Sys_error with the system's text of `err`, or Sys_blocked_io when `err` says the call would
// block.
[[noreturn]] void raise_io_error(int err);

// A stream over `fd` opened with the stdio `mode` ("r", "w"); Sys_error when the system refuses.
std::FILE* stream_of_descr(Plinth_unix::File_descr::t fd, const char* mode);
// `stream_of_descr` of a descriptor just opened for the stream, closed when that fails.
std::FILE* adopt_descr(Plinth_unix::File_descr::t fd, const char* mode);

}  // namespace plinth::Channel
