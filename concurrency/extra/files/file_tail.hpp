#pragma once

// Follows a file that other processes append to. Every `read_delay` the tail queries the
// file's status by name; when it has grown, the tail reads the new bytes from its position,
// one buffer at a time, and sends them through its chunker into a pipe, followed by a
// `Reached_eof` warning once it has caught up. A file found shorter, or (unless told otherwise)
// another file under the name, ends the tail with an error, the last update of the pipe. The
// file is never held open between operations. All tails share one throttle of 50 concurrent
// file operations; reads run on helper threads.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/extra/files/file_tail_chunker.hpp"
#include "concurrency/extra/files/file_tail_update.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::File_tail {

struct record {
    std::string file;
    plinth::Span::t read_delay = 0;
    bool retry_null_reads = false;
    Chunker::t chunker;
    Pipe::Writer::t<Update::t> pipe_w;
    bool ignore_inode_change = false;
    plinth::Span::t eof_latency_tolerance = 0;
    plinth::Span::t null_read_tolerance = 0;
    // Filled by the reads, on a helper thread while one runs.
    std::string read_buf;
    int64_t file_pos = 0;
    // The largest length a status query has reported.
    int64_t file_len = 0;
    plinth::Time::t most_recent_file_len_increase = 0;
    int64_t file_inode = 0;
    bool need_to_report_eof = true;
};
// Only the fields from `read_buf` on change after creation.
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    using R = record;
    return parenlib::record<R>(
        "file_tail.t", field("file", &R::file), field("read_delay", &R::read_delay),
        field("retry_null_reads", &R::retry_null_reads), field("chunker", &R::chunker),
        field("pipe_w", &R::pipe_w), field("ignore_inode_change", &R::ignore_inode_change),
        field("eof_latency_tolerance", &R::eof_latency_tolerance),
        field("null_read_tolerance", &R::null_read_tolerance),
        field("read_buf", &R::read_buf).mutable_(), field("file_pos", &R::file_pos).mutable_(),
        field("file_len", &R::file_len).mutable_(),
        field("most_recent_file_len_increase", &R::most_recent_file_len_increase).mutable_(),
        field("file_inode", &R::file_inode).mutable_(),
        field("need_to_report_eof", &R::need_to_report_eof).mutable_());
}
using Fields = parenlib::Fields<record>;
using t = std::shared_ptr<record>;

struct Beginning {};
struct End {};
// Not negative.
struct Offset {
    int64_t offset = 0;
};
using start_position = std::variant<Beginning, End, Offset>;

struct create_options {
    int64_t read_buf_len = 32768;
    plinth::Span::t read_delay = 0.5;
    // Hold back a read whose bytes contain a zero byte, reading them again every 0.2 s; after
    // 10 s they are delivered as they are.
    bool retry_null_reads = true;
    // One `Data` per line rather than per read.
    bool split_lines = true;
    // Read on in another file found under the name.
    bool ignore_inode_change = false;
    start_position start = Beginning{};
    // Period of the check that warns when known data has stayed unread longer than this.
    plinth::Span::t eof_latency_tolerance = 5.0;
    // Reads held back by zero bytes for less than this are not reported.
    plinth::Span::t null_read_tolerance = 0.0;
};
// The updates of `file` from the start position on. Closing the reader ends the tail, without
// an `Error`. Invalid_argument "File_tail.create: read_buf_len <= 0" or
// "File_tail.create: eof_latency_tolerance <= 0" before anything starts.
Pipe::Reader::t<Update::t> create(const std::string& file, const create_options& o = {});

// Fails with "invariant failed", the broken check and the tail, when the chunker or a
// position is wrong.
void invariant(const t& tail);
parenlib::Sexp::t sexp_of_t(const t& tail);

}  // namespace nimbic::File_tail
