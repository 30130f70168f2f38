#pragma once

// The publishing side of file serving: one table per process of served files, each either
// written line by line through this module or an existing file registered read-only
// ("static"). Clients reach the table through `serve`; a client's name only selects an entry.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/extra/files/file_writer.hpp"
#include "concurrency/extra/files/tcp_file_protocol.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/tail.hpp"

namespace nimbic::Tcp_file::Server {

using plinth::unit;
namespace Message = Protocol::Open_file::Message;

struct This_is_a_static_file {};
namespace Writer_kind {
struct Writer {
    File_writer::t file_writer;
};
using t = std::variant<This_is_a_static_file, Writer>;
}  // namespace Writer_kind

namespace Line_ending {
// `Dos` is "\r\n", `Unix` is "\n".
enum class t { Dos, Unix };
}  // namespace Line_ending

namespace Status {
struct Open {};
// Determined when the close has finished.
struct Closing {
    Deferred::t<unit> closed;
};
struct Closed {};
using t = std::variant<Open, Closing, Closed>;
}  // namespace Status

struct record {
    // Canonical: the key in the table and the path written and read.
    std::string filename;
    Writer_kind::t writer;
    // Every message written after the file was opened; ends when the file is closed.
    Tail::t<Message::t> tail;
    Line_ending::t line_ending = Line_ending::t::Unix;
    // The lines on disk once the file writer has flushed what was written so far.
    int64_t num_lines_on_disk_after_flushing_writer = 0;
    Status::t status;
};
// Requests keep the served file they found, whatever the table does later.
using t = std::shared_ptr<record>;

parenlib::Sexp::t sexp_of_t(const t& file);

// Each carries the canonical file name.
class File_is_already_open_in_tcp_file
    : public parenlib::Exn_magic::exn<File_is_already_open_in_tcp_file, std::string> {
    using exn::exn;
};
class Attempt_to_write_message_to_static_tcp_file
    : public parenlib::Exn_magic::exn<Attempt_to_write_message_to_static_tcp_file, std::string> {
    using exn::exn;
};
class Attempt_to_write_message_to_closed_tcp_file
    : public parenlib::Exn_magic::exn<Attempt_to_write_message_to_closed_tcp_file, std::string> {
    using exn::exn;
};
class Attempt_to_flush_static_tcp_file
    : public parenlib::Exn_magic::exn<Attempt_to_flush_static_tcp_file, std::string> {
    using exn::exn;
};
// A file holding fewer lines than its count promised: name, lines wanted, lines read.
class Unexpected_eof_when_reading_lines
    : public parenlib::Exn_magic::exn<Unexpected_eof_when_reading_lines, std::string, int64_t,
                                      int64_t> {
    using exn::exn;
};

// Starts answering clients on every local interface (port 0: one the system picks). `auth`
// false drops the connection.
Deferred::t<Tcp::Server::t<Socket::Address::Inet::t, int64_t>>
serve(std::function<bool(const Socket::Address::Inet::t&)> auth, int64_t port);

struct open_file_options {
    // True: the file's lines are kept and counted, and writing goes on after them.
    bool append = false;
    bool dos_line_endings = false;
};
// Serves the file for writing. Raises `File_is_already_open_in_tcp_file` when the name is
// served or being opened; the name is claimed until the open ends, so of two opens of one name
// only the first succeeds.
Deferred::t<t> open_file(const std::string& name, open_file_options o = {});
// Counts the lines of an existing file (0 for a missing one) and serves it read-only.
Deferred::t<unit> serve_existing_static_file(const std::string& name);
// Removes the table's entry for the file's name, whichever file it holds.
void stop_serving(const t& file);

struct close_options {
    bool stop_serving = true;
};
// Ends the file's stream, so every request on it finishes, and closes its writer.
Deferred::t<unit> close(const t& file, close_options o = {});

// One message, one line: the line ending is added unless the text ends with it.
void write_message(const t& file, const std::string& text);
// As `write_message`; the writer takes the buffer as it is: leave it unchanged.
void schedule_message(const t& file, const plinth::Bigstring::t& buffer);
// The machine form as one message.
void write_sexp(const t& file, const parenlib::Sexp::t& s);
Deferred::t<unit> flushed(const t& file);

struct with_file_options {
    bool append = false;
};
// f's value (or exception) once the file has been closed and no longer served.
template <typename T>
Deferred::t<T> with_file(const std::string& name, std::function<Deferred::t<T>(const t&)> f,
                         with_file_options o = {}) {
    return Deferred::bind(open_file(name, {.append = o.append}), [f](const t& file) {
        return Deferred::bind(Monitor::try_with([f, file] { return f(file); }),
                              [file](const Monitor::detail::outcome<T>& r) {
                                  return Deferred::map(close(file), [r](unit) {
                                      if (r.is_error()) {
                                          std::rethrow_exception(
                                              Monitor::extract_exn(r.error_value()));
                                      }
                                      return r.ok_value();
                                  });
                              });
    });
}

plinth::Result::t<Monitor::t, This_is_a_static_file> writer_monitor(const t& file);
// ((files <table>) (serving_on Not_yet_serving | (Port <n>)))
parenlib::Sexp::t debug_snapshot();

// The line count and the stream of later messages, taken in one step; determined once the
// counted lines are on disk. Every message is in exactly one of the two.
Deferred::t<std::pair<int64_t, Nimbic_stream::t<Message::t>>> snapshot_state(const t& file);

namespace detail {
void register_exceptions();
// The table and the serving state, one per process.
struct state;
state& the_state();
// The file served under the canonical name now.
std::optional<t> find(const state& s, const std::string& filename);
void set_serving_on(int64_t port);
}  // namespace detail

}  // namespace nimbic::Tcp_file::Server
