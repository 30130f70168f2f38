#include "concurrency/extra/rpc/rpc_buffered_message.hpp"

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
    // Decoded from exactly the frame's bytes where they lie, as the reader's own read decodes
    // them; the view keeps them whatever the reader does with its buffer.
    const plinth::Bigstring::t body = r->buf.share(r->pos, len);
    Reader::Internal::consume(r, len);
    return Reader::Internal::read_frame_value(r, Protocol::Message::Bin_io::bin_reader_t, body);
}

}  // namespace nimbic::Rpc::Buffered_message
