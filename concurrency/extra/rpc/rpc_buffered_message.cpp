#include "concurrency/extra/rpc/rpc_buffered_message.hpp"

#include <algorithm>

#include "base/wirepack/lib/read_ml.hpp"
#include "concurrency/unix/io/reader_refill.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"

namespace nimbic::Rpc::Buffered_message {

namespace {
// The frame's length field.
constexpr int64_t header_len = 8;
}  // namespace

std::optional<Protocol::Message::t> take(const Reader::t& r, int64_t max_len) {
    if (r->available < header_len) {
        return std::nullopt;
    }
    int64_t at = r->pos;
    const int64_t len = wirepack::Read_ml::bin_read_int_64bit(r->buf, at);
    if (len < 0 || len > max_len || len > r->available - header_len) {
        return std::nullopt;
    }
    Reader::Internal::consume(r, header_len);
    // The body goes where the reader's own read puts it, so that a decoder running past the
    // frame's end sees the same bytes and fails the same way.
    const int64_t have = r->wirepack_buf.length();
    if (len > have) {
        r->wirepack_buf =
            plinth::Bigstring::t::allocate(std::min(max_len, std::max(len, 2 * have)));
    }
    std::copy_n(r->buf.data() + r->pos, len, r->wirepack_buf.data());
    Reader::Internal::consume(r, len);
    plinth::Bigstring::t body = r->wirepack_buf;
    Reader::Internal::shrink_wirepack_buf(r);
    int64_t pos = 0;
    Protocol::Message::t m = Protocol::Message::Bin_io::bin_reader_t.read(body, pos);
    if (pos != len) {
        Reader::Internal::wrong_length(r, pos, len);
    }
    return m;
}

}  // namespace nimbic::Rpc::Buffered_message
