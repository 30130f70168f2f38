#pragma once

// Line channels over a connection's reader and writer.

#include <cstdint>
#include <optional>
#include <string>

#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/line_channel.hpp"

namespace varadezoz_aro::Line_channel {

// Writes the line and a newline to `w` and waits until they are out; false when the reader on
// the other side has gone or the writer failed (its buffer waiting too long included).
nimbic::Deferred::t<bool> write_line(const nimbic::Writer::t& w, const std::string& line);

// Writes the line and a newline to `w` and, once they have been handed to the system, to `log`
// when there is one; determined with false when the write to `w` failed.
nimbic::Deferred::t<bool> send(const nimbic::Writer::t& w,
                               const std::optional<nimbic::Writer::t>& log,
                               const std::string& line);
// The next line of `r`: `Too_long` past `max_length` bytes, `Eof` at the end of the stream, a
// last line without a newline included.
nimbic::Deferred::t<received> receive(const nimbic::Reader::t& r, int64_t max_length);

// Each line sent goes to `w`, and once it has been handed to the system, to `log` when there is
// one. A line longer than `max_length` bytes is received as `Too_long`; a last line without a
// newline is not a line.
t of_connection(const nimbic::Reader::t& r, const nimbic::Writer::t& w,
                const std::optional<nimbic::Writer::t>& log, int64_t max_length);

}  // namespace varadezoz_aro::Line_channel
