/*
 * Keeps the process's table of served files and carries out the work on them: opening, writing,
 * flushing, closing and snapshots. A name is claimed before an open's asynchronous work starts and
 * moves into the table once the record is made. A message is then counted, given to the file
 * writer and added to the tail in one synchronous run. snapshot_state relies on that run: it pairs
 * the count with the tail's stream, so a reader takes old lines from disk and later ones from the
 * stream. A static file has a count but no writer, and its tail is closed from the start.
 */
#include "concurrency/extra/files/tcp_file_server.hpp"

#include <algorithm>
#include <set>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/io/reader_pipe.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"

namespace nimbic::Tcp_file::Server {

namespace detail {

namespace Serving_on {
struct Not_yet_serving {};
struct Port {
    int64_t port = 0;
};
using t = std::variant<Not_yet_serving, Port>;
}  // namespace Serving_on

struct state {
    // Keyed by canonical name. A file enters only when its open has succeeded, so a lookup does
    // not find a name that is merely claimed.
    plinth::String::Table::t<t> files =
        plinth::Plinth_hashtbl::create<std::string, t>(plinth::String::hashable());
    Serving_on::t serving_on = Serving_on::Not_yet_serving{};
    // Names whose open or registration is under way: they are taken already.
    std::set<std::string> claimed;
};

// Made on first use and never destroyed: served files hold scheduler records, which the exit's
// destructors must not release.
state& the_state() {
    static auto* s = new state();
    return *s;
}

}  // namespace detail

namespace {

using detail::state;
using detail::the_state;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

std::string_view line_ending_text(Line_ending::t e) {
    return e == Line_ending::t::Dos ? "\r\n" : "\n";
}

// Raises when the name is served or being opened; else takes it until `release`.
void claim(const std::string& filename) {
    // The test and the insert run without yielding to the scheduler, so two opens of one name
    // cannot both pass. Both places are checked because a name is in `claimed` during the open and
    // in `files` afterwards.
    state& s = the_state();
    if (plinth::Plinth_hashtbl::mem(s.files, filename) || s.claimed.contains(filename)) {
        throw File_is_already_open_in_tcp_file(filename);
    }
    s.claimed.insert(filename);
}
void release(const std::string& filename) {
    the_state().claimed.erase(filename);
}

// `make()`'s served file, stored under its name once made; the claim ends either way, and a
// failure of `make` (including one sent to a monitor made under it) is raised.
Deferred::t<t> store_when_made(const std::string& filename, std::function<Deferred::t<t>()> make) {
    // Raises straight to the caller when the name is taken, before `make` has run and outside the
    // monitor below, so the earlier claim is left alone.
    claim(filename);
    return Deferred::map(Monitor::try_with(std::move(make), {.rest = Monitor::rest::Raise}),
                         [filename](const Monitor::detail::outcome<t>& r) {
                             // Comes before the error check so that a failed open frees the name
                             // for another try. On success the name enters the table in this same
                             // callback, so no other job sees it as free in between.
                             release(filename);
                             if (r.is_error()) {
                                 std::rethrow_exception(Monitor::extract_exn(r.error_value()));
                             }
                             plinth::Plinth_hashtbl::set(the_state().files, filename, r.ok_value());
                             return r.ok_value();
                         });
}

// What an append needs to know about the old content. The defaults describe an empty or missing
// file: no lines, and nothing left unfinished.
struct line_count {
    int64_t lines = 0;
    // False when the last line has no line break.
    bool ends_with_line_break = true;
};

// Lines as the reader's line reading splits them: a last line without a line break counts.
Deferred::t<line_count> count_lines(const std::string& filename) {
    return Deferred::bind(Nimbic_sys::file_exists(filename), [filename](
                                                                 plinth::Plinth_sys::answer a) {
        // Not knowing is an error rather than a count of 0: a wrong count would make readers stop
        // short of lines that are on disk.
        if (a == plinth::Plinth_sys::answer::Unknown) {
            plinth::Plinth_printf::failwithf("unable to open file: %s", filename);
        }
        if (a == plinth::Plinth_sys::answer::No) {
            return Deferred::return_(line_count{});
        }
        return Reader::with_file(
            filename,
            [](const Reader::t& r) {
                // Shared pointers, because the chunk callback and the final one both run after
                // this function has returned.
                auto count = std::make_shared<int64_t>(0);
                // Starts as a line break so that an empty file counts as ended: 0 lines, not 1.
                auto last = std::make_shared<char>('\n');
                return Deferred::map(
                    Reader::read_one_chunk_at_a_time_until_eof<unit>(
                        r,
                        [count, last](const plinth::Bigstring::t& buf, int64_t pos, int64_t len) {
                            const unsigned char* p = buf.data() + pos;
                            *count += std::count(p, p + len, '\n');
                            // An empty chunk has no last byte; the one remembered from the chunk
                            // before still holds.
                            if (len > 0) {
                                *last = static_cast<char>(p[len - 1]);
                            }
                            return Deferred::return_(
                                Reader::Handle_chunk::t<unit>(Reader::Handle_chunk::Continue{}));
                        }),
                    [count, last](const Reader::Chunk_result::t<unit>&) {
                        // "a\nb" has one line break and ends in 'b', giving 2 lines and false;
                        // "a\nb\n" has two and gives 2 lines and true.
                        bool ended = *last == '\n';
                        return line_count{*count + (ended ? 0 : 1), ended};
                    });
            },
            {.exclusive = true});
    });
}

// Raises unless the file is written through this module and open.
const File_writer::t& writable(const t& file) {
    // The kind is tested before the status: a static file is also Closed, and would otherwise be
    // reported as a closed one. The returned reference points into the record, so it is good only
    // while the record lives.
    const auto* w = std::get_if<Writer_kind::Writer>(&file->writer);
    if (w == nullptr) {
        throw Attempt_to_write_message_to_static_tcp_file(file->filename);
    }
    if (!std::holds_alternative<Status::Open>(file->status)) {
        throw Attempt_to_write_message_to_closed_tcp_file(file->filename);
    }
    return w->file_writer;
}

// The line ending to add after `text`, if any; counts the line breaks written.
std::string_view account_for(const t& file, std::string_view text) {
    // With Unix endings "a\nb" gets "\n" added and counts as 2 lines, and "a\n" gets nothing and
    // counts as 1. With Dos endings "a\n" does not end with "\r\n", so that is added and the count
    // is 2. Empty text becomes one blank line. The result views a string literal, never `text`, so
    // it outlives the caller's buffer. Call it once per message, as each call moves the count.
    std::string_view ending = line_ending_text(file->line_ending);
    std::string_view added = text.ends_with(ending) ? "" : ending;
    file->num_lines_on_disk_after_flushing_writer +=
        std::ranges::count(text, '\n') + std::ranges::count(added, '\n');
    return added;
}

parenlib::Sexp::t sexp_of_writer(const Writer_kind::t& w) {
    if (const auto* fw = std::get_if<Writer_kind::Writer>(&w)) {
        return list({atom("Writer"), File_writer::sexp_of_t(fw->file_writer)});
    }
    return atom("This_is_a_static_file");
}

parenlib::Sexp::t sexp_of_status(const Status::t& s) {
    if (const auto* c = std::get_if<Status::Closing>(&s)) {
        return list(
            {atom("Closing"),
             Deferred::sexp_of_t([](unit) { return parenlib::Conv::sexp_of_unit(); }, c->closed)});
    }
    return atom(std::holds_alternative<Status::Open>(s) ? "Open" : "Closed");
}

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t value) {
    return list({atom(name), std::move(value)});
}

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& file) {
    return list(
        {field("filename", atom(file->filename)), field("writer", sexp_of_writer(file->writer)),
         field("tail", Tail::sexp_of_t(file->tail)),
         field("line_ending", atom(file->line_ending == Line_ending::t::Dos ? "Dos" : "Unix")),
         field("num_lines_on_disk_after_flushing_writer",
               parenlib::Conv::sexp_of_int(file->num_lines_on_disk_after_flushing_writer)),
         field("status", sexp_of_status(file->status))});
}

void detail::register_exceptions() {
    using parenlib::Conv::sexp_of_int;
    using parenlib::Conv::sexp_of_string;
    parenlib::Exn_magic::register1<File_is_already_open_in_tcp_file>(
        "tcp_file.Server.File_is_already_open_in_tcp_file", sexp_of_string);
    parenlib::Exn_magic::register1<Attempt_to_write_message_to_static_tcp_file>(
        "tcp_file.Server.Attempt_to_write_message_to_static_tcp_file", sexp_of_string);
    parenlib::Exn_magic::register1<Attempt_to_write_message_to_closed_tcp_file>(
        "tcp_file.Server.Attempt_to_write_message_to_closed_tcp_file", sexp_of_string);
    parenlib::Exn_magic::register1<Attempt_to_flush_static_tcp_file>(
        "tcp_file.Server.Attempt_to_flush_static_tcp_file", sexp_of_string);
    // One converter for each argument, in the order of the exception's values: name, lines wanted,
    // lines read. With 5 wanted and 3 read the last two print as (Wanted_to_read 5) and
    // (But_only_managed 3).
    parenlib::Exn_magic::register3<Unexpected_eof_when_reading_lines>(
        "tcp_file.Server.Unexpected_eof_when_reading_lines", sexp_of_string,
        [](int64_t n) { return field("Wanted_to_read", sexp_of_int(n)); },
        [](int64_t n) { return field("But_only_managed", sexp_of_int(n)); });
}

Deferred::t<t> open_file(const std::string& name, open_file_options o) {
    // The canonical form is used for the claim, the table key and the path alike, so two spellings
    // with one canonical form count as the same file.
    std::string filename = Protocol::Open_file::canonicalize(name);
    Line_ending::t ending = o.dos_line_endings ? Line_ending::t::Dos : Line_ending::t::Unix;
    return store_when_made(filename, [filename, o, ending] {
        // The count must be finished before the writer is created and anything is added to the
        // file. Without `append` the old content is not looked at and the count starts at 0.
        Deferred::t<line_count> counted =
            o.append ? count_lines(filename) : Deferred::return_(line_count{});
        return Deferred::bind(counted, [filename, o, ending](const line_count& c) {
            return Deferred::map(File_writer::create(filename, {.append = o.append}),
                                 [filename, ending, c](const File_writer::t& w) {
                                     if (!c.ends_with_line_break) {
                                         // So that the first message starts a line of its own.
                                         File_writer::write(w, line_ending_text(ending));
                                     }
                                     // The tail starts empty, so lines from before the open reach
                                     // clients from disk alone.
                                     return std::make_shared<record>(
                                         record{filename, Writer_kind::Writer{w},
                                                Tail::create<Message::t>(), ending, c.lines,
                                                Status::Open{}});
                                 });
        });
    });
}

Deferred::t<unit> serve_existing_static_file(const std::string& name) {
    std::string filename = Protocol::Open_file::canonicalize(name);
    Deferred::t<t> stored = store_when_made(filename, [filename] {
        return Deferred::map(count_lines(filename), [filename](const line_count& c) {
            // A closed tail gives requests a stream that has already ended, so they finish after
            // the lines on disk instead of waiting for messages.
            Tail::t<Message::t> ended = Tail::create<Message::t>();
            Tail::close_exn(ended);
            // Status Closed from the start makes `close` return before it asks for a writer, which
            // this record does not have. It also means `close` leaves the entry in the table;
            // `stop_serving` takes it out.
            return std::make_shared<record>(record{filename, This_is_a_static_file{}, ended,
                                                   Line_ending::t::Unix, c.lines,
                                                   Status::Closed{}});
        });
    });
    return Deferred::map(stored, [](const t&) { return unit{}; });
}

void stop_serving(const t& file) {
    // Touches the table alone: the writer, the tail and the status stay as they are, so writes and
    // running requests go on.
    plinth::Plinth_hashtbl::remove(the_state().files, file->filename);
}

Deferred::t<unit> close(const t& file, close_options o) {
    // A second call during a close gets the deferred of the first, so the tail and the writer are
    // closed once.
    if (const auto* c = std::get_if<Status::Closing>(&file->status)) {
        return c->closed;
    }
    if (std::holds_alternative<Status::Closed>(file->status)) {
        return Deferred::unit_();
    }
    Ivar::t<unit> closed = Ivar::create<unit>();
    // Set before the steps below, so that from here on `writable` refuses messages and none can
    // reach the closed tail.
    file->status = Status::Closing{Ivar::read(closed)};
    // With `stop_serving` false the entry stays, so later requests still find the file and the
    // name cannot be opened again.
    if (o.stop_serving) {
        stop_serving(file);
    }
    Tail::close_if_open(file->tail);
    // Cannot throw: a static file is Closed from the start and has returned above.
    const File_writer::t& w = std::get<Writer_kind::Writer>(file->writer).file_writer;
    Deferred::upon(File_writer::close(w), [file, closed](unit) {
        // The status changes before the ivar is filled, so whoever waits for the close finds the
        // file Closed.
        file->status = Status::Closed{};
        Ivar::fill(closed, unit{});
    });
    return Ivar::read(closed);
}

void write_message(const t& file, const std::string& text) {
    const File_writer::t& w = writable(file);
    // Counting, writing and extending the tail must stay in one run with no wait between them. A
    // snapshot taken after the count but before the tail is extended would give a client the
    // message twice, from disk and from the stream.
    std::string_view added = account_for(file, text);
    File_writer::write(w, text);
    File_writer::write(w, added);
    // The tail gets the text as passed, without the ending added for the disk.
    Tail::extend(file->tail, Message::String{text});
}

void schedule_message(const t& file, const plinth::Bigstring::t& buffer) {
    const File_writer::t& w = writable(file);
    // Views the bytes in place to count them. The buffer goes both to the writer and into the
    // tail, so a later change could show up in either.
    std::string_view added =
        account_for(file, std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                           static_cast<size_t>(buffer.length())));
    File_writer::schedule_bigstring(w, buffer);
    File_writer::write(w, added);
    Tail::extend(file->tail, Message::Bigstring{buffer});
}

void write_sexp(const t& file, const parenlib::Sexp::t& s) {
    // Shared by every call, emptied before each.
    static auto* rendering = [] {
        auto* b = new std::string();
        b->reserve(1024);
        return b;
    }();
    rendering->clear();
    parenlib::Sexp::to_buffer_mach(*rendering, s);
    const auto length = static_cast<int64_t>(rendering->size());
    // Up to 2047 bytes go the first way: (2047 + 8) / 8 is 256, while (2048 + 8) / 8 is 257. The
    // longer ones are scheduled from a bigstring built for this call, since a scheduled buffer
    // must stay unchanged and the shared string is cleared by the next call.
    if ((length + 8) / 8 <= 256) {
        write_message(file, *rendering);
    } else {
        schedule_message(file, plinth::Bigstring::of_string(*rendering));
    }
}

Deferred::t<unit> flushed(const t& file) {
    // Only a static file is refused; unlike the writing functions, this does not look at the
    // status.
    const auto* w = std::get_if<Writer_kind::Writer>(&file->writer);
    if (w == nullptr) {
        throw Attempt_to_flush_static_tcp_file(file->filename);
    }
    return File_writer::flushed(w->file_writer);
}

plinth::Result::t<Monitor::t, This_is_a_static_file> writer_monitor(const t& file) {
    if (const auto* w = std::get_if<Writer_kind::Writer>(&file->writer)) {
        return plinth::Result::Ok(File_writer::monitor(w->file_writer));
    }
    return plinth::Result::Error(This_is_a_static_file{});
}

parenlib::Sexp::t debug_snapshot() {
    const state& s = the_state();
    parenlib::Sexp::t serving_on = atom("Not_yet_serving");
    if (const auto* p = std::get_if<detail::Serving_on::Port>(&s.serving_on)) {
        serving_on = field("Port", parenlib::Conv::sexp_of_int(p->port));
    }
    return list({field("files", plinth::Plinth_hashtbl::sexp_of_t(
                                    parenlib::Conv::sexp_of_string,
                                    [](const t& f) { return sexp_of_t(f); }, s.files)),
                 field("serving_on", serving_on)});
}

Deferred::t<std::pair<int64_t, Nimbic_stream::t<Message::t>>> snapshot_state(const t& file) {
    // Both halves are taken before the wait for the flush. If the count is 5 now and a message
    // arrives during the wait, the count becomes 6 but the snapshot keeps 5 and the message comes
    // through the stream. Reading the count after the flush would deliver it twice.
    std::pair<int64_t, Nimbic_stream::t<Message::t>> snapshot(
        file->num_lines_on_disk_after_flushing_writer, Tail::collect(file->tail));
    const auto* w = std::get_if<Writer_kind::Writer>(&file->writer);
    // Nothing is pending for a static file, so its count already matches the disk.
    if (w == nullptr) {
        return Deferred::return_(snapshot);
    }
    return Deferred::map(File_writer::flushed(w->file_writer),
                         [snapshot](unit) { return snapshot; });
}

namespace detail {
std::optional<t> find(const state& s, const std::string& filename) {
    // Empty also for a name whose open is still under way, as it is claimed but not stored yet.
    return plinth::Plinth_hashtbl::find(s.files, filename);
}
void set_serving_on(int64_t port) {
    the_state().serving_on = Serving_on::Port{port};
}
}  // namespace detail

}  // namespace nimbic::Tcp_file::Server
