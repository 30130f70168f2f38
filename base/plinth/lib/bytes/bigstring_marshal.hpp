#pragma once

// Values of any type with a binary form, written as blocks (`Marshal_block`) into byte buffers
// and read back, and sent or received whole over descriptors and sockets. A block does not
// record its type: reading it as another type fails with a read error or a bad-object failure.

#include <cstdint>
#include <optional>
#include <utility>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/io/marshal_block.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Bigstring_marshal {

inline constexpr int64_t header_size = Marshal_block::header_size;
// The longest block `unmarshal_from_sock` accepts into a buffer of its own.
inline constexpr int64_t max_block_length = Marshal_block::max_block_length;

namespace detail {
// The position just after the block at pos, with the position checks of `loc` ("unmarshal",
// "skip").
int64_t block_end(const Bigstring::t& b, int64_t pos, const char* loc);
// The buffer to receive a block into and its data length, the header already received.
Bigstring::t receive_header(Bigstring::File_descr fd, const std::optional<Bigstring::t>& buf,
                            int64_t& data_len);
}  // namespace detail

// A new buffer holding exactly the block of `v`.
template <typename T>
Bigstring::t marshal(const T& v);
// Writes the block of `v` into the range; returns its length.
template <typename T>
int64_t marshal_blit(const T& v, Bigstring::t& b, Bigstring::pos_len r = {});

// The data length of the header at pos; Invalid_argument "Bigstring.marshal_data_size" when no
// header fits there.
int64_t marshal_data_size(const Bigstring::t& b, int64_t pos = 0);
// The value of the block at pos and the position after it.
template <typename T>
std::pair<T, int64_t> unmarshal_next(const Bigstring::t& b, int64_t pos = 0);
template <typename T>
T unmarshal(const Bigstring::t& b, int64_t pos = 0);
// The position after the block at pos, without decoding it.
int64_t skip(const Bigstring::t& b, int64_t pos = 0);

struct send_options {
    // Marshal into this buffer from its start instead of a new one.
    std::optional<Bigstring::t> buf = std::nullopt;
};
template <typename T>
void marshal_to_fd(Bigstring::File_descr fd, const T& v, send_options o = {});

// Sends with the broken-pipe signal suppressed.
struct sock_sender {
    Bigstring::really_send_fn send;
    template <typename T>
    void operator()(Bigstring::File_descr fd, const T& v, send_options o = {}) const;
};
Or_error::t<sock_sender> marshal_to_sock_no_sigpipe();

struct receive_options {
    // Receive into this buffer, which must hold the whole block.
    std::optional<Bigstring::t> buf = std::nullopt;
};
// Receives one whole block and decodes it. Without `buf`, a header announcing a block longer
// than `max_block_length` is refused before anything is allocated for it.
template <typename T>
T unmarshal_from_sock(Bigstring::File_descr fd, receive_options o = {});

// ---- implementation ----

template <typename T>
int64_t marshal_blit(const T& v, Bigstring::t& b, Bigstring::pos_len r) {
    auto [pos, len] = Bigstring::checked_range("marshal", b, r);
    int64_t data_len = wirepack::Binable::S<T>::bin_size_t(v);
    Marshal_block::write_header(b, pos, len, data_len);
    wirepack::Binable::S<T>::bin_write_t(b, pos + header_size, v);
    return header_size + data_len;
}

template <typename T>
Bigstring::t marshal(const T& v) {
    return Marshal_block::block(v);
}

template <typename T>
std::pair<T, int64_t> unmarshal_next(const Bigstring::t& b, int64_t pos) {
    int64_t end = detail::block_end(b, pos, "unmarshal");
    Bigstring::t data =
        Bigstring::sub_shared(b, {.pos = pos + header_size, .len = end - pos - header_size});
    return {Marshal_block::decode_data<T>(data), end};
}

template <typename T>
T unmarshal(const Bigstring::t& b, int64_t pos) {
    return unmarshal_next<T>(b, pos).first;
}

namespace detail {
template <typename T, typename Send>
void send_block(Bigstring::File_descr fd, const T& v, const send_options& o, Send send) {
    if (o.buf) {
        Bigstring::t b = *o.buf;
        int64_t n = marshal_blit(v, b);
        send(fd, b, {.pos = 0, .len = n});
    } else {
        Bigstring::t b = marshal(v);
        send(fd, b, {.pos = 0, .len = Bigstring::length(b)});
    }
}
}  // namespace detail

template <typename T>
void marshal_to_fd(Bigstring::File_descr fd, const T& v, send_options o) {
    detail::send_block(fd, v, o, Bigstring::really_write);
}

template <typename T>
void sock_sender::operator()(Bigstring::File_descr fd, const T& v, send_options o) const {
    detail::send_block(fd, v, o, send);
}

template <typename T>
T unmarshal_from_sock(Bigstring::File_descr fd, receive_options o) {
    int64_t data_len = 0;
    Bigstring::t b = detail::receive_header(fd, o.buf, data_len);
    Bigstring::really_recv(fd, b, {.pos = header_size, .len = data_len});
    return unmarshal<T>(b);
}

}  // namespace plinth::Bigstring_marshal
