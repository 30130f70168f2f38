#pragma once

// Transfers between byte buffers and descriptors or sockets. Ranges are checked first with
// the operation's location name; the system calls then read and write the buffer in place.
// A looping transfer that fails raises `IOError` with the bytes it moved; a single call
// raises `Unix_error` (code, the routine's name, ""). Only the channel transfers retry EINTR.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/files/unix_iovec.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Bigstring {

using File_descr = Plinth_unix::File_descr::t;
using iovec = Plinth_unix::IOVec::bigstring_t;

struct read_options {
    std::optional<int64_t> min_len = std::nullopt;
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// Reads at least once and until `min_len` (default 0) bytes are in; returns the count. End of
// file before that raises IOError (count, End_of_file), except that a 0-byte range gives 0.
int64_t read(File_descr fd, t& b, read_options o = {});
// Reads exactly the range.
void really_read(File_descr fd, t& b, pos_len r = {});
// Receives exactly the range (recv with MSG_WAITALL).
void really_recv(File_descr fd, t& b, pos_len r = {});
// One recvfrom: the count (0 at end of file) and the sender.
std::pair<int64_t, Plinth_unix::sockaddr> recvfrom_assume_fd_is_nonblocking(File_descr fd, t& b,
                                                                            pos_len r = {});
// One read; 0 at end of file.
int64_t read_assume_fd_is_nonblocking(File_descr fd, t& b, pos_len r = {});

void really_write(File_descr fd, const t& b, pos_len r = {});
int64_t write(File_descr fd, const t& b, pos_len r = {});
int64_t write_assume_fd_is_nonblocking(File_descr fd, const t& b, pos_len r = {});
// One writev of the first `count` (default all) vectors.
int64_t writev(File_descr fd, const std::vector<iovec>& iovecs,
               std::optional<int64_t> count = std::nullopt);
int64_t writev_assume_fd_is_nonblocking(File_descr fd, const std::vector<iovec>& iovecs,
                                        std::optional<int64_t> count = std::nullopt);

// Channel transfers hold the channel's lock throughout and fail with IOError (count, cause),
// the cause End_of_file or Unix_error (code, "input" or "output", ""); the count is the bytes
// of the range moved by this call.
using channel_options = read_options;
// What the channel holds first, then reads until `min_len` bytes are in; a range no longer
// than what is buffered makes no system call. End of file raises.
int64_t input(const In_channel::t& ic, t& b, channel_options o = {});
void really_input(const In_channel::t& ic, t& b, pos_len r = {});
// A range that fits the channel's free space stays buffered there and its length is returned.
// Otherwise what the channel holds goes first, then the range until at least `min_len`
// (default 0) of its bytes are written; the channel is left empty and the result is the bytes
// of the range written. A call that would block is tried again with one byte. On a failure the
// channel keeps the bytes it held and could not write.
int64_t output(const Out_channel::t& oc, const t& b, channel_options o = {});
void really_output(const Out_channel::t& oc, const t& b, pos_len r = {});

// The sends that suppress the broken-pipe signal (a closed peer gives EPIPE), published as
// availability values; none means the send would block.
using really_send_fn = void (*)(File_descr, const t&, pos_len);
using send_fn = std::optional<int64_t> (*)(File_descr, const t&, pos_len);
using sendto_fn = std::optional<int64_t> (*)(File_descr, const t&, pos_len,
                                             const Plinth_unix::sockaddr&);
using sendmsg_fn = std::optional<int64_t> (*)(File_descr, const std::vector<iovec>&,
                                              std::optional<int64_t>);
using unsafe_send_fn = std::optional<int64_t> (*)(File_descr, int64_t, int64_t, const t&);
using unsafe_really_send_fn = void (*)(File_descr, int64_t, int64_t, const t&);
using unsafe_sendmsg_fn = std::optional<int64_t> (*)(File_descr, const std::vector<iovec>&,
                                                     int64_t);

Or_error::t<really_send_fn> really_send_no_sigpipe();
Or_error::t<send_fn> send_nonblocking_no_sigpipe();
Or_error::t<sendto_fn> sendto_nonblocking_no_sigpipe();
Or_error::t<sendmsg_fn> sendmsg_nonblocking_no_sigpipe();
// The same sends with every argument given and nothing checked.
Or_error::t<unsafe_really_send_fn> unsafe_really_send_no_sigpipe();
Or_error::t<unsafe_send_fn> unsafe_send_nonblocking_no_sigpipe();
Or_error::t<unsafe_sendmsg_fn> unsafe_sendmsg_nonblocking_no_sigpipe();

}  // namespace plinth::Bigstring
