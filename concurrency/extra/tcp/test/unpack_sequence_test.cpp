/*
 * Feeds strings of length-framed values to the two ways of running an unpack buffer, from a reader
 * and from a pipe of strings, and compares the values and the outcome that come out. `from` turns
 * an input into a run, `collect` drains the run's output and then waits for its outcome, and the
 * cases that study pushback or a closed output handle the pipes themselves. Each case only sets up
 * callbacks and returns; the last callback calls `end_child`. The last test needs no scheduler and
 * checks only how outcomes are printed and turned into errors.
 */
#include "concurrency/extra/tcp/unpack_sequence.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/syscalls/socket.hpp"

namespace nimbic::Unpack_sequence {
namespace {

using nimbic::test::check;
using nimbic::test::Child_case;
using nimbic::test::end_child;
using plinth::unit;
using V = std::string;
using Buffer = plinth::Unpack_buffer::t<V, unit>;
using Out = Outcome::t<V, unit>;
using Run = result<V, unit>;
using Values = std::vector<V>;

// A run feeds and drains the buffer it is given, so each run gets a new one.
Buffer buffer() {
    return plinth::Unpack_buffer::create_wirepack(wirepack::Type_class::bin_string.reader);
}

// A string of fewer than 128 bytes framed by its 8-byte length.
std::string frame(const std::string& s) {
    // The string's own length goes in one byte before its text, which is why it must stay below
    // 128. `frame("a")` has a body of 2 bytes and 10 bytes in all, `frame("")` has 9 and
    // `frame("hello")` 14.
    std::string body = std::string(1, static_cast<char>(s.size())) + s;
    std::string header(8, '\0');
    // The body's length goes lowest byte first: for "hello" it is 6, so the header is a 6 followed
    // by seven zeros.
    for (size_t i = 0; i < 8; ++i) {
        header[i] = static_cast<char>((body.size() >> (8 * i)) & 0xff);
    }
    return header + body;
}

// Read as a signed 64-bit length, eight 0xff bytes are -1, which no element can have.
const std::string negative_length(8, '\xff');

std::string text(const Out& o) {
    return parenlib::Sexp::to_string_mach(Outcome::sexp_of_t(
        parenlib::Conv::sexp_of_string, [](const unit&) { return parenlib::Conv::sexp_of_unit(); },
        o));
}

// Like `check`, saying what was found.
void check_text(const std::string& found, const std::string& expected, const char* what) {
    // Printed before the check, whose own message is fixed and cannot show the text found.
    if (found != expected) {
        plinth::Plinth_printf::eprintf("found %s\n", found);
    }
    check(found == expected, what);
}

std::string buffer_text(const Buffer& b) {
    return parenlib::Sexp::to_string_mach(plinth::Unpack_buffer::sexp_of_t(
        parenlib::Conv::sexp_of_string, [](const unit&) { return parenlib::Conv::sexp_of_unit(); },
        b));
}

// `to_error` leaves out the values and the buffer, so two closed-output outcomes give the same
// text here; only an unpack error keeps its details.
std::string error_text(const Out& o) {
    return parenlib::Sexp::to_string_mach(plinth::Error::sexp_of_t(Outcome::to_error(o)));
}

// Every value of the run, then its outcome, which must come with the output closed.
void collect(const Run& run, std::function<void(const Values&, const Out&)> k) {
    // Reading the output to its end also keeps making room in it, so pushback cannot stall the run
    // while its values are gathered.
    Deferred::upon(Pipe::to_list(run.first), [run, k](const Values& values) {
        Deferred::upon(run.second, [run, k, values](const Out& o) {
            // `closing` closes the writer in the same step that yields the outcome, so whoever
            // sees the outcome finds the pipe closed.
            check(Pipe::is_closed(run.first), "the output is closed");
            k(values, o);
        });
    });
}

// Writes `bytes` in pieces of `size`, each once the previous one has been read.
void write_paced(const Pipe::Writer::t<std::string>& w, const std::string& bytes, size_t size) {
    // Running out of bytes is what closes the pipe, so an empty input closes it at once. With 10
    // bytes and a size of 4 the pieces are 4, 4 and 2 bytes, and the fourth call closes.
    if (bytes.empty()) {
        Pipe::close(w);
        return;
    }
    size_t n = std::min(size, bytes.size());
    Deferred::upon(Pipe::write(w, bytes.substr(0, n)),
                   [w, rest = bytes.substr(n), size](unit) { write_paced(w, rest, size); });
}

Run from_reader(const std::string& bytes, int64_t buf_len) {
    // Bytes written on one end of the pair come out of the reader on the other. `buf_len` is given
    // to that reader alone and bounds how much one chunk can bring.
    auto [a, b] = Unix_syscalls::socketpair();
    auto [r, unused_w] = Tcp::detail::reader_writer_of_sock(a, std::nullopt, buf_len);
    auto [unused_r, w] = Tcp::detail::reader_writer_of_sock(b, std::nullopt, std::nullopt);
    Writer::write(w, bytes);
    // This close gives the reader its end of file; without it the run would go on waiting for
    // input.
    Writer::close(w);
    return unpack_wirepack_from_reader(wirepack::Type_class::bin_string.reader, r);
}

// `Reader` cuts the input by the size of the reader's buffer, `One_batch` has all the pieces in
// the pipe before the run starts, so they are fed together and unpacked once, and
// `Batch_per_piece` unpacks after each piece.
enum class source { Reader, One_batch, Batch_per_piece };

Run from(source s, const std::string& bytes, size_t size) {
    if (s == source::Reader) {
        return from_reader(bytes, static_cast<int64_t>(size));
    }
    auto [in, w] = Pipe::create<std::string>();
    if (s == source::One_batch) {
        // The last piece may be shorter, as `substr` stops at the end. An empty input writes
        // nothing, and the run meets only the close.
        for (size_t at = 0; at < bytes.size(); at += size) {
            Pipe::write_without_pushback(w, bytes.substr(at, size));
        }
        Pipe::close(w);
    } else {
        write_paced(w, bytes, size);
    }
    return unpack_from_string_pipe(buffer(), in);
}

struct input_case {
    const char* name;
    std::string bytes;
    Values values;
    // The outcome's error.
    std::string error;
    // The bytes left in the buffer of an input that ends inside a value.
    std::string rest;
};

// The outer "unpack error" is added by `to_error`; what is inside it is the buffer's own error.
const std::string dead_error =
    "(\"unpack error\"(\"invalid data\"(\"negative element length -1\"-1)))";

// 12 of the 14 bytes: the header, the length byte and "hel".
const std::string cut_hello = frame("hello").substr(0, 12);

// The last input expects "a" even when the bad length lies in the same batch. `handle_unpack`
// writes nothing for an error, so unpacking has to hand over "a" first and let the error surface
// at a later step, be it a feed, an unpack or `at_eof` asking whether the buffer is empty.
const std::vector<input_case> inputs = {
    {"empty", "", {}, "\"input closed\"", ""},
    {"three values",
     frame("a") + frame("") + frame("hello"),
     {"a", "", "hello"},
     "\"input closed\"",
     ""},
    {"ends inside a value",
     frame("a") + cut_hello,
     {"a"},
     "\"input closed in the middle of data\"",
     cut_hello},
    {"bad length after a value", frame("a") + negative_length + frame("b"), {"a"}, dead_error, ""},
};

// Every input from every source in pieces of every size from 1 byte to the whole input, all
// at once.
void every_input_from(source s) {
    // Shared by the callbacks of all the runs. It goes up as runs start and down as they end, and
    // this relies on callbacks running after the loops: one run inside them could bring it to zero
    // while other runs were still to start.
    auto remaining = std::make_shared<int>(0);
    for (const input_case& c : inputs) {
        // The 33 bytes of "three values" give 33 runs. The lower bound of 1 gives the empty input
        // a run too.
        for (size_t size = 1; size <= std::max<size_t>(c.bytes.size(), 1); ++size) {
            ++*remaining;
            collect(from(s, c.bytes, size), [c, remaining](const Values& values, const Out& o) {
                check(values == c.values, c.name);
                check_text(error_text(o), c.error, c.name);
                if (const auto* m =
                        std::get_if<Outcome::Input_closed_in_the_middle_of_data<V, unit>>(&o)) {
                    Buffer b = m->buffer;
                    check(!plinth::Unpack_buffer::is_empty(b).ok_value(), "bytes are kept");
                    // The 12 bytes kept leave "lo" to feed. Getting "hello" back shows that the
                    // outcome's buffer lost nothing and can still be used.
                    std::string more = frame("hello").substr(c.rest.size());
                    check(plinth::Unpack_buffer::feed_string(b, more).is_ok(), "fed the rest");
                    check(plinth::Plinth_queue::to_list(
                              plinth::Unpack_buffer::unpack(b).ok_value()) == Values{"hello"},
                          "the kept bytes complete the value");
                }
                if (--*remaining == 0) {
                    end_child(true);
                }
            });
        }
    }
}

// After the scheduler has had time to run everything that can run.
void later(std::function<void()> f) {
    // For checks that something does not happen, where there is no event to wait for.
    Deferred::upon(Clock::after(0.02), [f](unit) { f(); });
}

// `f`, a while after the pipe has a value to read.
void after_a_value(const Pipe::Reader::t<V>& p, std::function<void()> f) {
    Deferred::upon(Pipe::values_available(p), [f](const auto&) { later(f); });
}

// A buffer that has met bad data refuses every feed.
Buffer dead_buffer() {
    Buffer b = buffer();
    check(plinth::Unpack_buffer::feed_string(b, negative_length).is_ok(), "fed");
    // Feeding only stores the bytes; it is this unpack that meets the length of -1 and turns the
    // buffer bad, so it must come before the buffer is handed out.
    check(plinth::Unpack_buffer::unpack(b).is_error(), "bad data");
    return b;
}

const std::vector<Child_case> cases = {
    {"every input from a reader", [] { every_input_from(source::Reader); }},
    {"every input from one batch of strings", [] { every_input_from(source::One_batch); }},
    {"every input from a batch per string", [] { every_input_from(source::Batch_per_piece); }},
    {"a refused string drops the rest of its batch",
     [] {
         auto [in, w] = Pipe::create<std::string>();
         // Both strings are in the pipe before the run starts, so one read takes them as one
         // batch.
         for (const std::string& s : {frame("a"), frame("b")}) {
             Pipe::write_without_pushback(w, s);
         }
         collect(unpack_from_string_pipe(dead_buffer(), in),
                 [](const Values& values, const Out& o) {
                     check(values.empty(), "no values");
                     check_text(error_text(o), dead_error, "the buffer's error");
                     end_child(true);
                 });
     }},
    {"a closed output hands back the values and the buffer",
     [] {
         auto [in, w] = Pipe::create<std::string>();
         Run run = unpack_from_string_pipe(buffer(), in);
         // Closed before any input is there, so the first batch already finds the output closed
         // and its values go into the outcome.
         Pipe::close_read(run.first);
         // 21 bytes: two whole frames and a single byte of a third header, which has to stay in
         // the buffer.
         Pipe::write_without_pushback(w, frame("a") + frame("b") + "x");
         Deferred::upon(run.second, [](const Out& o) {
             const auto& c = std::get<Outcome::Output_closed<V, unit>>(o);
             check_text(text(o), "(Output_closed(a b)" + buffer_text(c.buffer) + ")",
                        "the unwritten values");
             check(!plinth::Unpack_buffer::is_empty(c.buffer).ok_value(), "the byte is kept");
             check(error_text(o) == "\"output closed\"", "to_error");
             end_child(true);
         });
     }},
    {"a closed output stops a batch that completes no value",
     [] {
         auto [in, w] = Pipe::create<std::string>();
         Run run = unpack_from_string_pipe(buffer(), in);
         Pipe::close_read(run.first);
         // One byte of a header completes no value. The input stays open, so if the close were not
         // looked at before the emptiness, the run would repeat and never end.
         Pipe::write_without_pushback(w, "x");
         Deferred::upon(run.second, [](const Out& o) {
             check(plinth::Plinth_queue::is_empty(
                       std::get<Outcome::Output_closed<V, unit>>(o).values),
                   "none");
             end_child(true);
         });
     }},
    {"a closed output stops the reader at its next chunk",
     [] {
         // The two frames, 20 bytes, fit in the reader's 64, so one chunk can bring both values.
         Run run = from_reader(frame("a") + frame("b"), 64);
         Pipe::close_read(run.first);
         Deferred::upon(run.second, [](const Out& o) {
             const auto& c = std::get<Outcome::Output_closed<V, unit>>(o);
             check(plinth::Plinth_queue::to_list(c.values) == Values{"a", "b"}, "unwritten");
             end_child(true);
         });
     }},
    {"a full output holds back the strings",
     [] {
         auto [in, w] = Pipe::create<std::string>();
         Run run = unpack_from_string_pipe(buffer(), in);
         Pipe::write_without_pushback(w, frame("a") + frame("b"));
         later([in, w, run] {
             // Written only after the first batch has been handled; written earlier, "c" could
             // join that batch and nothing would be left to hold back.
             Pipe::write_without_pushback(w, frame("c"));
             later([in, w, run] {
                 // "a" and "b" wait unread in the output, so the run has not gone back to its
                 // input and "c" is still there.
                 check(Pipe::length(run.first) == 2 && Pipe::length(in) == 1, "held back");
                 // Takes "a" and "b" together, which leaves the output empty and lets the run read
                 // "c".
                 Deferred::upon(Pipe::read_(run.first), [in, w, run](const auto&) {
                     later([in, w, run] {
                         check(Pipe::length(in) == 0 && Pipe::length(run.first) == 1, "read on");
                         Pipe::close(w);
                         collect(run, [](const Values& values, const Out& o) {
                             check(values == Values{"c"} && text(o) == "Input_closed", "end");
                             end_child(true);
                         });
                     });
                 });
             });
         });
     }},
    {"a full output holds back the reader",
     [] {
         // Each check waits for a value to come, then a while longer to see that no more does.
         Run run = from_reader(frame("a") + frame("b") + frame("c"), 10);
         // A frame of one letter is exactly the 10 bytes of the reader's buffer, so each chunk
         // brings one value and the output's length counts the chunks.
         after_a_value(run.first, [run] {
             check(Pipe::length(run.first) == 1, "one chunk read");
             Deferred::upon(Pipe::read(run.first), [run](const auto&) {
                 after_a_value(run.first, [run] {
                     check(Pipe::length(run.first) == 1, "one more chunk read");
                     collect(run, [](const Values& values, const Out& o) {
                         check(values == Values{"b", "c"} && text(o) == "Input_closed", "end");
                         end_child(true);
                     });
                 });
             });
         });
     }},
    {"a reader that raises",
     [] {
         // Reading a directory fails.
         Deferred::upon(Reader::open_file("/"), [](const Reader::t& r) {
             // Opening a directory works and reading it raises; `unpack_from_reader` catches the
             // exception and makes it the outcome.
             collect(unpack_from_reader(buffer(), r), [](const Values& values, const Out& o) {
                 check(values.empty(), "no values");
                 std::string e = error_text(o);
                 // Only the start and the system's message are compared, as the rest of the
                 // exception's text is not this test's concern.
                 check(e.starts_with("(\"unpack error\"") &&
                           e.find("Is a directory") != std::string::npos,
                       "the reading's exception");
                 end_child(true);
             });
         });
     }},
};

TEST(UnpackSequence, Runs) {
    nimbic::test::expect_child_cases(cases);
}

TEST(UnpackSequence, OutcomeForms) {
    Buffer b = buffer();
    plinth::Plinth_queue::t<V> q = plinth::Plinth_queue::of_list(Values{"a"});
    struct form {
        Out outcome;
        std::string sexp;
        std::string error;
    };
    // Taken from the buffer instead of written out, so that the test does not depend on how a
    // buffer prints.
    const std::string alive = buffer_text(b);
    // A vector copies the elements of its initializer list, so the copy constructor of
    // `Output_closed` runs here too, and the copied queue must still print as `(a)`.
    const std::vector<form> forms = {
        {Outcome::Input_closed{}, "Input_closed", "\"input closed\""},
        {Outcome::Input_closed_in_the_middle_of_data<V, unit>{b},
         "(Input_closed_in_the_middle_of_data" + alive + ")",
         "\"input closed in the middle of data\""},
        {Outcome::Output_closed<V, unit>{plinth::Plinth_queue::copy(q), b},
         "(Output_closed(a)" + alive + ")", "\"output closed\""},
        {Outcome::Unpack_error{plinth::Error::of_string("boom")}, "(Unpack_error boom)",
         "(\"unpack error\"boom)"},
    };
    for (const form& f : forms) {
        EXPECT_EQ(text(f.outcome), f.sexp);
        EXPECT_EQ(error_text(f.outcome), f.error);
    }
}

}  // namespace
}  // namespace nimbic::Unpack_sequence
