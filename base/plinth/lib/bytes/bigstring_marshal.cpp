/*
 * Locates marshalled blocks inside a byte buffer and receives their headers from a socket, while
 * the templates in the header decode the values. A block is a fixed-size header followed by as
 * many data bytes as that header announces, so a header must fit before its length is read.
 * receive_header consumes only the header; its caller must then receive data_len bytes at offset
 * header_size before decoding from position 0.
 */
#include "base/plinth/lib/bytes/bigstring_marshal.hpp"

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Bigstring_marshal {

namespace {

constexpr int64_t receive_buffer_size = 4096;

[[noreturn]] void invalid(const std::string& what) {
    throw parenlib::Invalid_argument(what);
}

[[noreturn]] void fail(const std::string& what) {
    throw parenlib::Failure(what);
}

}  // namespace

namespace detail {

int64_t block_end(const Bigstring::t& b, int64_t pos, const char* loc) {
    std::string prefix = std::string("Bigstring.") + loc;
    if (pos < 0) {
        invalid(prefix + ": pos < 0");
    }
    // Comparing against the length minus the header avoids adding to a huge pos. A buffer shorter
    // than a header makes the right side negative, so even pos 0 is refused.
    if (pos > Bigstring::length(b) - header_size) {
        invalid(prefix + ": pos > len - header");
    }
    int64_t block_len =
        header_size + Marshal_block::header_data_length(b, pos, "Marshal.data_size");
    if (block_len > Bigstring::length(b) - pos) {
        invalid(prefix + ": pos + block_len > len");
    }
    return pos + block_len;
}

Bigstring::t receive_header(Bigstring::File_descr fd, const std::optional<Bigstring::t>& buf,
                            int64_t& data_len) {
    if (buf) {
        Bigstring::t b = *buf;
        if (Bigstring::length(b) < header_size) {
            fail("Bigstring.unmarshal_from_sock: buffer cannot hold header");
        }
        Bigstring::really_recv(fd, b, {.pos = 0, .len = header_size});
        data_len = Marshal_block::header_data_length(b, 0, "Marshal.data_size");
        // The header has already left the socket when this raises; the data bytes have not been
        // read.
        if (data_len > Bigstring::length(b) - header_size) {
            fail("Bigstring.unmarshal_from_sock: buffer cannot hold header + data");
        }
        return b;
    }
    Bigstring::t b = Bigstring::create(receive_buffer_size);
    Bigstring::really_recv(fd, b, {.pos = 0, .len = header_size});
    data_len = Marshal_block::header_data_length(b, 0, "Marshal.data_size");
    int64_t block_len = header_size + data_len;
    // A block of exactly 4096 bytes still fits, so the returned buffer can be longer than the
    // block it will hold.
    if (block_len <= receive_buffer_size) {
        return b;
    }
    if (block_len > max_block_length) {
        fail(parenlib::format("Bigstring.unmarshal_from_sock: block too long: %d > %d", block_len,
                              max_block_length));
    }
    Bigstring::t big = Bigstring::create(block_len);
    // The header cannot be received twice, and unmarshal reads it again at position 0, so it moves
    // to the larger buffer.
    Bigstring::blit(b, big, {.src_pos = 0, .src_len = header_size, .dst_pos = 0});
    return big;
}

}  // namespace detail

int64_t marshal_data_size(const Bigstring::t& b, int64_t pos) {
    if (pos < 0 || pos > Bigstring::length(b) - header_size) {
        invalid("Bigstring.marshal_data_size");
    }
    return Marshal_block::header_data_length(b, pos, "Marshal.data_size");
}

int64_t skip(const Bigstring::t& b, int64_t pos) {
    return detail::block_end(b, pos, "skip");
}

Or_error::t<sock_sender> marshal_to_sock_no_sigpipe() {
    return Result::Ok(sock_sender{Or_error::ok_exn(Bigstring::really_send_no_sigpipe())});
}

}  // namespace plinth::Bigstring_marshal
