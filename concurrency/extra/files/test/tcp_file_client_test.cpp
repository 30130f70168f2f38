/*
 * Runs the file client against the real server in one process over a loopback connection, and once
 * against a raw peer that answers in bytes. `start` puts the server and connection into a shared
 * session, and has to succeed before a step uses `connection()`. Most scenarios write through the
 * server, read or tail through the client, and flatten the items with `take` or `rest`, so that
 * the contents, their order and the end of the stream are checked as one string.
 */
#include "concurrency/extra/files/tcp_file_client.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/files/tcp_file_server.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic::Tcp_file {
namespace {

using plinth::unit;
using test::put;
using test::Step;
using Items = Pipe::Reader::t<Client::Response::t>;

std::string path(const std::string& name) {
    return test::temp_path("tcp_file_client_" + name);
}
// The same file under a name that is not canonical.
std::string doubled_slash(const std::string& name) {
    std::string p = path(name);
    // Puts a second slash before the last component, as in /tmp/a to /tmp//a. A read under this
    // name works only if it is matched to the file opened under the plain one.
    return p.insert(p.rfind('/'), "/");
}

// The scenario's server and the connection to it.
struct session {
    // Both are empty until `start` fills them, and a later `start` replaces them.
    std::optional<Tcp::Server::t<Socket::Address::Inet::t, int64_t>> server;
    std::optional<Rpc::Connection::t> connection;
    // Whether the last `read_after` found written bytes still in a file writer's buffer.
    bool buffered_at_request = false;
};
session& the_session() {
    // Allocated once and never freed, so the server and the connection are not destroyed by static
    // destructors at exit.
    static auto* s = new session();
    return *s;
}
const Rpc::Connection::t& connection() {
    // Requires a `start` that connected: dereferencing the empty optional is undefined.
    return *the_session().connection;
}

// A line as is, a buffer in <>, an error as (Error <e>).
std::string show(const Client::Response::t& item) {
    if (item.result.is_error()) {
        return "(Error " +
               parenlib::Sexp::to_string_mach(Client::Error::sexp_of_t(item.result.error_value())) +
               ")";
    }
    const Client::Message::t& m = item.result.ok_value();
    std::string text = Client::Message::to_string_exn(m);
    // The brackets keep the two kinds of message apart: in the scenarios below `write_message`
    // yields plain text, while a buffer passed to `schedule_message` arrives as `<e>`.
    return std::holds_alternative<Client::Message::String>(m) ? text : "<" + text + ">";
}

// The next `n` items, joined by "|".
Deferred::t<std::string> take(const Items& r, int64_t n) {
    if (n == 0) {
        return Deferred::return_(std::string());
    }
    // Reads one item and recurses for the others, leaving whatever follows the `n` items in the
    // pipe, which stays open for the caller. From a, b, c with `n` = 3 the result is "a|b|c"; if
    // the pipe closes after a, it is "a|end".
    return Deferred::bind(Pipe::read(r), [r, n](const Pipe::read_result<Client::Response::t>& x) {
        const auto* ok = std::get_if<Pipe::Ok<Client::Response::t>>(&x);
        if (ok == nullptr) {
            return Deferred::return_(std::string("end"));
        }
        return Deferred::map(take(r, n - 1), [first = show(ok->value), n](const std::string& more) {
            return n == 1 ? first : first + "|" + more;
        });
    });
}
// Every item left, then "end".
Deferred::t<std::string> rest(const Items& r) {
    // Determined only when the pipe is closed, so something must end the read or the step never
    // finishes. An empty line still adds its separator: a, then an empty line, gives "a||end", and
    // a pipe with no items gives "end".
    return Deferred::map(Pipe::to_list(r), [](const std::vector<Client::Response::t>& xs) {
        std::string out;
        for (const auto& x : xs) {
            out += show(x) + "|";
        }
        return out + "end";
    });
}

// The port the system picked: a server asked for port 0 reports 0.
int64_t bound_port(const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
    return Socket::Address::Inet::port(Socket::getsockname(s->socket));
}

Deferred::t<std::string> start() {
    // Accepts any client, on a port the system picks. The connection has to ask the socket for the
    // real port, since the server goes on reporting the 0 it was given.
    return Deferred::bind(Server::serve([](const Socket::Address::Inet::t&) { return true; }, 0),
                          [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                              the_session().server = s;
                              return Deferred::map(Client::connect("127.0.0.1", bound_port(s)),
                                                   [](const Rpc::Connection::create_result& r) {
                                                       // A failed connection returns its error as the
                                                       // step's text, so the mismatch shows the cause, and
                                                       // the session's connection is left as it was.
                                                       if (r.is_error()) {
                                                           return Rpc::test::exn_text(
                                                               r.error_value());
                                                       }
                                                       the_session().connection = r.ok_value();
                                                       return parenlib::Sexp::to_string_mach(
                                                           Server::debug_snapshot().items()[1]);
                                                   });
                          });
}

// Opens `name` for writing, writes `before`, then reads it; `then` continues with the file and
// the items.
Deferred::t<std::string>
read_after(const std::string& name, Server::open_file_options o, std::vector<std::string> before,
           std::function<Deferred::t<std::string>(const Server::t&, const Items&)> then) {
    // The steps are strictly ordered: open, write, sample the buffer, then send the request.
    // `then` gets the file still open, so it decides what is written later and when the read ends.
    return Deferred::bind(
        Server::open_file(path(name), o), [name, before, then](const Server::t& file) {
            for (const std::string& m : before) {
                Server::write_message(file, m);
            }
            // Sampled right after the writes, with no wait between, so the scheduler has had no
            // turn in which to see the buffer flushed. True means that the request was made while
            // written bytes had yet to reach the disk.
            the_session().buffered_at_request = File_writer::bytes_to_write() > 0;
            return Deferred::bind(Client::read(connection(), doubled_slash(name)),
                                  [file, then](const Items& r) { return then(file, r); });
        });
}

// Closes the file, then everything the read still delivers.
Deferred::t<std::string> close_then_rest(const Server::t& file, const Items& r) {
    // The close is started without waiting for it, and draining begins at once. `rest` can finish
    // because the close ends the read's pipe.
    Deferred::dont_wait_for(Server::close(file));
    return rest(r);
}

TEST(TcpFileOverRpc, ReadAndTail) {
    test::expect_steps({
        {"serving on a port the system picks", start, "(serving_on(Port 0))"},
        {"Read: the lines on disk, then later messages once each, until the close",
         [] {
             return read_after(
                 "read", {}, {"a", "b", "c"}, [](const Server::t& file, const Items& r) {
                     // Taking the three lines first ensures that d and e are written when the read
                     // has already delivered what was on disk, so they can arrive only as later
                     // messages.
                     return Deferred::bind(take(r, 3), [file, r](const std::string& on_disk) {
                         Server::write_message(file, "d");
                         Server::schedule_message(file, plinth::Bigstring::of_string("e"));
                         return Deferred::map(close_then_rest(file, r),
                                              [on_disk](const std::string& later) {
                                                  // The suffix proves that the scenario covered the
                                                  // hard case, in which the read has to deliver c
                                                  // although it was still buffered at the request. If
                                                  // the buffer had been empty, the text would differ
                                                  // and the step would fail.
                                                  return on_disk + " " + later +
                                                         (the_session().buffered_at_request
                                                              ? " (c was in the buffer)"
                                                              : "");
                                              });
                     });
                 });
         },
         "a|b|c d|<e>|end (c was in the buffer)"},
        {"Tail: only what is written after the request, as written",
         [] {
             return Deferred::bind(Server::open_file(path("tail")), [](const Server::t& file) {
                 Server::write_message(file, "before");
                 // The tail is established before x and y are written, so both must arrive, while
                 // "before" must not. The newline of the second message survives, unlike in a
                 // Read, whose lines come without their endings.
                 return Deferred::bind(Client::tail(connection(), path("tail")),
                                       [file](const Items& r) {
                                           Server::write_message(file, "x");
                                           Server::write_message(file, "y\n");
                                           return close_then_rest(file, r);
                                       });
             });
         },
         "x|y\n|end"},
        {"a closed file that is still served can be read",
         [] {
             return Deferred::bind(Server::open_file(path("closed")), [](const Server::t& file) {
                 Server::write_message(file, "kept");
                 // With `stop_serving` false the name remains known after the close. No more
                 // messages can come, so the read ends by itself after the line on disk.
                 return Deferred::bind(Server::close(file, {.stop_serving = false}), [](unit) {
                     return Deferred::bind(Client::read(connection(), path("closed")), rest);
                 });
             });
         },
         "kept|end"},
        {"an unserved name: one File_not_found with the canonical name",
         [] { return Deferred::bind(Client::read(connection(), "/var//log/x.log"), rest); },
         "(Error (File_not_found /var/log/x.log))|end"},
    });
}

TEST(TcpFileOverRpc, ReadReturnsExactlyTheLinesOnDisk) {
    struct line_case {
        const char* name;
        // The file's contents before it is opened; nullopt means that there is no file.
        std::optional<std::string> on_disk;
        Server::open_file_options options;
        std::vector<std::string> messages;
        std::string expected;
    };
    // A message counts for as many lines as it leaves on disk: "a\nb" gives two and an empty one
    // gives one, so the first case reads a, b, c and an empty line. A message that already ends in
    // a newline gets no second one. Appending to "x\ny", whose last line is not ended, must keep y
    // and z on separate lines rather than joining them as "yz".
    const std::vector<line_case> cases = {
        {"embedded", std::nullopt, {}, {"a\nb", "c", ""}, "a|b|c||end"},
        {"dos", std::nullopt, {.dos_line_endings = true}, {"a", "b\r\n", "c\n"}, "a|b|c||end"},
        {"append_unended", "x\ny", {.append = true}, {"z"}, "x|y|z|end"},
        {"append_unended_dos",
         "x\r\ny",
         {.append = true, .dos_line_endings = true},
         {"z"},
         "x|y|z|end"},
        {"append_ended", "x\n", {.append = true}, {"z\n"}, "x|z|end"},
    };
    std::vector<Step> steps = {{"serving", start, "(serving_on(Port 0))"}};
    for (const line_case& c : cases) {
        steps.push_back({c.name,
                         [c] {
                             // Clears what an earlier run left, so that a case without `on_disk`
                             // really starts with no file.
                             std::remove(path(c.name).c_str());
                             if (c.on_disk) {
                                 put(path(c.name), *c.on_disk);
                             }
                             // `close_then_rest` already has the shape of the continuation, so the
                             // file is closed as soon as the read is established and no further
                             // message is written.
                             return read_after(c.name, c.options, c.messages, close_then_rest);
                         },
                         c.expected});
    }
    test::expect_steps(steps);
}

// Descriptors of this process open on `file`.
int64_t descriptors_on(const std::string& file) {
    int64_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        // The entries are links to whatever each descriptor is open on, compared as text, so
        // `file` must be the absolute path. A descriptor that vanishes during the scan gives an
        // empty path through the error code instead of throwing, and is not counted.
        if (std::filesystem::read_symlink(e.path(), ec) == file) {
            ++n;
        }
    }
    return n;
}

TEST(TcpFileOverRpc, StaticFilesAndEndings) {
    test::expect_steps({
        {"serving", start, "(serving_on(Port 0))"},
        {"in a directory of its own, so that the texts below hold whatever its name",
         [] {
             std::filesystem::create_directories(path("cwd"));
             // This changes the directory of the whole process. The relative names below resolve
             // here, which keeps the expected error texts free of the test directory's path.
             std::filesystem::current_path(path("cwd"));
             return Deferred::return_(std::string("ok"));
         },
         "ok"},
        {"a static file shorter on disk than counted",
         [] {
             put("short.log", "1\n2\n3\n4\n5\n");
             return Deferred::bind(Server::serve_existing_static_file("short.log"), [](unit) {
                 // Shortened only after registration, when five lines had been counted. The read
                 // delivers the three that are left and then an error with both numbers, instead
                 // of ending as if it were complete.
                 put("short.log", "1\n2\n3\n");
                 return Deferred::bind(Client::read(connection(), "short.log"), rest);
             });
         },
         "1|2|3|(Error (Unknown\"(tcp_file.Server.Unexpected_eof_when_reading_lines short.log\\n  "
         "(Wanted_to_read 5) (But_only_managed 3))\"))|end"},
        {"Tail of a static file ends at once",
         [] { return Deferred::bind(Client::tail(connection(), "short.log"), rest); }, "end"},
        {"a static file registered while missing cannot be opened",
         [] {
             std::remove("gone.log");
             // Registering a missing file succeeds. The failure surfaces at the read, as a single
             // error item that carries the failed open, followed by the end.
             return Deferred::bind(Server::serve_existing_static_file("gone.log"), [](unit) {
                 return Deferred::bind(Client::read(connection(), "gone.log"), rest);
             });
         },
         "(Error (Unknown\"(Unix.Unix_error \\\"No such file or directory\\\" open\\n  "
         "\\\"((filename gone.log) (mode (O_RDONLY)) (perm 0o0))\\\")\"))|end"},
        {"closing a file ends every request on it after what was written before",
         [] {
             return Deferred::bind(Server::open_file(path("many")), [](const Server::t& file) {
                 // Waits until two tails and one read are established before anything is written,
                 // so the one message has to reach all three. The results nest as ((tail, tail),
                 // read).
                 return Deferred::bind(
                     Deferred::both(Deferred::both(Client::tail(connection(), path("many")),
                                                   Client::tail(connection(), path("many"))),
                                    Client::read(connection(), path("many"))),
                     [file](const auto& rs) {
                         Server::write_message(file, "m");
                         // Started right after the write and not waited for: each request must
                         // still get m before its end.
                         Deferred::dont_wait_for(Server::close(file));
                         return Deferred::map(Deferred::both(Deferred::both(rest(rs.first.first),
                                                                            rest(rs.first.second)),
                                                             rest(rs.second)),
                                              [](const auto& xs) {
                                                  return xs.first.first + " " + xs.first.second +
                                                         " " + xs.second;
                                              });
                     });
             });
         },
         "m|end m|end m|end"},
        {"an abort in the middle of a Read stops the reading",
         [] {
             std::string lines;
             for (int i = 0; i < 200000; ++i) {
                 lines += "x\n";
             }
             put(path("long"), lines);
             return Deferred::bind(Server::serve_existing_static_file(path("long")), [](unit) {
                 // The counter accumulates over the process, so a baseline is needed. Taking it
                 // after registration leaves out what was read to count the lines.
                 int64_t read_before = Reader::io_stats().file;
                 return Deferred::bind(
                     Client::read(connection(), path("long")), [read_before](const Items& r) {
                         return Deferred::bind(take(r, 2), [r,
                                                            read_before](const std::string& first) {
                             // Closing the pipe from the caller's side is what aborts the request,
                             // with nearly all of the 200000 lines still unread.
                             Pipe::close_read(r);
                             // The server runs in this process, so its open reader shows among our
                             // own descriptors. Two items have already arrived, so a count of zero
                             // means that the reader was closed, not that it has yet to open.
                             return Deferred::map(
                                 test::eventually([] { return descriptors_on(path("long")) == 0; },
                                                  "the server's reader is closed"),
                                 [first, read_before](unit) {
                                     // The file holds 200000 lines of two bytes, 400000 in all.
                                     // Growth below that shows that the reader was closed before
                                     // it reached the end.
                                     bool stopped = Reader::io_stats().file - read_before < 400000;
                                     return first + (stopped ? " stopped" : " read it all");
                                 });
                         });
                     });
             });
         },
         "x|x stopped"},
    });
}

namespace P = Rpc::Protocol;

void answer(const Rpc::test::ends& peer, P::Query_id::t id, const std::string& hex) {
    // The response carries the query's own id, by which the client matches it to the read that is
    // waiting.
    Writer::write_wirepack(
        peer.w, P::Message::Bin_io::bin_writer_t,
        P::Message::t(P::Message::Response{{id, plinth::Result::Ok(Rpc::test::bytes(hex))}}));
}
// "Open <data>" or "Abort", and whether it is for `id`.
std::string query_text(const P::Query::t& q, P::Query_id::t id) {
    std::string data = Rpc::test::hex(q.data);
    // An abort is recognised by its exact data; other data is printed as an open, so an unexpected
    // query shows up in the final text.
    std::string what = data == "21 77 4E 5C" ? "Abort" : "Open " + data;
    return what + (q.id == id ? "" : " (other id)");
}

// A raw server answers the client's queries: the first read is closed by the caller after two
// items, the second ended by the server; a third read shows that no further abort came.
Deferred::t<std::string> aborts_seen() {
    // Everything lives behind a shared pointer because this function returns at once, while the
    // callbacks go on using it until `done` is filled.
    struct scenario {
        std::string seen;
        P::Query_id::t first = 0;
        P::Query_id::t second = 0;
        std::optional<Deferred::t<Items>> read;
    };
    auto s = std::make_shared<scenario>();
    auto done = Ivar::create<std::string>();
    Rpc::test::with_raw_peer(Rpc::test::listened(), [s, done](const Rpc::Connection::t& c,
                                                              const Rpc::test::ends& peer) {
        // Reads the peer's next query, appends its text to `seen` and passes on its id. With a
        // null `id` the query is compared with itself and never marked, which suits opens, whose
        // id is not known beforehand. Otherwise the function is called when the query arrives, by
        // which time the scenario has stored the id.
        auto log_query = [s, peer](std::function<P::Query_id::t()> id) {
            return Deferred::map(Rpc::test::read_query(peer), [s, id](const P::Query::t& q) {
                s->seen += query_text(q, id == nullptr ? q.id : id()) + "; ";
                return q.id;
            });
        };
        // The read is kept as a pending result: it cannot be waited for here, because the peer has
        // yet to see the query and answer it.
        s->read = Client::tail(c, "//a");
        Deferred::t<unit> d = Deferred::bind(log_query(nullptr), [s, peer](P::Query_id::t id) {
            s->first = id;
            answer(peer, id, "00 00 00");
            // `Ok` of the lines a and b.
            answer(peer, id, "79 8A 00 00 04 00 00 01 61");
            answer(peer, id, "79 8A 00 00 04 00 00 01 62");
            return Deferred::bind(*s->read, [s](const Items& r) {
                return Deferred::map(take(r, 2), [s, r](const std::string& two) {
                    // The caller ends this read while the peer still has it open, so the client
                    // has to tell the peer. The next query logged must be an abort with the first
                    // id.
                    Pipe::close_read(r);
                    s->seen += two + "; ";
                    return unit{};
                });
            });
        });
        d = Deferred::bind(d, [s, log_query](unit) {
            return Deferred::ignore(log_query([s] { return s->first; }));
        });
        d = Deferred::bind(d, [s, c, peer, log_query](unit) {
            s->read = Client::read(c, "/b");
            return Deferred::bind(log_query(nullptr), [s, peer](P::Query_id::t id) {
                s->second = id;
                answer(peer, id, "00 00 00");
                answer(peer, id, "39 79 69 00");
                // Here the peer ends the stream, and `rest` returns just "end". An abort with the
                // second id is still expected afterwards.
                return Deferred::map(Deferred::bind(*s->read, rest), [s](const std::string& items) {
                    s->seen += items + "; ";
                    return unit{};
                });
            });
        });
        d = Deferred::bind(d, [s, log_query](unit) {
            return Deferred::ignore(log_query([s] { return s->second; }));
        });
        d = Deferred::bind(d, [c, log_query](unit) {
            // Never answered by the peer, so its result is not waited for. Queries are logged in
            // order of arrival, so a second abort for either earlier read would be logged in place
            // of this open.
            Deferred::dont_wait_for(Client::read(c, "/c"));
            return Deferred::ignore(log_query(nullptr));
        });
        Deferred::upon(d, [s, done](unit) { Ivar::fill(done, s->seen); });
    });
    return Ivar::read(done);
}

TEST(TcpFileOverRpc, Connecting) {
    test::expect_steps({
        {"connecting where nothing listens gives the failure",
         [] {
             return Deferred::bind(
                 Server::serve([](const Socket::Address::Inet::t&) { return true; }, 0),
                 [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                     int64_t port = bound_port(s);
                     // Opening a server and closing it again gives a port that was just valid and
                     // on which nothing listens any more.
                     return Deferred::bind(Tcp::Server::close(s), [port](unit) {
                         return Deferred::map(Client::connect("127.0.0.1", port),
                                              [port](const Rpc::Connection::create_result& r) {
                                                  if (r.is_ok()) {
                                                      return std::string("Ok");
                                                  }
                                                  std::string e =
                                                      Rpc::test::exn_text(r.error_value());
                                                  std::string p = ":" + std::to_string(port);
                                                  // The port differs from run to run, so it is
                                                  // replaced by a fixed word before the comparison.
                                                  return e.replace(e.find(p), p.size(), ":PORT");
                                              });
                     });
                 });
         },
         "(Unix.Unix_error\"Connection refused\"connect 127.0.0.1:PORT)"},
        {"a refused client's connection is dropped",
         [] {
             return Deferred::bind(
                 Server::serve([](const Socket::Address::Inet::t&) { return false; }, 0),
                 [](const Tcp::Server::t<Socket::Address::Inet::t, int64_t>& s) {
                     return Deferred::map(Client::connect("127.0.0.1", bound_port(s)),
                                          [](const Rpc::Connection::create_result& r) {
                                              // Just the failure is compared, not its text. The
                                              // callback turned the client away, so `connect` must
                                              // report an error rather than hand out a connection
                                              // that is about to be dropped.
                                              return std::string(r.is_error() ? "Error" : "Ok");
                                          });
                 });
         },
         "Error"},
        {"one abort per read, whoever ends it", aborts_seen,
         "Open D1 F5 2F E2 05 00 02 2F 61 01; a|b; Abort; Open D1 F5 2F E2 05 00 02 2F 62 00; end; "
         "Abort; Open D1 F5 2F E2 05 00 02 2F 63 00; "},
        {"disconnect",
         [] {
             // A fresh server and connection replace those in the session, so this step does not
             // depend on the ones before it.
             return Deferred::bind(start(), [](const std::string&) {
                 return Deferred::map(Client::disconnect(connection()), [](unit) {
                     return std::string(Rpc::Connection::is_closed(connection()) ? "closed"
                                                                                 : "open");
                 });
             });
         },
         "closed"},
    });
}

}  // namespace
}  // namespace nimbic::Tcp_file
