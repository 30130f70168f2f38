#pragma once

// Line channels over a connection's reader and writer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "game/line_channel.hpp"

namespace varadezoz_aro::Line_channel {

// Writes the line and a newline to `w` and waits until they are out: determined with none, or
// with what stopped the writer (its reader gone, its error, its buffer waiting too long) in
// words. A writer that has stopped answers at once. The writer's errors are taken here, so
// none goes on to the monitors above it, and a write leaves nothing behind on the writer.
nimbic::Deferred::t<std::optional<std::string>> write_line(const nimbic::Writer::t& w,
                                                           const std::string& line);

// A log that copies each line sent: once a write to it fails, it is closed without waiting
// for its bytes, no further line goes to it, and `failed` is told why, once.
struct log {
    nimbic::Writer::t writer;
    std::function<void(const std::string&)> failed;
};

// Writes the line and a newline to `w` and, once they have been handed to the system, to the
// log when there is one; determined with false when the write to `w` failed.
nimbic::Deferred::t<bool> send(const nimbic::Writer::t& w,
                               const std::shared_ptr<std::optional<log>>& to_log,
                               const std::string& line);
// The next line of `r`: `Too_long` past `max_length` bytes, `Eof` at the end of the stream, a
// last line without a newline included.
nimbic::Deferred::t<received> receive(const nimbic::Reader::t& r, int64_t max_length);

// Each line sent goes to `w`, and once it has been handed to the system, to the log when there
// is one. A line longer than `max_length` bytes is received as `Too_long`; a last line without
// a newline is not a line.
t of_connection(const nimbic::Reader::t& r, const nimbic::Writer::t& w,
                const std::optional<log>& to_log, int64_t max_length);

}  // namespace varadezoz_aro::Line_channel
