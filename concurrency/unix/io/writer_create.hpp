#pragma once

// Making writers: over any descriptor, and the two standard writers, which are one writer when
// standard output and standard error are the same file.

#include <cstdint>
#include <optional>

#include "base/plinth/lib/os/io/out_channel.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

struct create_options {
    std::optional<int64_t> buf_len = std::nullopt;
    syscall_t syscall = Per_cycle{};
    Writer::buffer_age_limit buffer_age_limit = At_most{2 * plinth::Span::minute};
    bool raise_when_consumer_leaves = true;
};
// Invalid_argument "Writer.create: buf_len <= 0" before anything is made.
t create(Raw_fd::t fd, const create_options& o = {});

// Made together on the first use of either, from then on the same writers.
const t& stdout_();
const t& stderr_();

namespace detail {
// What the standard writers hold, written at once, for a process ending on an uncaught error.
void write_standard_writers_now();
}  // namespace detail

}  // namespace nimbic::Writer
