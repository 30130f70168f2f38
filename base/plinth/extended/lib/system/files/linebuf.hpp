#pragma once

// Follows a text file that another process keeps appending to and hands out its complete lines
// one at a time, with their numbers when known. An unfinished last line is held back until its
// newline arrives; the file may be closed between reads, replaced (deleted and created again
// under the same name), truncated, or hold NUL bytes where a writer has extended it without
// filling it yet. Only `read` and `tail` wait, by polling.
//
// The reader keeps its own buffer over the descriptor rather than a C stream: a stream that
// has met the end of the file keeps answering end of file, and this file grows.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/extended/lib/system/files/owned.hpp"
#include "base/plinth/extended/lib/system/process/close_quietly.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Linebuf {

struct Known {
    int64_t line = 0;
    bool operator==(const Known&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
using lnum = std::variant<Known, Unknown>;

struct Null_retry {};
struct Too_many_nulls {};
struct Exception {
    std::string message;
    std::exception_ptr exn;
};
using error_type = std::variant<Null_retry, Too_many_nulls, Exception>;

struct Success {
    Linebuf::lnum lnum;
    std::string line;
};
struct Nothing_available {};
struct Error {
    error_type error;
};
struct Fatal_error {
    std::string message;
    std::exception_ptr exn;
};
using result = std::variant<Success, Nothing_available, Error, Fatal_error>;

parenlib::Sexp::t sexp_of_lnum(const lnum& n);
parenlib::Sexp::t sexp_of_error_type(const error_type& e);
parenlib::Sexp::t sexp_of_result(const result& r);

// The file was truncated below the reader's position, or replaced; prints as
// linebuf.File_truncated_or_deleted.
class File_truncated_or_deleted : public parenlib::Exception {};

enum class null_handling { Off, Retry, Retry_then_error };

// The most consecutive retries of a line holding NUL bytes.
inline constexpr int64_t max_null_retries = 20;

namespace detail {
// A buffered reader over a descriptor, with a position that can be moved anywhere; a read at
// the end of the file reads the file again the next time. The descriptor is closed when the
// reader goes (a failure ignored); a move hands it on.
class file_reader {
public:
    // Opens `path` read-only; Sys_error "PATH: text" when it cannot.
    explicit file_reader(const std::string& path);

    plinth::Plinth_unix::File_descr::t descr() const { return fd_.get(); }
    // Closes the descriptor; the reader is then unusable. `Unix_error` from close.
    void close();
    // The position of the next byte to read.
    int64_t pos() const noexcept { return buf_pos_ + static_cast<int64_t>(next_); }
    void seek(int64_t pos);
    // The length of the file now.
    int64_t length() const;
    // The bytes up to the next newline (consumed, not kept) or to the end of the file; none
    // when not a byte is there.
    std::optional<std::string> input_line();
    std::optional<char> input_char();

private:
    // Reads more after the buffered bytes; false at the end of the file.
    bool refill();
    Owned::t<plinth::Plinth_unix::File_descr::t, close_quietly> fd_;
    std::string buf_;
    // The file position of buf_[0], and the next and end indices of the buffered bytes.
    int64_t buf_pos_ = 0;
    size_t next_ = 0;
    size_t end_ = 0;
    // Where the descriptor's own offset is.
    int64_t fd_offset_ = 0;
};
}  // namespace detail

// One followed file, owned by its creator.
struct t {
    std::optional<detail::file_reader> channel;
    int64_t pos = 0;
    Linebuf::lnum lnum = Known{1};
    bool closed = false;
    int64_t inode = 0;
    std::string name;
    std::string partial;
    bool reopen_when_replaced = false;
    bool fail_on_truncation = false;
    bool close_at_eof = false;
    Linebuf::null_handling null_handling = Linebuf::null_handling::Off;
    int64_t null_retries = 0;
    bool print_null_retries = false;
};

struct create_options {
    // A positive position starts there with the line numbers unknown.
    int64_t pos = 0;
    bool close_at_eof = false;
    Linebuf::null_handling null_handling = Linebuf::null_handling::Off;
    bool print_null_retries = false;
    bool reopen_when_replaced = false;
    bool fail_on_truncation = false;
};
// Opens `name` (its failure propagates). A negative position raises Invalid_argument
// "Linebuf.create: pos must be greater than or equal to 0, was N".
t create(const std::string& name, create_options o = {});
// Releases the descriptor (EBADF ignored); the next read opens the file again.
void close(t& b);
bool is_closed(const t& b);
const std::string& name(const t& b);

// One attempt; raises only File_truncated_or_deleted.
result try_read_lnum_verbose(t& b);
// Failure "Too many null retries"; `Exn.Reraised` "error in linebuf: MSG" and
// "fatal error in linebuf: MSG" for the errors.
std::optional<std::pair<lnum, std::string>> try_read_lnum(t& b);
std::optional<std::string> try_read(t& b);
// Polls every 0.01 s until a line comes; never gives up.
std::string read(t& b);
// Consumes the rest of the current last line, waiting for its newline; nothing on an empty
// file. The next read returns the first line that starts after it.
void tail(t& b);
// Moves to the current end and makes one attempt; never waits.
void unsafe_tail(t& b);
// Starts over from the beginning of the file now under the name; `partial` is kept.
void reset(t& b);

namespace detail {
void register_exceptions();
}  // namespace detail

}  // namespace plinth_extended::Linebuf
