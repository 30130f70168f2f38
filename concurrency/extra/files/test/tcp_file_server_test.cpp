/*
 * Runs the file server against real files in the test's temporary directory and compares what
 * happened, folded into one string, with an expected text. Each row given to `expect_steps` holds
 * a description, a function that starts the work and returns a Deferred, and that text. Open and
 * static files are entered by canonical name in the table behind `detail::the_state()`, which
 * outlives a single row. A row that opens a name already used must therefore come after the
 * earlier file was closed or taken out of service.
 */
#include "concurrency/extra/files/tcp_file_server.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic::Tcp_file::Server {
namespace {

using test::contents;
using test::put;
using test::Step;

// The prefix keeps these files apart from others in the temporary directory. `in_dir` calls this
// with an empty name to learn the text it has to cut out.
std::string path(const std::string& name) {
    return test::temp_path("tcp_file_" + name);
}

std::string count(const t& file) {
    return std::to_string(file->num_lines_on_disk_after_flushing_writer);
}
// Looks up the name, not the handle: the answer is also true when a different, later file is
// served under the same name.
bool served(const t& file) {
    return detail::find(detail::the_state(), file->filename).has_value();
}

// Writes `messages` to a new file and closes it; then the line count and the file's contents.
Deferred::t<std::string> written(const std::string& name, open_file_options o,
                                 std::vector<std::string> messages) {
    // The messages are captured by value because the callback runs after `written` has returned.
    return Deferred::bind(open_file(path(name), o), [messages](const t& file) {
        for (const std::string& m : messages) {
            write_message(file, m);
        }
        // Count and contents are read only once the close is done, when everything written has
        // reached the disk.
        return Deferred::map(close(file), [file](unit) {
            return count(file) + " " +
                   parenlib::Sexp::to_string_mach(parenlib::Sexp::atom(contents(file->filename)));
        });
    });
}

TEST(TcpFileServer, WritingCountsTheLineBreaksWritten) {
    test::expect_steps({
        {"Unix endings are added unless present",
         [] {
             // "a" gets a line feed and "b\n" is left as it is, so two lines are counted.
             return written("unix", {}, {"a", "b\n"});
         },
         "2 \"a\\nb\\n\""},
        {"Dos endings: a lone line feed gets one more line",
         [] {
             // "c\n" does not end in a Dos line break, so "\r\n" is added after its line feed. The
             // line feeds add up to 1 + 1 + 2 = 4.
             return written("dos", {.dos_line_endings = true}, {"a", "b\r\n", "c\n"});
         },
         "4 \"a\\r\\nb\\r\\nc\\n\\r\\n\""},
        {"a message holding line breaks counts each",
         [] {
             // The three messages give 2, 1 and 3 lines, 6 in all. The empty message still writes
             // its line break.
             return written("embedded", {}, {"a\nb", "", "c\n\nd"});
         },
         "6 \"a\\nb\\n\\nc\\n\\nd\\n\""},
        {"append counts the lines found, a last one without a line break included",
         [] {
             // The file holds two lines, the second one unfinished. A line break is written first
             // so that "c" doesn't run on from "b", and the count goes from 2 to 3.
             put(path("append"), "a\nb");
             return written("append", {.append = true}, {"c"});
         },
         "3 \"a\\nb\\nc\\n\""},
        {"append to a Dos file without a final line break",
         [] {
             put(path("append_dos"), "a\r\nb");
             return written("append_dos", {.append = true, .dos_line_endings = true}, {"c"});
         },
         "3 \"a\\r\\nb\\r\\nc\\r\\n\""},
        {"append to a file ending in a line break writes none first",
         [] {
             put(path("append_ended"), "a\nb\nc\n");
             return written("append_ended", {.append = true}, {"d"});
         },
         "4 \"a\\nb\\nc\\nd\\n\""},
        {"append to a missing file starts at 0",
         [] {
             // A file left over from an earlier run would otherwise be counted and appended to.
             std::remove(path("append_missing").c_str());
             return written("append_missing", {.append = true}, {"x"});
         },
         "1 \"x\\n\""},
        {"without append the count starts at 0",
         [] {
             put(path("fresh"), "1\n2\n3\n");
             return written("fresh", {}, {"x"});
         },
         "1 \"x\\n\""},
    });
}

// The kind of the first message the tail sees after `f` writes.
Deferred::t<std::string> first_message_kind(std::function<void(const t&)> f) {
    return Deferred::bind(open_file(path("kinds")), [f](const t& file) {
        // The tail is collected before `f` runs, so that the first message can't be missed.
        Nimbic_stream::t<Message::t> s = Tail::collect(file->tail);
        f(file);
        return Deferred::bind(s, [file](const Nimbic_stream::next<Message::t>& n) {
            // `std::get` throws if the stream has ended, so `f` has to write at least one message.
            const auto& cons = std::get<Nimbic_stream::Cons<Message::t>>(n.cell);
            std::string shown =
                (std::holds_alternative<Message::String>(cons.value) ? "String " : "Bigstring ") +
                std::to_string(Message::length(cons.value));
            // The rows share the name "kinds", so the file must be closed before the next row can
            // open it.
            return Deferred::map(close(file), [shown](unit) { return shown; });
        });
    });
}
// An atom whose machine form is `n` bytes.
parenlib::Sexp::t atom_of_length(int64_t n) {
    // A run of x needs no quotes when printed, so the rendering is exactly `n` bytes long.
    return parenlib::Sexp::atom(std::string(static_cast<size_t>(n), 'x'));
}

// The switch from string to buffer lies between 2047 and 2048 bytes. The lengths seen here are
// those of the rendering alone: the line ending written to disk is not part of the message in the
// tail.
TEST(TcpFileServer, MessageKinds) {
    test::expect_steps({
        {"a rendering of 2047 bytes goes out as a string",
         [] { return first_message_kind([](const t& f) { write_sexp(f, atom_of_length(2047)); }); },
         "String 2047"},
        {"one of 2048 bytes as a buffer",
         [] { return first_message_kind([](const t& f) { write_sexp(f, atom_of_length(2048)); }); },
         "Bigstring 2048"},
        {"the rendering buffer is emptied between calls",
         [] {
             // Only the first message is looked at. It must still be 3000 bytes long when it is
             // read, after "y" has been written too.
             return first_message_kind([](const t& f) {
                 write_sexp(f, atom_of_length(3000));
                 write_sexp(f, parenlib::Sexp::atom("y"));
             });
         },
         "Bigstring 3000"},
        {"a scheduled buffer is the message as given",
         [] {
             return first_message_kind(
                 [](const t& f) { schedule_message(f, plinth::Bigstring::of_string("abc")); });
         },
         "Bigstring 3"},
    });
}

// Sees only what `f` throws before it returns. An error that arrives later through a Deferred
// needs `test::shown` instead.
std::string raised(std::function<void()> f) {
    try {
        f();
    } catch (...) {
        return parenlib::Sexp::to_string_mach(
            parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "none";
}

// The exception's S-expression with the test's directory written as DIR.
std::string in_dir(std::string text) {
    // This ends in the file name prefix as well as the directory, so the full path of "one"
    // becomes "DIR/one". Each replacement makes the text shorter, so the loop ends.
    std::string dir = path("");
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir)) {
        text.replace(at, dir.size(), "DIR/");
    }
    return text;
}

TEST(TcpFileServer, OneServedFilePerName) {
    test::expect_steps({
        {"a name is served in canonical form; a second open of it raises",
         [] {
             // Puts an extra slash between the directory and the file name. The open must reduce
             // it to `path("one")`, and so the second open, spelled the plain way, collides with
             // it.
             std::string name =
                 testing::TempDir() + "/" + path("one").substr(testing::TempDir().size());
             return Deferred::bind(open_file(name), [](const t& file) {
                 return Deferred::map(test::shown<t>([] { return open_file(path("one")); },
                                                     [](const t&) { return "opened"; }),
                                      [file](const std::string& second) {
                                          Deferred::dont_wait_for(close(file));
                                          return std::string(file->filename == path("one")
                                                                 ? "canonical "
                                                                 : "not canonical ") +
                                                 in_dir(second);
                                      });
             });
         },
         "canonical raised: (tcp_file.Server.File_is_already_open_in_tcp_file DIR/one)"},
        {"two opens started together: the second raises while the first still waits",
         [] {
             put(path("two"), "a\n");
             // The name has to be taken during this call, not when the open completes: the next
             // two calls raise at once, while `first` is still waiting. The final count of 1 is
             // the line found in the file.
             Deferred::t<t> first = open_file(path("two"), {.append = true});
             std::string second = raised([] { (void)open_file(path("two")); });
             std::string static_ = raised([] { (void)serve_existing_static_file(path("two")); });
             return Deferred::bind(first, [second, static_](const t& file) {
                 return Deferred::map(close(file), [file, second, static_](unit) {
                     return in_dir(second) + " " + in_dir(static_) + " " + count(file);
                 });
             });
         },
         "(tcp_file.Server.File_is_already_open_in_tcp_file DIR/two) "
         "(tcp_file.Server.File_is_already_open_in_tcp_file DIR/two) 1"},
        {"a failed open gives its name back",
         [] {
             // The directory is never created, so the open fails with ENOENT. Had the first
             // attempt kept the name, the second would report a file already open instead of the
             // same ENOENT.
             std::string name = path("no_such_dir") + "/f.log";
             auto attempt = [name] {
                 return test::shown<t>([name] { return open_file(name); },
                                       [](const t&) { return "opened"; });
             };
             return Deferred::bind(attempt(), [attempt](const std::string& first) {
                 return Deferred::map(attempt(), [first](const std::string& second) {
                     return first + " / " + second;
                 });
             });
         },
         "raised: Unix_error ENOENT open / raised: Unix_error ENOENT open"},
        {"after stop_serving the name can be opened again",
         [] {
             return Deferred::bind(open_file(path("again")), [](const t& first) {
                 // Frees the name without closing the file, so `first` can still be written to
                 // while `second` is opened under the same name.
                 stop_serving(first);
                 return Deferred::bind(open_file(path("again")), [first](const t& second) {
                     write_message(first, "still writable");
                     return Deferred::map(
                         Deferred::both(close(first, {.stop_serving = false}), close(second)),
                         [first, second](const auto&) {
                             // The lookup goes by name, so this reports whether the name is free
                             // after `second` was closed with the default options.
                             return std::string(served(first) ? "served" : "not served");
                         });
                 });
             });
         },
         "not served"},
    });
}

std::string status(const t& file) {
    // Picks the status by position: it is the sixth field of the record's S-expression, and item 1
    // of that pair is its value. A field added before it would shift the index.
    return parenlib::Sexp::to_string_mach(sexp_of_t(file).items()[5].items()[1]);
}

TEST(TcpFileServer, ClosingAndStaticFiles) {
    test::expect_steps({
        {"close: writing then raises, a second close waits for the first, a closed file returns "
         "at once",
         [] {
             return Deferred::bind(open_file(path("close")), [](const t& file) {
                 Deferred::t<unit> first = close(file);
                 Deferred::t<unit> second = close(file);
                 // While closing, the status is a list with an argument. Its first 8 characters,
                 // "(Closing", are enough and leave the argument out of the comparison.
                 std::string closing = status(file).substr(0, 8);
                 std::string write = raised([file] { write_message(file, "x"); });
                 // Both calls must return the very same deferred, not two that happen to finish
                 // together.
                 bool same = first.raw.get() == second.raw.get();
                 return Deferred::map(first, [file, closing, write, same](unit) {
                     // The file is closed by now, so another close has to be determined at once,
                     // without a turn of the scheduler.
                     bool at_once = Deferred::is_determined(close(file));
                     return closing + " " + status(file) + " " + in_dir(write) +
                            (same ? " same" : " other") + (at_once ? " at-once" : " waits") +
                            (served(file) ? " served" : " removed");
                 });
             });
         },
         "(Closing Closed (tcp_file.Server.Attempt_to_write_message_to_closed_tcp_file "
         "DIR/close) same at-once removed"},
        {"close without stopping keeps the file in the table",
         [] {
             return Deferred::bind(open_file(path("kept")), [](const t& file) {
                 return Deferred::map(close(file, {.stop_serving = false}), [file](unit) {
                     return status(file) + (served(file) ? " served" : " removed");
                 });
             });
         },
         "Closed served"},
        {"a static file: counted, closed from the start, removed only by stop_serving",
         [] {
             // The last line has no line break and still counts, which gives 3.
             put(path("static"), "1\n2\n3");
             return Deferred::map(serve_existing_static_file(path("static")), [](unit) {
                 // Serving a static file returns only unit, so the handle is fetched from the
                 // table. The dereference relies on the entry being there.
                 t file = *detail::find(detail::the_state(), path("static"));
                 bool at_once = Deferred::is_determined(close(file));
                 // Taken after the close and before `stop_serving`, to show that closing a static
                 // file leaves it in the table.
                 std::string before = served(file) ? "served" : "removed";
                 stop_serving(file);
                 return count(file) + " " + status(file) + (at_once ? " at-once " : " waits ") +
                        before + " " + (served(file) ? "served" : "removed");
             });
         },
         "3 Closed at-once served removed"},
        {"a missing static file has 0 lines and can be neither written nor flushed",
         [] {
             std::remove(path("missing").c_str());
             return Deferred::map(serve_existing_static_file(path("missing")), [](unit) {
                 t file = *detail::find(detail::the_state(), path("missing"));
                 // Writing and flushing both raise during the call itself, which is why `raised`
                 // can catch them, whereas `writer_monitor` reports its failure as a result value.
                 return count(file) + " " + in_dir(raised([file] { write_message(file, "x"); })) +
                        " " + in_dir(raised([file] { (void)flushed(file); })) + " " +
                        (writer_monitor(file).is_error() ? "no monitor" : "monitor");
             });
         },
         "0 (tcp_file.Server.Attempt_to_write_message_to_static_tcp_file DIR/missing) "
         "(tcp_file.Server.Attempt_to_flush_static_tcp_file DIR/missing) no monitor"},
        {"with_file closes and stops serving when the function raises, then raises",
         [] {
             // Holds the handle outside the function, so that its status can be checked after
             // `with_file` has failed.
             auto seen = std::make_shared<t>();
             return Deferred::map(
                 test::shown<int64_t>(
                     [seen] {
                         return with_file<int64_t>(path("with"), [seen](const t& file) {
                             *seen = file;
                             write_message(file, "x");
                             // Waiting for the flush first means the exception comes from a later
                             // callback, not from the body's own call. `with_file` must still
                             // close the file, and "x\n" is already on disk.
                             return Deferred::bind(flushed(file), [](unit) -> Deferred::t<int64_t> {
                                 throw parenlib::Failure("inside");
                             });
                         });
                     },
                     [](const int64_t& v) { return std::to_string(v); }),
                 [seen](const std::string& r) {
                     return r + " " + status(*seen) + (served(*seen) ? " served" : " removed") +
                            " " + contents(path("with"));
                 });
         },
         "raised: (Failure inside) Closed removed x\n"},
    });
}

TEST(TcpFileServer, DebugSnapshot) {
    test::expect_steps({
        {"before serve, with one static file",
         [] {
             // An empty file has 0 lines. The expected snapshot lists this one file, so the table
             // must hold no other when the row runs.
             put(path("snap"), "");
             return Deferred::map(serve_existing_static_file(path("snap")), [](unit) {
                 return in_dir(parenlib::Sexp::to_string_mach(debug_snapshot()));
             });
         },
         "((files((DIR/snap((filename DIR/snap)(writer This_is_a_static_file)(tail\"<closed "
         "tail>\")(line_ending Unix)(num_lines_on_disk_after_flushing_writer 0)(status "
         "Closed)))))(serving_on Not_yet_serving))"},
    });
}

}  // namespace
}  // namespace nimbic::Tcp_file::Server
