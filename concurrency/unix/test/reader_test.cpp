/*
 * Runs a table of reading operations over a pipe, a socket and a file with several reader buffer
 * sizes, and compares what each gives with one expected text. A row's function reads from a new
 * reader until the end and renders the results as a transcript, mostly through `collect`, which
 * joins the pieces with "|". The test turns each combination into a Scenario, and run_scenarios
 * runs them one after another under a single scheduler in a death test's child process. The child
 * gathers the differences, prints them and reports the verdict by its exit status.
 */
#include "concurrency/unix/reader.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/unix_descriptors.hpp"
#include "base/plinth/lib/unix_sockets.hpp"
#include "base/sexp/conv.hpp"
#include "base/sexp/printer.hpp"
#include "base/wirepack/lib/write_ml.hpp"
#include "concurrency/kernel/clock.hpp"
#include "concurrency/kernel/pipe_fold.hpp"
#include "concurrency/unix/reader_pipe.hpp"
#include "concurrency/unix/reader_read.hpp"
#include "concurrency/unix/reader_sexp.hpp"
#include "concurrency/unix/reader_wirepack.hpp"
#include "concurrency/unix/sexp_failure.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Sexp = parenlib::Sexp;
using plinth::unit;
using text = Deferred::t<std::string>;

// ---- where the bytes come from ----

enum class source { Pipe, Socket, File };
const char* source_name(source s) {
    switch (s) {
    case source::Pipe:
        return "pipe";
    case source::Socket:
        return "socket";
    case source::File:
        return "file";
    }
    // Reached when s holds none of the enumerators.
    return "";
}

void write_all(Unix::File_descr::t d, const std::string& bytes) {
    // A write may take fewer bytes than offered, so each round goes on from the first byte not yet
    // written. An empty input writes nothing.
    for (size_t done = 0; done < bytes.size();) {
        done += static_cast<size_t>(Unix::write(d, std::string_view(bytes).substr(done)));
    }
}

std::string temp_file(const std::string& bytes) {
    // The counter gives each call in a process its own file name. It starts again in the next
    // process, where opening the stream truncates a file left under the same name.
    static int n = 0;
    std::string name = testing::TempDir() + "reader_test_" + std::to_string(++n);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the bytes are there before anyone opens it by name.
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// A descriptor holding `bytes` and then the end of the input.
Fd::t fd_with(source s, const std::string& bytes) {
    switch (s) {
    case source::Pipe: {
        auto [r, w] = Unix::pipe();
        // All bytes are written before a reader exists, so an input has to fit in the kernel's
        // pipe buffer; a longer one would block here with nobody to drain it. The socket below has
        // the same limit.
        write_all(w, bytes);
        // With the last write end closed, the reader meets the end of the input after the bytes;
        // left open, the reads would wait for more.
        Unix::close(w);
        return Fd::create(Fd::Kind::Fifo{}, r, plinth::Info::of_string("pipe"));
    }
    case source::Socket: {
        auto [a, b] =
            Unix::socketpair(Unix::socket_domain::PF_UNIX_, Unix::socket_type::SOCK_STREAM_, 0);
        write_all(b, bytes);
        // Closing the peer is what ends the input on a socket.
        Unix::close(b);
        return Fd::create(Fd::Kind::Socket{Fd::Kind::socket_state::Active}, a,
                          plinth::Info::of_string("socket"));
    }
    case source::File: {
        // The file exists already and is opened without a create flag, so the permission bits play
        // no part.
        Unix::File_descr::t d =
            Unix::openfile(temp_file(bytes), {Unix::open_flag::O_RDONLY_}, {.perm = 0});
        return Fd::create(Fd::Kind::File{}, d, plinth::Info::of_string("file"));
    }
    }
    // Reached when s holds none of the enumerators.
    throw parenlib::Failure("unknown source");
}

Reader::t reader_with(source s, const std::string& bytes, int64_t buf_len) {
    // The buffer length is what the test varies: with a short one, an operation has to refill in
    // the middle of a line, a length or an expression and still give the same result.
    return Reader::create(fd_with(s, bytes), {.buf_len = buf_len});
}

// ---- transcripts: what a read gives, in one comparable text ----

std::string render_exn(const std::exception_ptr& e) {
    // The leading word makes a failure an ordinary text, which run_scenarios compares like any
    // transcript.
    return "raised " + Sexp::to_string_mach(Sexp_failure::sexp_of_exn(Monitor::extract_exn(e)));
}

// Repeats `step` (a deferred piece of transcript, or nothing at the end), joining with "|".
text collect(std::function<Deferred::t<std::optional<std::string>>()> step) {
    // Shared, because the steps run after this function has returned and all of them append to the
    // same text. The separator goes in when the text so far is not empty, so the pieces "a", ""
    // and "b" give "a||b", while "" followed by "a" gives just "a".
    auto out = std::make_shared<std::string>();
    return Deferred::map(Deferred::repeat_until_finished<unit, std::string>(
                             unit{},
                             [step, out](unit) {
                                 using Step = Deferred::repeat_or_finished<unit, std::string>;
                                 return Deferred::map(
                                     step(), [out](const std::optional<std::string>& piece) {
                                         // No piece means the end: the loop finishes with the text
                                         // gathered so far and adds nothing.
                                         if (!piece) {
                                             return Step{Deferred::Finished<std::string>{*out}};
                                         }
                                         *out += (out->empty() ? "" : "|") + *piece;
                                         return Step{Deferred::Repeat<unit>{}};
                                     });
                             }),
                         [](const std::string& s) { return s; });
}

template <typename A, typename F>
text results_until_eof(F read, std::function<std::string(const A&)> show) {
    // The end of the input takes two steps: the first sets the flag and gives the piece "Eof", the
    // second finds the flag set and gives nothing, which stops `collect`. Ending at once would
    // leave "Eof" out of the transcript, and without the flag the reader would be read again after
    // its end.
    auto done = std::make_shared<bool>(false);
    return collect([read, show, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
        return Deferred::map(read(), [show, done](const Reader::Read_result::t<A>& x) {
            if (const auto* ok = std::get_if<Reader::Read_result::Ok<A>>(&x)) {
                return std::optional<std::string>(show(ok->value));
            }
            *done = true;
            return std::optional<std::string>("Eof");
        });
    });
}

template <typename T>
text pipe_contents(const Reader::t& r, const Pipe::Reader::t<T>& p,
                   std::function<std::string(const T&)> show) {
    // The list is complete once the pipe is closed, so a pipe that stays open would hold the
    // transcript back until the scenario times out.
    return Deferred::map(Pipe::to_list(p), [r, show](const std::vector<T>& xs) {
        std::string out;
        for (const T& x : xs) {
            // Every element is followed by the separator, even an empty one, and the closing word
            // comes last: "a" and "" give "a||closed", and no elements give "closed" alone.
            out += show(x) + "|";
        }
        // The reader's close has finished by the time the pipe is closed.
        return out + (Deferred::is_determined(Reader::close_finished(r)) ? "closed" : "open");
    });
}

std::string show_until(const Reader::Read_until::with_max& x) {
    // The alternatives with text show it after their label, so an empty piece appears as "Ok "
    // with a trailing space. The last branch is for the alternative without text, which is why the
    // choice is made at compile time.
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Reader::Read_until::Ok>) {
                return "Ok " + v.value;
            } else if constexpr (std::is_same_v<V, Reader::Read_until::Eof_without_delim>) {
                return "Eof_without_delim " + v.value;
            } else if constexpr (std::is_same_v<V, Reader::Read_until::Max_exceeded>) {
                return "Max_exceeded " + v.value;
            } else {
                return "Eof";
            }
        },
        x);
}

text until_all(const Reader::t& r, Reader::Delimiter::t d, bool keep) {
    auto done = std::make_shared<bool>(false);
    return collect([r, d, keep, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
        // Only Eof ends the loop. Text left without a delimiter is reported first and the next
        // read must then give Eof: "ab,cd" split at commas and kept gives "Ok ab,",
        // "Eof_without_delim cd" and "Eof".
        return Deferred::map(
            Reader::read_until(r, d, keep), [done](const Reader::Read_until::t& x) {
                *done = std::holds_alternative<Reader::Read_until::Eof>(x);
                // Each alternative is rewrapped in the wider with_max variant, so that one
                // function can show the results of both.
                return std::optional<std::string>(std::visit(
                    [](const auto& v) { return show_until(Reader::Read_until::with_max{v}); }, x));
            });
    });
}

text bounded_lines(const Reader::t& r, int64_t max_len) {
    auto done = std::make_shared<bool>(false);
    return collect([r, max_len, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
        // A line that is too long does not end the loop; reading goes on after the character that
        // exceeded the limit. With a limit of 4, "abcde\nxy" gives Too_long once "e" is taken,
        // then the rest of that line as an empty "Ok ", then "xy" without a newline. With a limit
        // of 0, the "\r" of "\r\n" is already too long.
        return Deferred::map(
            Reader::read_bounded_line(r, max_len), [done](const Reader::Bounded_line::t& x) {
                namespace B = Reader::Bounded_line;
                std::string s;
                if (const auto* ok = std::get_if<B::Ok>(&x)) {
                    s = "Ok " + ok->line;
                } else if (const auto* e = std::get_if<B::Eof_without_newline>(&x)) {
                    s = "Eof_without_newline " + e->partial;
                } else if (std::holds_alternative<B::Too_long>(x)) {
                    s = "Too_long";
                } else {
                    s = "Eof";
                    *done = true;
                }
                return std::optional<std::string>(s);
            });
    });
}

text really_read_all(const Reader::t& r, int64_t n) {
    auto done = std::make_shared<bool>(false);
    return collect([r, n, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
        // Each round gets a new string of n dots, so a byte that was not filled in shows up as a
        // dot instead of as data from the round before.
        auto s = std::make_shared<std::string>(static_cast<size_t>(n), '.');
        return Deferred::map(Reader::really_read(r, s), [s, done](const Reader::Really_read::t& x) {
            // A short read carries the number of bytes that did arrive, and just those are shown.
            // Ten bytes read by fours give two full pieces and then "Eof 2 ij". The flag makes the
            // next step end the transcript.
            if (const auto* eof = std::get_if<Reader::Really_read::Eof>(&x)) {
                *done = true;
                return std::optional<std::string>("Eof " + std::to_string(eof->count) + " " +
                                                  s->substr(0, static_cast<size_t>(eof->count)));
            }
            return std::optional<std::string>(*s);
        });
    });
}

std::string show_sexp(const Sexp::t& s) {
    return Sexp::to_string_mach(s);
}
std::string show_string(const std::string& s) {
    return s;
}

std::string frame(const std::string& body) {
    // Room for an eight-byte header, one byte for the string's own length and the text; a body
    // whose length needs more than one byte would not fit.
    parenlib::Bigstring::t b(8 + 1 + static_cast<int64_t>(body.size()));
    // The body is written first, after the space for the header, since the header holds the body's
    // encoded size, known only from the position returned. For "hello" the body runs from 8 to 14,
    // so the header says 6.
    int64_t pos = wirepack::Write_ml::bin_write_string(b, 8, body);
    wirepack::Write_ml::bin_write_int_64bit(b, 0, pos - 8);
    return parenlib::Bigstring::sub_string(b, 0, pos);
}

// ---- every reading operation over every source and small buffers ----

struct Op_case {
    const char* op;
    std::string input;
    // Called with a new reader for each scenario; state that a row needs is made inside the
    // function, so no run sees another's.
    std::function<text(const Reader::t&)> run;
    std::string expected;
};

std::vector<Op_case> op_cases() {
    // Named because two rows use it, one of them with an empty input that must give "Eof" at once.
    auto chars = [](const Reader::t& r) {
        return results_until_eof<char>([r] { return Reader::read_char(r); },
                                       [](char c) { return std::string(1, c); });
    };
    return {
        {"read", "hello, world",
         [](const Reader::t& r) {
             // Reading starts at position 1 of five, so one read gives at most four bytes, and
             // they are shown from position 1 on. The string is shared by all reads of the run,
             // and each piece is copied out before the next read overwrites it. How many bytes
             // come at a time depends on the buffer, hence the "*".
             auto s = std::make_shared<std::string>(5, '.');
             return results_until_eof<int64_t>(
                 [r, s] { return Reader::read(r, s, {.pos = 1}); },
                 [s](int64_t n) { return s->substr(1, static_cast<size_t>(n)); });
         },
         "*"},
        {"read_bigsubstring", "abcdefg",
         [](const Reader::t& r) {
             // One function fills b and the other shows it, each through its own captured copy, so
             // this relies on the copies sharing their bytes.
             parenlib::Bigstring::t b(3);
             return results_until_eof<int64_t>(
                 [r, b] { return Reader::read_bigsubstring(r, plinth::Bigsubstring::create(b)); },
                 [b](int64_t n) { return parenlib::Bigstring::sub_string(b, 0, n); });
         },
         "*"},
        {"read_char", "ab\ncd", chars, "a|b|\n|c|d|Eof"},
        {"read_char", "", chars, "Eof"},
        {"really_read", "abcdefghij", [](const Reader::t& r) { return really_read_all(r, 4); },
         "abcd|efgh|Eof 2 ij"},
        {"read_until", "ab,cd,,e",
         [](const Reader::t& r) { return until_all(r, Reader::Delimiter::Char{','}, false); },
         "Ok ab|Ok cd|Ok |Eof_without_delim e|Eof"},
        {"read_until keep", "ab,cd",
         [](const Reader::t& r) { return until_all(r, Reader::Delimiter::Char{','}, true); },
         "Ok ab,|Eof_without_delim cd|Eof"},
        {"read_until pred", "x1yy2",
         [](const Reader::t& r) {
             // Any digit ends a piece and is dropped. As "x1yy2" ends with a delimiter, no partial
             // piece precedes the Eof.
             return until_all(
                 r, Reader::Delimiter::Pred{[](char c) { return std::isdigit(c) != 0; }}, false);
         },
         "Ok x|Ok yy|Eof"},
        {"read_line", "x\r\ny\n\nlast\r",
         [](const Reader::t& r) {
             // A "\r" is dropped when a newline follows it, but the last line has no newline and
             // keeps its own. With a one-byte buffer the two characters arrive in separate
             // refills.
             return results_until_eof<std::string>([r] { return Reader::read_line(r); },
                                                   show_string);
         },
         "x|y||last\r|Eof"},
        {"read_bounded_line", "abcd\nabcde\nxy",
         [](const Reader::t& r) { return bounded_lines(r, 4); },
         "Ok abcd|Too_long|Ok |Eof_without_newline xy|Eof"},
        {"read_bounded_line", "\r\n\n", [](const Reader::t& r) { return bounded_lines(r, 0); },
         "Too_long|Ok |Ok |Eof"},
        {"recv", "3\nabc0\n5\r\nhello",
         [](const Reader::t& r) {
             // A decimal length on a line of its own, ended by "\n" or "\r\n", is followed by that
             // many bytes, and the next length comes right after them: 3 gives "abc", 0 gives an
             // empty piece and 5 gives "hello".
             return results_until_eof<std::string>([r] { return Reader::recv(r); }, show_string);
         },
         "abc||hello|Eof"},
        {"read_sexp", "(a b) c ; comment\n\"q r\" (nested (x))#|x|#",
         [](const Reader::t& r) {
             // Comments between expressions give no piece, and the block comment at the end must
             // lead to Eof, not to an error. The nested list is shown in the machine layout, so
             // its inner space disappears.
             return results_until_eof<Sexp::t>([r] { return Reader::read_sexp(r); }, show_sexp);
         },
         "(a b)|c|\"q r\"|(nested(x))|Eof"},
        {"read_sexp", "  \n ",
         [](const Reader::t& r) {
             // Blank space alone holds no expression, so the first result is Eof.
             return results_until_eof<Sexp::t>([r] { return Reader::read_sexp(r); }, show_sexp);
         },
         "Eof"},
        {"read_sexps", "(a) b (c d)",
         [](const Reader::t& r) {
             return pipe_contents<Sexp::t>(r, Reader::read_sexps(r), show_sexp);
         },
         "(a)|b|(c d)|closed"},
        {"read_wirepack", frame("hello") + frame("") + frame("wire"),
         [](const Reader::t& r) {
             // The middle frame holds an empty string, which must come out as an empty piece and
             // not be taken for the end.
             return results_until_eof<std::string>(
                 [r] { return Reader::read_wirepack(r, wirepack::Type_class::bin_string.reader); },
                 show_string);
         },
         "hello||wire|Eof"},
        {"lines", "a\nb\r\n\nc",
         [](const Reader::t& r) {
             // The last line is delivered although no newline ends it, and the empty line before
             // it is kept.
             return pipe_contents<std::string>(r, Reader::lines(r), show_string);
         },
         "a|b||c|closed"},
        {"lines", "",
         [](const Reader::t& r) {
             return pipe_contents<std::string>(r, Reader::lines(r), show_string);
         },
         "closed"},
        {"contents", "some bytes\nand more", [](const Reader::t& r) { return Reader::contents(r); },
         "some bytes\nand more"},
        {"pipe", "chunked input",
         [](const Reader::t& r) {
             // Taken before the pipe starts reading, as the limit for every chunk that comes out
             // of it.
             int64_t buf_len = r->buf.length();
             return Deferred::map(Pipe::to_list(Reader::pipe(r)),
                                  [buf_len](const std::vector<std::string>& chunks) {
                                      std::string all;
                                      for (const std::string& c : chunks) {
                                          if (static_cast<int64_t>(c.size()) > buf_len) {
                                              // Returned in place of the text, so a chunk that is
                                              // too long shows up as a mismatch with its reason.
                                              return std::string("chunk longer than the buffer");
                                          }
                                          all += c;
                                      }
                                      return all;
                                  });
         },
         "chunked input"},
        {"read_one_chunk_at_a_time_until_eof", "one chunk at a time",
         [](const Reader::t& r) {
             auto all = std::make_shared<std::string>();
             return Deferred::map(
                 Reader::read_one_chunk_at_a_time_until_eof<int64_t>(
                     r,
                     [all](const parenlib::Bigstring::t& b, int64_t pos, int64_t len) {
                         *all += parenlib::Bigstring::sub_string(b, pos, len);
                         // The handler asks for more after every chunk, so the operation has to
                         // run to the end of the input; a result other than Eof is shown as
                         // "Stopped" and fails the comparison.
                         return Deferred::return_(
                             Reader::Handle_chunk::t<int64_t>{Reader::Handle_chunk::Continue{}});
                     }),
                 [all](const Reader::Chunk_result::t<int64_t>& x) {
                     return *all + (std::holds_alternative<Reader::Chunk_result::Eof>(x)
                                        ? "|Eof"
                                        : "|Stopped");
                 });
         },
         "one chunk at a time|Eof"},
        {"transfer", "transferred",
         [](const Reader::t& r) {
             auto [pr, pw] = Pipe::create<std::string>();
             // Draining starts before the transfer, so the transfer has a consumer from its first
             // chunk.
             text got = pipe_contents<std::string>(r, pr, show_string);
             // The pipe is closed here once the transfer is done, which lets the list above
             // complete. The reader is not closed by this, so the expected text ends in "open".
             Deferred::upon(Reader::transfer(r, pw), [pw](unit) { Pipe::close(pw); });
             return Deferred::map(got, [](const std::string& s) {
                 std::string all;
                 for (char c : s) {
                     // Chunk borders depend on the buffer size, so the separators are removed
                     // before comparing.
                     if (c != '|') {
                         all += c;
                     }
                 }
                 return all;
             });
         },
         "transferredopen"},
    };
}

// "*" stands for the input followed by "|Eof" with the pieces joined.
std::string expected_of(const Op_case& c) {
    return c.expected == "*" ? c.input + "|Eof" : c.expected;
}
std::string joined(const std::string& transcript) {
    std::string out;
    // Only the separator before the final "Eof" stays: "hel|lo|Eof" becomes "hello|Eof". Without
    // that ending rfind gives npos, which equals no index, and all separators go. Inputs of "*"
    // rows must not contain "|" themselves, as it would be removed here but kept in the expected
    // text.
    size_t eof = transcript.rfind("|Eof");
    for (size_t i = 0; i < transcript.size(); ++i) {
        if (transcript[i] != '|' || i == eof) {
            out += transcript[i];
        }
    }
    return out;
}

// One scenario: a transcript, or what was raised.
struct Scenario {
    std::string name;
    std::function<text()> run;
    std::string expected;
    // Compare only the start of the transcript.
    bool prefix = false;
};

// Runs every scenario in order inside the process's scheduler, then ends the process: status 0
// after printing "all scenarios passed", else status 1 after listing the differences.
void run_scenarios(std::vector<Scenario> scenarios) {
    auto all = std::make_shared<std::vector<Scenario>>(std::move(scenarios));
    Unix_scheduler::go_main([all] {
        auto failures = std::make_shared<std::string>();
        Deferred::t<unit> done = Deferred::List::iter(*all, [failures](const Scenario& s) {
            using outcome = Monitor::detail::outcome<std::string>;
            // Inside, try_with turns a raised error into a value; outside, the timeout bounds the
            // wait. Either way the iteration goes on, so one bad scenario does not hide the
            // results of the others.
            return Deferred::map(
                Clock::with_timeout(5.0, Monitor::try_with([s] { return s.run(); })),
                [s, failures](const Clock::timeout_result<outcome>& r) {
                    if (std::holds_alternative<Clock::Timeout>(r)) {
                        *failures += s.name + ": timed out\n";
                        return unit{};
                    }
                    const outcome& x = std::get<Clock::Result<outcome>>(r).value;
                    // An error becomes text as well, so a scenario may expect a particular
                    // failure.
                    std::string got = x.is_ok() ? x.ok_value() : render_exn(x.error_value());
                    // Searching backwards from position 0 can match only at the start, which makes
                    // this a prefix test.
                    bool same = s.prefix ? got.rfind(s.expected, 0) == 0 : got == s.expected;
                    if (!same) {
                        *failures += s.name + ": expected [" + s.expected + "] got [" + got + "]\n";
                    }
                    return unit{};
                });
        });
        Deferred::upon(done, [failures](unit) {
            // Printed on standard error because that is the stream a death test matches against
            // its pattern.
            std::fputs(failures->empty() ? "all scenarios passed\n" : failures->c_str(), stderr);
            std::fflush(stderr);
            // Ends the process at once, without static destructors or exit handlers, so nothing
            // that is still running can change the status. It need not flush open streams, hence
            // the flush before it.
            std::_Exit(failures->empty() ? 0 : 1);
        });
    });
}

struct Reader_scenarios : testing::Test {
    // In this style the child starts the test program afresh and runs the test up to the
    // death-test statement, instead of continuing from a fork of a process that may have threads.
    // The scenario list is therefore built again in the child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Reader_scenarios, EveryReadingOperationOnEverySourceAndBufferSize) {
    std::vector<Scenario> scenarios;
    for (const Op_case& c : op_cases()) {
        for (source s : {source::Pipe, source::Socket, source::File}) {
            // Sizes 1 to 5 put the buffer's end inside delimiters, lengths and short words, while
            // 4096 holds any of these inputs whole. With three sources, each row runs 3 * 6 = 18
            // times.
            for (int64_t buf_len : {1, 2, 3, 4, 5, 4096}) {
                std::string name =
                    std::string(c.op) + " on " + source_name(s) + " buf " + std::to_string(buf_len);
                bool join = c.expected == "*";
                // The row and the settings are captured by value, because the scenarios run after
                // these loops have ended and the table is gone. Descriptors and files are made
                // only when a scenario runs.
                scenarios.push_back(
                    {name,
                     [c, s, buf_len, join] {
                         return Deferred::map(
                             c.run(reader_with(s, c.input, buf_len)),
                             [join](const std::string& t) { return join ? joined(t) : t; });
                     },
                     join ? c.input + "|Eof" : expected_of(c)});
            }
        }
    }
    // Both have to hold: status 0 and the success message. On a failure the child's output lists
    // each scenario that differs, by name.
    EXPECT_EXIT(run_scenarios(scenarios), testing::ExitedWithCode(0), "all scenarios passed");
}

}  // namespace
}  // namespace nimbic
