#pragma once

// The connection's messages that are already in its reader's buffer: a whole frame there is
// decoded on the spot, with no job in between, exactly as `Reader::read_wirepack` decodes it.

#include <cstdint>
#include <optional>

#include "concurrency/extra/rpc/rpc_protocol.hpp"
#include "concurrency/unix/io/reader.hpp"

namespace nimbic::Rpc::Buffered_message {

// The next message when its whole frame is buffered, its length within `max_len`; the reader's
// buffer then moves past it, and a frame that does not decode fails as `read_wirepack` fails.
// Nothing, with the reader untouched, otherwise: the reader's own read then takes the frame.
// Requires: the reader is in use by the caller.
std::optional<Protocol::Message::t> take(const Reader::t& r, int64_t max_len);

}  // namespace nimbic::Rpc::Buffered_message
