#pragma once

// Line channels over a connection's reader and writer.

#include <cstdint>
#include <optional>

#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/line_channel.hpp"

namespace varadezoz_aro::Line_channel {

// Each line sent goes to `w`, and once it has been handed to the system, to `log` when there is
// one. A line longer than `max_length` bytes, when there is a bound, is received as `Too_long`;
// a last line without a newline is not a line.
t of_connection(const nimbic::Reader::t& r, const nimbic::Writer::t& w,
                const std::optional<nimbic::Writer::t>& log, std::optional<int64_t> max_length);

}  // namespace varadezoz_aro::Line_channel
