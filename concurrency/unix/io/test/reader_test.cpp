/*
 * Runs the reader's operations on pipes, sockets and files and compares what each gives, turned
 * into one text, with an expected text. A case becomes a Scenario, and expect_scenarios runs a
 * list of them one after another in a child process, which writes the transcripts to a file that
 * the parent reads back and checks. The child builds the list again, so both must build it in the
 * same order, because results are matched by index. The last two tests convert plain values and
 * need no scheduler.
 */
#include "concurrency/unix/io/reader.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/write_ml.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/reader_bin.hpp"
#include "concurrency/unix/io/reader_pipe.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/reader_sexp.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace Sexp = parenlib::Sexp;
using plinth::unit;
using text = Deferred::t<std::string>;

// ---- where the bytes come from ----

enum class source { Pipe, Socket, File };
// The name goes into the scenario's name, so that a failure tells which source it happened on.
const char* source_name(source s) {
    switch (s) {
    case source::Pipe:
        return "pipe";
    case source::Socket:
        return "socket";
    case source::File:
        return "file";
    }
    return "";
}

// One write may take fewer bytes than it was given, so the rest is offered again from where it
// stopped. The call blocks while a pipe or socket is full, and most callers have nobody reading
// yet, so their bytes must fit in what the kernel holds.
void write_all(Unix::File_descr::t d, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        done += static_cast<size_t>(Unix::write(d, std::string_view(bytes).substr(done)));
    }
}

std::string temp_file(const std::string& bytes) {
    // Named after the process too: test processes run side by side.
    static int n = 0;
    // The counter separates the files of one process. The file is not removed afterwards, so a
    // reader may open it at any later time.
    std::string name = testing::TempDir() + "reader_test_" + std::to_string(::getpid()) + "_" +
                       std::to_string(++n);
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before its name is handed out.
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// A descriptor holding `bytes` and then the end of the input.
Fd::t fd_with(source s, const std::string& bytes) {
    switch (s) {
    case source::Pipe: {
        auto [r, w] = Unix::pipe();
        write_all(w, bytes);
        // Without this close the reader would wait after the last byte, since a pipe ends only
        // when its writing end is gone.
        Unix::close(w);
        return Fd::create(Fd::Kind::Fifo{}, r, plinth::Info::of_string("pipe"));
    }
    case source::Socket: {
        auto [a, b] =
            Unix::socketpair(Unix::socket_domain::PF_UNIX_, Unix::socket_type::SOCK_STREAM_, 0);
        write_all(b, bytes);
        // Nothing was sent towards b, so closing it leaves no unread bytes behind and the other
        // side sees an orderly end. The scenario about a reset connection relies on the opposite.
        Unix::close(b);
        return Fd::create(Fd::Kind::Socket{Fd::Kind::socket_state::Active}, a,
                          plinth::Info::of_string("socket"));
    }
    case source::File: {
        Unix::File_descr::t d =
            Unix::openfile(temp_file(bytes), {Unix::open_flag::O_RDONLY_}, {.perm = 0});
        return Fd::create(Fd::Kind::File{}, d, plinth::Info::of_string("file"));
    }
    }
    throw parenlib::Failure("unknown source");
}

Reader::t reader_with(source s, const std::string& bytes, int64_t buf_len) {
    return Reader::create(fd_with(s, bytes), {.buf_len = buf_len});
}

// Closes `r` and `other` once `r` has taken bytes in, however late a loaded machine reads
// them (or after half a minute, to end a stuck test).
void close_once_taken_in(const Reader::t& r, const Reader::t& other, int tries_left = 6000) {
    // A position of 0 counts as nothing taken in yet. The check is repeated every 5 milliseconds,
    // and 6000 tries make the 30 seconds. Only r is watched; other is closed along with it,
    // whatever it has read.
    if (r->pos == 0 && tries_left > 0) {
        Deferred::upon(Clock::after(0.005), [r, other, tries_left](unit) {
            close_once_taken_in(r, other, tries_left - 1);
        });
        return;
    }
    Reader::close(r);
    Reader::close(other);
}

// ---- transcripts: what a read gives, in one comparable text ----

std::string render_exn(const std::exception_ptr& e) {
    // The exception goes through extract_exn first, so the text shows what was raised and not how
    // a monitor reports it.
    return "raised " + Sexp::to_string_mach(Sexp_failure::sexp_of_exn(Monitor::extract_exn(e)));
}

// Repeats `step` (a deferred piece of transcript, or nothing at the end), joining with "|".
text collect(std::function<Deferred::t<std::optional<std::string>>()> step) {
    // The text is shared by the steps, which run one after another. A bar is added only when the
    // text is not empty, so an empty first piece leaves no trace: the pieces "" and "a" give "a",
    // while "a", "" and "b" give "a||b".
    auto out = std::make_shared<std::string>();
    return Deferred::map(Deferred::repeat_until_finished<unit, std::string>(
                             unit{},
                             [step, out](unit) {
                                 using Step = Deferred::repeat_or_finished<unit, std::string>;
                                 return Deferred::map(
                                     step(), [out](const std::optional<std::string>& piece) {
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
    // The end is itself a piece, "Eof", so stopping takes one more step: the first sets the flag
    // and gives the piece, the next sees the flag and gives nothing. No further read is made after
    // the end.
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
    // The list is complete only when the pipe is closed, so a pipe that stays open would hang
    // here. Each item is followed by its bar, unlike in collect, so empty items stay visible and
    // an empty pipe gives just "closed".
    return Deferred::map(Pipe::to_list(p), [r, show](const std::vector<T>& xs) {
        std::string out;
        for (const T& x : xs) {
            out += show(x) + "|";
        }
        // The reader's close has finished by the time the pipe is closed.
        return out + (Deferred::is_determined(Reader::close_finished(r)) ? "closed" : "open");
    });
}

std::string show_until(const Reader::Read_until::with_max& x) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            // The choice is made at compile time because the plain end has no value member, and an
            // ordinary if would not compile for it.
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
    // Only the plain end stops the loop. Text without a final delimiter is followed by one more
    // read, which must give the end, as in "Eof_without_delim e|Eof".
    auto done = std::make_shared<bool>(false);
    return collect([r, d, keep, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
        return Deferred::map(
            Reader::read_until(r, d, keep), [done](const Reader::Read_until::t& x) {
                *done = std::holds_alternative<Reader::Read_until::Eof>(x);
                // The narrower result is put into the type that also knows a maximum, so that
                // show_until can display both.
                return std::optional<std::string>(std::visit(
                    [](const auto& v) { return show_until(Reader::Read_until::with_max{v}); }, x));
            });
    });
}

// Neither a line that is too long nor a last line without a newline stops the loop, so the
// transcript shows that reading goes on after the skipped line. A carriage return counts towards
// the maximum: with 0, the line "\r\n" is too long, while "\n" is an empty line.
text bounded_lines(const Reader::t& r, int64_t max_len) {
    auto done = std::make_shared<bool>(false);
    return collect([r, max_len, done]() -> Deferred::t<std::optional<std::string>> {
        if (*done) {
            return Deferred::return_(std::optional<std::string>());
        }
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
        // Each round gets a fresh string of dots, so a byte that was not filled in would show.
        // With 4 characters and the input "abcdefghij", the rounds give "abcd", "efgh" and then
        // "Eof 2 ij", where only the first two characters are taken from the string.
        auto s = std::make_shared<std::string>(static_cast<size_t>(n), '.');
        return Deferred::map(Reader::really_read(r, s), [s, done](const Reader::Really_read::t& x) {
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
    // The length of the body, a header and the string's own length prefix.
    parenlib::Bigstring::t b(8 + 9 + static_cast<int64_t>(body.size()));
    // The body is written first, at offset 8, because its length is known only afterwards. For
    // "hello" the prefix takes one byte, so the write ends at 14, the header gets 14 - 8 = 6, and
    // the frame is the first 14 bytes.
    int64_t pos = wirepack::Write_ml::bin_write_string(b, 8, body);
    wirepack::Write_ml::bin_write_int_64bit(b, 0, pos - 8);
    return parenlib::Bigstring::sub_string(b, 0, pos);
}

// ---- every reading operation over every source and small buffers ----

struct Op_case {
    // Several cases may share a name, as the three for read_sexp do; they differ in their input.
    const char* op;
    std::string input;
    // The same function runs on 18 readers, so state such as a target string has to be created
    // inside it, once for each run.
    std::function<text(const Reader::t&)> run;
    std::string expected;
};

// Each expected text must hold for every source and buffer length. Where the pieces depend on how
// the bytes arrive, as with read, the case uses "*" and the pieces are joined before they are
// compared, so such an input must not contain a bar itself.
std::vector<Op_case> op_cases() {
    auto chars = [](const Reader::t& r) {
        return results_until_eof<char>([r] { return Reader::read_char(r); },
                                       [](char c) { return std::string(1, c); });
    };
    // Comments give no value of their own, and block comments nest: "a #| b |# #| #| c |# |# "
    // gives only a.
    auto sexps = [](const Reader::t& r) {
        return results_until_eof<Sexp::t>([r] { return Reader::read_sexp(r); }, show_sexp);
    };
    auto lines = [](const Reader::t& r) {
        return pipe_contents<std::string>(r, Reader::lines(r), show_string);
    };
    return {
        {"read", "hello, world",
         [](const Reader::t& r) {
             // Reading starts at index 1, so the bytes are looked for from there. The string is
             // reused between reads, which works because each result is shown before the next read
             // starts.
             auto s = std::make_shared<std::string>(5, '.');
             return results_until_eof<int64_t>(
                 [r, s] { return Reader::read(r, s, {.pos = 1}); },
                 [s](int64_t n) { return s->substr(1, static_cast<size_t>(n)); });
         },
         "*"},
        {"read_bigsubstring", "abcdefg",
         [](const Reader::t& r) {
             // The copies of b held by the two functions refer to the same bytes, so what the read
             // puts in one is seen through the other.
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
             // Every digit is a delimiter and is dropped. The input ends with one, so nothing is
             // left over and the plain end follows at once.
             return until_all(
                 r, Reader::Delimiter::Pred{[](char c) { return std::isdigit(c) != 0; }}, false);
         },
         "Ok x|Ok yy|Eof"},
        {"read_line", "x\r\ny\n\nlast\r",
         [](const Reader::t& r) {
             // A carriage return is dropped only directly before a newline. The last line is ended
             // by the input and keeps its own.
             return results_until_eof<std::string>([r] { return Reader::read_line(r); },
                                                   show_string);
         },
         "x|y||last\r|Eof"},
        {"read_line", "a\r\n\r\n\r\r\nb\rc\n\n",
         [](const Reader::t& r) {
             // Just one carriage return is removed from each line: "\r\r\n" gives "\r", and the
             // one inside "b\rc" stays. With a one-byte buffer the return and the newline arrive
             // in different refills, and the answer has to be the same.
             return results_until_eof<std::string>([r] { return Reader::read_line(r); },
                                                   show_string);
         },
         "a||\r|b\rc||Eof"},
        {"read_bounded_line", "abcd\nabcde\nxy",
         [](const Reader::t& r) { return bounded_lines(r, 4); },
         "Ok abcd|Too_long|Eof_without_newline xy|Eof"},
        {"read_bounded_line", "\r\n\n", [](const Reader::t& r) { return bounded_lines(r, 0); },
         "Too_long|Ok |Eof"},
        {"read_bounded_line", "a very long move\n(1 2)\nlong again",
         [](const Reader::t& r) { return bounded_lines(r, 5); }, "Too_long|Ok (1 2)|Too_long|Eof"},
        {"read_bounded_line", "no bound\nat all",
         [](const Reader::t& r) { return bounded_lines(r, INT64_MAX); },
         "Ok no bound|Eof_without_newline at all|Eof"},
        {"recv", "3\nabc0\n5\r\nhello",
         [](const Reader::t& r) {
             // A message is its length on a line, then exactly that many bytes with nothing after
             // them. The length line may end with a carriage return, and a length of 0 gives an
             // empty message.
             return results_until_eof<std::string>([r] { return Reader::recv(r); }, show_string);
         },
         "abc||hello|Eof"},
        {"read_sexp", "(a b) c ; comment\n\"q r\" (nested (x))#|x|#", sexps,
         "(a b)|c|\"q r\"|(nested(x))|Eof"},
        {"read_sexp", "  \n ", sexps, "Eof"},
        {"read_sexp", "a #| b |# #| #| c |# |# ", sexps, "a|Eof"},
        {"read_sexps", "(a) b (c d)",
         [](const Reader::t& r) {
             return pipe_contents<Sexp::t>(r, Reader::read_sexps(r), show_sexp);
         },
         "(a)|b|(c d)|closed"},
        {"read_wirepack", frame("hello") + frame("") + frame("wire"),
         [](const Reader::t& r) {
             // The three frames of 14, 9 and 13 bytes follow each other directly, so taking one
             // byte too many or too few from one would spoil the next. With a one-byte buffer even
             // the length takes eight refills.
             return results_until_eof<std::string>(
                 [r] { return Reader::read_wirepack(r, wirepack::Type_class::bin_string.reader); },
                 show_string);
         },
         "hello||wire|Eof"},
        {"lines", "a\nb\r\n\nc", lines, "a|b||c|closed"},
        {"lines", "", lines, "closed"},
        {"contents", "some bytes\nand more", [](const Reader::t& r) { return Reader::contents(r); },
         "some bytes\nand more"},
        {"pipe", "chunked input",
         [](const Reader::t& r) {
             // How the input is cut into chunks is left open; the case asks only that no chunk
             // exceeds the buffer and that the chunks together are the input.
             int64_t buf_len = r->buf.length();
             return Deferred::map(Pipe::to_list(Reader::pipe(r)),
                                  [buf_len](const std::vector<std::string>& chunks) {
                                      std::string all;
                                      for (const std::string& c : chunks) {
                                          if (static_cast<int64_t>(c.size()) > buf_len) {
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
             text got = pipe_contents<std::string>(r, pr, show_string);
             // The transfer leaves the pipe open, so it is closed here; otherwise the list that
             // pipe_contents waits for would never be complete. The reader is not closed either,
             // which is why the text ends in "open".
             Deferred::upon(Reader::transfer(r, pw), [pw](unit) { Pipe::close(pw); });
             return Deferred::map(got, [](const std::string& s) {
                 std::string all;
                 for (char c : s) {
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
    // The bars between pieces go, but the one before the final Eof stays: "he|llo|Eof" becomes
    // "hello|Eof". Without such an ending the search gives a position that no index equals, and
    // all the bars are dropped.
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
    // It is called only inside the scheduler, in the child, so descriptors and readers belong in
    // here and not in the code that builds the list.
    std::function<text()> run;
    std::string expected;
    // Compare only the start of the transcript.
    bool prefix = false;
};

// Runs every scenario in order inside the process's scheduler, writes to `path` what each one
// gave (its transcript, what it raised, or that it timed out: the minute only ends a hung
// scenario), each preceded by its length on a line of its own, then ends the process.
void run_scenarios(std::vector<Scenario> scenarios, std::string path) {
    auto all = std::make_shared<std::vector<Scenario>>(std::move(scenarios));
    Unix_scheduler::go_main([all, path] {
        auto got = std::make_shared<std::vector<std::string>>();
        // One scenario has to finish before the next begins, because some compare the byte totals
        // of all readers before and after their work, and reads from another scenario would change
        // them.
        Deferred::t<unit> done = Deferred::List::iter(*all, [got](const Scenario& s) {
            using outcome = Monitor::detail::outcome<std::string>;
            return Deferred::map(
                Clock::with_timeout(60.0, Monitor::try_with([s] { return s.run(); })),
                [got](const Clock::timeout_result<outcome>& r) {
                    if (std::holds_alternative<Clock::Timeout>(r)) {
                        got->push_back("timed out");
                        return unit{};
                    }
                    const outcome& x = std::get<Clock::Result<outcome>>(r).value;
                    got->push_back(x.is_ok() ? x.ok_value() : render_exn(x.error_value()));
                    return unit{};
                });
        });
        Deferred::upon(done, [got, path](unit) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (const std::string& t : *got) {
                out << t.size() << '\n' << t;
            }
            // Closing comes before the stream is tested, so a failed flush is noticed too. It must
            // be explicit, since _Exit runs no destructors and unwritten text would be lost. An
            // exit code of 1 makes the parent's EXPECT_EXIT fail.
            out.close();
            std::_Exit(out ? 0 : 1);
        });
    });
}

std::vector<std::string> read_transcripts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    size_t n = 0;
    // Transcripts may contain newlines, so each is read by its length: "5\nhello" gives "hello",
    // and the next length starts right after it. A cut or malformed record ends the loop, and the
    // parent then finds too few results.
    while (in >> n && in.get() == '\n') {
        std::string t(n, '\0');
        if (!in.read(t.data(), static_cast<std::streamsize>(n))) {
            break;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Where the child leaves its transcripts. The child runs the test again from its start, so the
// parent's name reaches it through the environment it inherits.
std::string transcripts_file() {
    const char* var = "READER_TEST_TRANSCRIPTS";
    // The last argument of setenv keeps a value that is already there. In the child, its own name,
    // made from its own process id, is therefore discarded in favour of the inherited one. Later
    // tests in the same process also get the first name again.
    std::string own = testing::TempDir() + "reader_transcripts_" + std::to_string(::getpid());
    ::setenv(var, own.c_str(), 0);
    return std::getenv(var);
}

// The scenarios run in a death-test child, since the scheduler, once started, keeps the process
// until it ends; each one's transcript is checked here, under the scenario's name.
void expect_scenarios(const std::vector<Scenario>& scenarios) {
    std::string path = transcripts_file();
    // The path may have been used by an earlier test of this process. Removing the file keeps old
    // transcripts from being taken for new ones if the child writes nothing.
    std::remove(path.c_str());
    EXPECT_EXIT(run_scenarios(scenarios, path), testing::ExitedWithCode(0), "");
    std::vector<std::string> got = read_transcripts(path);
    std::remove(path.c_str());
    // The indexing below needs equal counts. The assertion leaves only this function, and a child
    // that stopped early is reported here instead of by reading past the end.
    ASSERT_EQ(got.size(), scenarios.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Scenario& s = scenarios[i];
        if (s.prefix) {
            EXPECT_THAT(got[i], testing::StartsWith(s.expected)) << s.name;
        } else {
            EXPECT_EQ(got[i], s.expected) << s.name;
        }
    }
}

struct Reader_scenarios : testing::Test {
    // This style starts the test program again for the child instead of going on in a copy of this
    // process. It has to be set before EXPECT_EXIT is reached, and it is what makes the child
    // rebuild the list and look up the path in its environment.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Reader_scenarios, EveryReadingOperationOnEverySourceAndBufferSize) {
    std::vector<Scenario> scenarios;
    for (const Op_case& c : op_cases()) {
        for (source s : {source::Pipe, source::Socket, source::File}) {
            // A length of 1 puts a refill between every two bytes, 2 to 5 move the cuts through
            // delimiters, headers and comments, and 4096 holds every one of these inputs whole.
            // With the three sources, each case runs 18 times.
            for (int64_t buf_len : {1, 2, 3, 4, 5, 4096}) {
                std::string name =
                    std::string(c.op) + " on " + source_name(s) + " buf " + std::to_string(buf_len);
                bool join = c.expected == "*";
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
    expect_scenarios(scenarios);
}

// The message of a failure and the first word of its value: "can not read from reader: in use".
std::string error_head(const Sexp::t& s) {
    // Anything that does not begin with a message is shown whole, so an unexpected failure stays
    // readable.
    if (s.is_atom() || s.items().empty() || !s.items()[0].is_atom()) {
        return Sexp::to_string_mach(s);
    }
    std::string out = s.items()[0].text();
    // Only the start of the second item is used, and later items are ignored. They may hold the
    // reader's own state, which changes from run to run. For (Failure "inside") the result is
    // "Failure: inside".
    if (s.items().size() > 1) {
        const Sexp::t& v = s.items()[1];
        if (v.is_atom()) {
            out += ": " + v.text();
        } else if (!v.items().empty() && v.items()[0].is_atom()) {
            out += ": " + v.items()[0].text();
        }
    }
    return out;
}
std::string head_of(const std::exception_ptr& e) {
    return error_head(Sexp_failure::sexp_of_exn(Monitor::extract_exn(e)));
}
// What `f` raised in the call, or "no failure".
template <typename F>
std::string raised_now(F f) {
    // For failures raised by the call itself, before any deferred is returned. What f returns is
    // dropped, so a failure that arrives later would not be seen and the answer would be "no
    // failure".
    try {
        f();
    } catch (...) {
        return head_of(std::current_exception());
    }
    return "no failure";
}
// What the deferred of `f` raised, or its value shown.
template <typename F>
text raised_later(F f) {
    // A failure raised while f is being called is caught as well as a later one. Any value gives
    // "no failure", whatever it is.
    return Deferred::map(Monitor::try_with(f), [](const auto& x) {
        return x.is_ok() ? std::string("no failure") : head_of(x.error_value());
    });
}

text char_or_eof(const Reader::t& r) {
    // Failures are not caught here. A caller that expects one wraps the read in raised_now, and
    // the others leave it to the scenario runner.
    return Deferred::map(Reader::read_char(r), [](const Reader::Read_result::t<char>& x) {
        const auto* ok = std::get_if<Reader::Read_result::Ok<char>>(&x);
        return ok != nullptr ? std::string(1, ok->value) : std::string("Eof");
    });
}

template <typename T>
text wirepack_outcome(const std::string& input, int64_t buf_len = 4096) {
    Reader::t r = reader_with(source::Pipe, input, buf_len);
    // A value and an end both show as "no failure", so this serves the cases that are told apart
    // by how they fail; the one that expects no failure has empty input.
    return raised_later([r] {
        return Deferred::map(Reader::read_wirepack(r, wirepack::Type_class::bin_string.reader),
                             [](const Reader::Read_result::t<std::string>& x) {
                                 return std::holds_alternative<Reader::Read_result::Eof>(x) ? 0 : 1;
                             });
    });
}

// What a read failure says without the reader's state: its message and the first part of its
// value.
std::string failure_without_reader(const std::exception_ptr& e) {
    const Sexp::t s = Sexp_failure::sexp_of_exn(Monitor::extract_exn(e));
    // The short form needs exactly a message and a list, whose first item is the reason and whose
    // rest is the reader's state. Another shape is shown whole, as the three items of
    // (Wirepack.Common.Read_error Nat0_code 0) are.
    if (s.is_atom() || s.items().size() != 2 || !s.items()[0].is_atom() || s.items()[1].is_atom() ||
        s.items()[1].items().empty()) {
        return Sexp::to_string_mach(s);
    }
    return s.items()[0].text() + ": " + Sexp::to_string_mach(s.items()[1].items()[0]);
}

// The lengths of the framed strings of `input`, read in turn with `reader`, then what ends them.
text framed_strings(const std::string& input, wirepack::Type_class::reader<std::string> reader) {
    Reader::t r = reader_with(source::Pipe, input, 4096);
    // The lengths are gathered outside the guarded call, because the transcript of
    // results_until_eof is lost when a read fails. The lengths of the earlier frames then still
    // stand before the failure, as in "20|Reader.read_wirepack: Common.Buffer_short".
    auto seen = std::make_shared<std::string>();
    return Deferred::map(Monitor::try_with([r, reader, seen] {
                             return results_until_eof<std::string>(
                                 [r, reader] { return Reader::read_wirepack(r, reader); },
                                 [seen](const std::string& v) {
                                     *seen += std::to_string(v.size()) + "|";
                                     return v;
                                 });
                         }),
                         [seen](const auto& x) {
                             return *seen +
                                    (x.is_ok() ? "Eof" : failure_without_reader(x.error_value()));
                         });
}

// The length is written as given, without regard to what follows, so it can be negative, too large
// or simply wrong for the body.
std::string header(int64_t len) {
    parenlib::Bigstring::t b(8);
    wirepack::Write_ml::bin_write_int_64bit(b, 0, len);
    return parenlib::Bigstring::sub_string(b, 0, 8);
}

// A frame of 3 bytes whose string claims 5.
std::string string_of_5_in_3() {
    // The prefix byte and two letters make the 3 bytes of the body, while the prefix asks for 5
    // letters.
    return header(3) + '\x05' + "ab";
}

text load_outcome(const std::string& contents) {
    // The error is shown whole, and it can contain the name of the temporary file, which changes
    // from run to run. Scenarios that expect an error therefore compare only its start.
    return Deferred::map(
        Reader::load_sexp<int64_t>(temp_file(contents), parenlib::Conv::int_of_sexp),
        [](const plinth::Or_error::t<int64_t>& x) {
            return x.is_ok() ? std::to_string(x.ok_value())
                             : Sexp::to_string_mach(plinth::Error::sexp_of_t(x.error_value()));
        });
}

// For each framed string of `input`: the length of `wirepack_buf` after it, and the string's
// length.
text body_buffer_after_frames(const Reader::t& r) {
    return results_until_eof<std::string>(
        [r] { return Reader::read_wirepack(r, wirepack::Type_class::bin_string.reader); },
        [r](const std::string& v) {
            // The length is taken when the value is shown, after the read has finished, so it
            // tells how much the reader keeps between frames.
            return std::to_string(r->wirepack_buf.length()) + " " + std::to_string(v.size());
        });
}

// read_until_max of a comma, maximum 5, in fills of 4 bytes.
text until_max_of_5(const std::string& input, bool keep_delim) {
    // The maximum is checked only after a fill without a comma. "abcdefgh,ij" has 4 bytes after
    // the first fill and 8 after the second, so all 8 are returned as exceeding 5. "abcdef," gets
    // its comma in the second fill and is given whole, although its text is 6 long.
    Reader::t r = reader_with(source::Pipe, input, 4);
    return Deferred::map(Reader::read_until_max(r, Reader::Delimiter::Char{','}, keep_delim, 5),
                         [r](const Reader::Read_until::with_max& x) { return show_until(x); });
}

std::vector<Scenario> edge_scenarios() {
    using P = source;
    return {
        {"a non-positive buffer length",
         [] {
             // Both lengths are refused in the call to create, so no deferred is involved.
             Fd::t fd = fd_with(P::Pipe, "");
             return Deferred::return_(raised_now([fd] { Reader::create(fd, {.buf_len = 0}); }) +
                                      "|" +
                                      raised_now([fd] { Reader::create(fd, {.buf_len = -1}); }));
         },
         "Reader.create got non positive buf_len: 0|Reader.create got non positive buf_len: -1"},
        {"a one-byte buffer delivers one byte per read",
         [] {
             Reader::t r = reader_with(P::Pipe, "abc", 1);
             // There is room for five bytes, but a read gives what one refill brought and does not
             // wait to fill its target.
             auto s = std::make_shared<std::string>(5, '.');
             return results_until_eof<int64_t>([r, s] { return Reader::read(r, s); },
                                               [](int64_t n) { return std::to_string(n); });
         },
         "1|1|1|Eof"},
        {"an empty file ends again and again",
         [] {
             // The first end must not leave the reader in a state that fails or hangs on the next
             // read.
             Reader::t r = reader_with(P::File, "", 4);
             return Deferred::bind(char_or_eof(r), [r](const std::string& a) {
                 return Deferred::map(char_or_eof(r), [a](const std::string& b) { return a + b; });
             });
         },
         "EofEof"},
        {"one public read at a time",
         [] {
             auto [rd, wr] = Unix::pipe();
             Reader::t r =
                 Reader::create(Fd::create(Fd::Kind::Fifo{}, rd, plinth::Info::of_string("p")));
             // The pipe is still empty, so this read stays pending and the next one is refused in
             // the call. The byte is written only after that; it completes the first read, and the
             // closed pipe then gives the end.
             text first = char_or_eof(r);
             std::string second = raised_now([r] { Reader::read_char(r); });
             write_all(wr, "x");
             Unix::close(wr);
             return Deferred::bind(first, [r, second](const std::string& a) {
                 return Deferred::map(char_or_eof(r), [a, second](const std::string& b) {
                     return second + "|" + a + "|" + b;
                 });
             });
         },
         "can not read from reader: in use|x|Eof"},
        {"no read after close",
         [] {
             Reader::t r = reader_with(P::Pipe, "abc", 4);
             // The state changes in the call, while the descriptor is closed only by the time the
             // deferred is determined, so fd is looked at after waiting for c1. A second close
             // starts nothing new and gives the same deferred.
             Deferred::t<unit> c1 = Reader::close(r);
             bool closed_at_once = Reader::is_closed(r);
             Deferred::t<unit> c2 = Reader::close(r);
             std::string again = raised_now([r] { Reader::read_line(r); });
             return Deferred::map(c1, [r, c1, c2, closed_at_once, again](unit) {
                 return again + "|" + (closed_at_once ? "closed at once" : "not closed") + "|" +
                        (Ivar::equal(Deferred::to_ivar(c1), Deferred::to_ivar(c2)) ? "same"
                                                                                   : "other") +
                        "|" + (Fd::is_closed(r->fd) ? "fd closed" : "fd open");
             });
         },
         "can not read from reader: closed|closed at once|same|fd closed"},
        {"every refill counts its bytes",
         [] {
             // The totals cover every reader of the process, so only the difference counts. Five
             // bytes through a two-byte buffer come in refills of 2, 2 and 1, and both the overall
             // total and the one for pipes must rise by 5.
             Io_stats::t before = Reader::io_stats();
             Reader::t r = reader_with(P::Pipe, "12345", 2);
             return Deferred::map(Reader::contents(r), [before](const std::string&) {
                 Io_stats::t now = Reader::io_stats();
                 return std::to_string(now.total - before.total) + " " +
                        std::to_string(now.fifo - before.fifo);
             });
         },
         "5 5"},
        {"buffered bytes are read without waiting",
         [] {
             Reader::t r = reader_with(P::Pipe, "abcdefg", 4);
             return Deferred::map(char_or_eof(r), [r](const std::string& a) {
                 auto s = std::make_shared<std::string>(10, '.');
                 // The first read brought in "abcd" and used one byte. The three left are answered
                 // at once, although there is room for ten and more bytes wait in the pipe.
                 auto d = Reader::read(r, s);
                 auto got = Deferred::peek(d);
                 return a + "|" +
                        (got ? std::to_string(
                                   std::get<Reader::Read_result::Ok<int64_t>>(*got).value)
                             : std::string("waiting"));
             });
         },
         "a|3"},
        {"buffered lines are answered without waiting; the last one waits for the end",
         [] {
             using line = Reader::Read_result::t<std::string>;
             auto text_of = [](const line& x) {
                 return std::get<Reader::Read_result::Ok<std::string>>(x).value;
             };
             Reader::t r = reader_with(P::Pipe, "ab\ncd\r\ne\rf", 16);
             // All ten bytes fit in the buffer, so after the first line the second is already
             // there and its deferred is determined in the call. The third has no newline and
             // cannot be answered before the input ends.
             return Deferred::bind(Reader::read_line(r), [r, text_of](const line& a) {
                 std::string seen = text_of(a);
                 for (int i = 0; i < 2; ++i) {
                     Deferred::t<line> d = Reader::read_line(r);
                     if (std::optional<line> now = Deferred::peek(d)) {
                         seen += "|" + text_of(*now);
                         continue;
                     }
                     // The loop stops here, since another read while this one is pending would be
                     // refused.
                     return Deferred::map(d, [seen, text_of](const line& x) {
                         return seen + "|waiting|" + text_of(x);
                     });
                 }
                 return Deferred::return_(seen);
             });
         },
         "ab|cd|waiting|e\rf"},
        {"an empty slice",
         [] {
             // Each check has its own reader, so the second refusal cannot come from a state the
             // first one left behind.
             Reader::t r = reader_with(P::Pipe, "abc", 4);
             Reader::t r2 = reader_with(P::Pipe, "abc", 4);
             return Deferred::return_(
                 raised_now(
                     [r] { Reader::read(r, std::make_shared<std::string>(3, '.'), {.len = 0}); }) +
                 "|" + raised_now([r2] {
                     Reader::read_bigsubstring(
                         r2, plinth::Bigsubstring::create(parenlib::Bigstring::t(0)));
                 }));
         },
         "Invalid_argument: Reader.read_substring with empty string|Invalid_argument: "
         "Reader.read_bigsubstring with empty string"},
        {"read_until_max checks after each fill without a delimiter",
         [] { return until_max_of_5("abcdefgh,ij", false); }, "Max_exceeded abcdefgh"},
        {"read_until_max gives a line that crosses the maximum in its last fill",
         [] { return until_max_of_5("abcdef,", true); }, "Ok abcdef,"},
        {"recv of a short body",
         [] {
             // Three bytes are announced and two come, and a shortened message must not be
             // returned as if it were whole.
             Reader::t r = reader_with(P::Pipe, "3\nab", 4);
             return raised_later([r] { return Reader::recv(r); });
         },
         "Failure: Reader.recv got unexpected EOF"},
        {"recv of a strange length",
         [] {
             Reader::t r = reader_with(P::Pipe, "three\nabc", 4);
             return raised_later([r] { return Reader::recv(r); });
         },
         "Reader.recv got strange length: three"},
        {"recv of a huge announced length holds only what arrived",
         [] {
             // A buffer of the announced size could not be allocated. Reaching the failure about
             // the end of the input shows that memory grows with the bytes that arrive and not
             // with the length that was claimed.
             Reader::t r = reader_with(P::Pipe, "4611686018427387903\nab", 4);
             return raised_later([r] { return Reader::recv(r); });
         },
         "Failure: Reader.recv got unexpected EOF"},
        {"framed value: empty input", [] { return wirepack_outcome<std::string>(""); },
         "no failure"},
        {"framed value: part of a header", [] { return wirepack_outcome<std::string>("abc"); },
         "Reader.read_wirepack: got Eof with 3 bytes left over"},
        {"framed value: over the maximum",
         [] { return wirepack_outcome<std::string>(header(2 * 104857600)); },
         "Reader.read_wirepack: max read length exceeded: 209715200 > 104857600"},
        {"framed value: negative length", [] { return wirepack_outcome<std::string>(header(-1)); },
         "Reader.read_wirepack: negative length -1"},
        {"framed value: part of a body",
         [] { return wirepack_outcome<std::string>(header(5) + "ab", 3); },
         "Reader.read_wirepack: got Eof with 2 bytes left over"},
        {"framed value: a body longer than its value",
         [] {
             // The value takes 6 bytes and the added "!" makes a body of 7, as the header says.
             // Decoding succeeds but stops at 6, and that difference is the failure.
             std::string f = frame("hello");
             return wirepack_outcome<std::string>(header(7) + f.substr(8) + "!");
         },
         "Reader.read_wirepack: pos_ref <> len, (6 <> 7)"},
        // A value that claims more than its frame fails on the frame's own bytes: it used to
        // read on into what an earlier frame left in the body buffer.
        {"framed value: a string that claims more than its frame, after a longer frame",
         [] {
             // The first frame leaves 21 bytes in the body buffer, so the letters missing from the
             // second would be found there if decoding were not limited to the 3 bytes of the
             // frame.
             return framed_strings(frame(std::string(20, 'x')) + string_of_5_in_3(),
                                   wirepack::Type_class::bin_string.reader);
         },
         "20|Reader.read_wirepack: Common.Buffer_short"},
        {"framed value: a string that claims more than its frame, first",
         [] { return framed_strings(string_of_5_in_3(), wirepack::Type_class::bin_string.reader); },
         "Reader.read_wirepack: Common.Buffer_short"},
        {"framed value: a type's reader that claims more than its frame",
         [] {
             // These are the same bytes through a different decoder, which reports the shortage
             // with its own exception; the bound must hold for that one too.
             return framed_strings(frame(std::string(20, 'x')) + string_of_5_in_3(),
                                   wirepack::Binable::S<std::string>::bin_reader_t);
         },
         "20|Reader.read_wirepack: (Wirepack.Common.Read_exc Common.Buffer_short 1)"},
        {"framed value: a malformed value fails as its decoder fails",
         [] { return framed_strings(header(1) + "\x80", wirepack::Type_class::bin_string.reader); },
         "(Wirepack.Common.Read_error Nat0_code 0)"},
        {"framed value: the body buffer grows to fit and is kept within the read buffer",
         [] {
             // A string of 9997 needs a three-byte prefix, which makes a body of 10000. That is
             // below the read buffer's 65536, so the grown buffer is kept and used again for the
             // small frame.
             return body_buffer_after_frames(
                 reader_with(P::Pipe, frame(std::string(9997, 'x')) + frame("ab"), 65536));
         },
         "10000 9997|10000 2|Eof"},
        {"framed value: a body longer than the read buffer gives its buffer back",
         [] {
             // The same body is now longer than the 4096-byte read buffer, so the large buffer is
             // given up after the value is read and one of 4096 remains.
             return body_buffer_after_frames(
                 reader_with(P::Pipe, frame(std::string(9997, 'x')) + frame("ab"), 4096));
         },
         "4096 9997|4096 2|Eof"},
        {"framed value: a body longer than a file's default buffer gives its buffer back",
         [] {
             // The body of 40003 bytes falls back to 4096 afterwards. The next one, of 5003, no
             // longer fits and makes the buffer grow to 8192, which is kept.
             return body_buffer_after_frames(Reader::create(
                 fd_with(P::File, frame(std::string(40000, 'x')) + frame(std::string(5000, 'y')))));
         },
         "4096 40000|8192 5000|Eof"},
        {"a connection reset by the peer reads as the end",
         [] {
             auto [a, b] = Unix::socketpair(Unix::socket_domain::PF_UNIX_,
                                            Unix::socket_type::SOCK_STREAM_, 0);
             // Unread bytes at the peer's close reset the connection.
             write_all(a, "unread");
             Unix::close(b);
             Reader::t r =
                 Reader::create(Fd::create(Fd::Kind::Socket{Fd::Kind::socket_state::Active}, a,
                                           plinth::Info::of_string("s")));
             return char_or_eof(r);
         },
         "Eof"},
        {"closing the pipe of lines stops the reading",
         [] {
             Reader::t r = reader_with(P::Pipe, "a\nb\nc\n", 2);
             Pipe::Reader::t<std::string> lines = Reader::lines(r);
             return Deferred::bind(
                 Pipe::read(lines), [r, lines](const Pipe::read_result<std::string>& x) {
                     std::string first = std::get<Pipe::Ok<std::string>>(x).value;
                     // Two lines are still unread. Closing the reading side must be enough to
                     // close the reader, or the wait for close_finished would never end.
                     Pipe::close_read(lines);
                     return Deferred::map(Reader::close_finished(r),
                                          [first](unit) { return first + "|closed"; });
                 });
         },
         "a|closed"},
        {"transfer into a closed pipe leaves the bytes",
         [] {
             Reader::t r = reader_with(P::Pipe, "abc", 4096);
             auto [pr, pw] = Pipe::create<std::string>();
             Pipe::close(pw);
             // The bytes have been taken into the buffer but cannot be handed on, so all three
             // must still count as available and none may be dropped.
             return Deferred::map(Reader::transfer(r, pw),
                                  [r](unit) { return std::to_string(r->available) + " left"; });
         },
         "3 left"},
        {"a chunk handler that stops",
         [] {
             Reader::t r = reader_with(P::Pipe, "abcdef", 4);
             return Deferred::bind(
                 Reader::read_one_chunk_at_a_time_until_eof<int64_t>(
                     r,
                     [](const parenlib::Bigstring::t&, int64_t, int64_t) {
                         // Stop takes the whole chunk as Continue does. The first refill is
                         // "abcd", so the next character read is e.
                         return Deferred::return_(Reader::Handle_chunk::t<int64_t>{
                             Reader::Handle_chunk::Stop<int64_t>{7}});
                     }),
                 [r](const Reader::Chunk_result::t<int64_t>& x) {
                     std::string s =
                         "Stopped " +
                         std::to_string(std::get<Reader::Chunk_result::Stopped<int64_t>>(x).value);
                     return Deferred::map(char_or_eof(r),
                                          [s](const std::string& c) { return s + "|" + c; });
                 });
         },
         "Stopped 7|e"},
        {"a line finished by a close",
         [] {
             Reader::t r = reader_with(P::File, "par", 4);
             Reader::t empty = reader_with(P::File, "", 4);
             // Neither file holds a whole line, so both calls wait for more until the readers are
             // closed. The close is therefore arranged before the first wait begins. The open line
             // is then given as it stands, and the empty reader gives nothing.
             close_once_taken_in(r, empty);
             return Deferred::bind(
                 Reader::really_read_line(0.005, r), [empty](const std::optional<std::string>& a) {
                     return Deferred::map(Reader::really_read_line(0.005, empty),
                                          [a](const std::optional<std::string>& b) {
                                              return a.value_or("none") + "|" + b.value_or("none");
                                          });
                 });
         },
         "par|none"},
        {"really_read_line with a NaN wait",
         [] {
             Reader::t r = reader_with(P::File, "par", 4);
             // The line has no newline, so the call has to wait before trying again, and the clock
             // refuses a wait that is not a number.
             return Deferred::map(
                 Reader::really_read_line(std::nan(""), r),
                 [](const std::optional<std::string>& a) { return a.value_or("none"); });
         },
         "raised \"Clock_event.at got NaN time\""},
        {"really_read_line with endless and far waits",
         [] {
             Reader::t r = reader_with(P::File, "a\nb\nc\n", 4);
             return Deferred::bind(
                 Reader::really_read_line(std::numeric_limits<double>::infinity(), r),
                 [r](const std::optional<std::string>& a) {
                     return Deferred::bind(Reader::really_read_line(4.7e15, r),
                                           [r, a](const std::optional<std::string>& b) {
                                               return Deferred::map(
                                                   Reader::really_read_line(1e300, r),
                                                   [a, b](const std::optional<std::string>& c) {
                                                       return a.value_or("none") + "|" +
                                                              b.value_or("none") + "|" +
                                                              c.value_or("none");
                                                   });
                                           });
                 });
         },
         "a|b|c"},
        {"with_file closes the reader when its function fails",
         [] {
             // The reader is kept outside the function that fails, so its state can be looked at
             // afterwards. The failure may be delivered only once the close has finished, which is
             // why both are checked at that moment.
             auto seen = std::make_shared<Reader::t>();
             return Deferred::map(
                 raised_later([seen] {
                     return Reader::with_file(temp_file("x"),
                                              [seen](const Reader::t& r) -> Deferred::t<int> {
                                                  *seen = r;
                                                  throw parenlib::Failure("inside");
                                              });
                 }),
                 [seen](const std::string& e) {
                     return e + "|" +
                            (Fd::is_closed((*seen)->fd) &&
                                     Deferred::is_determined(Reader::close_finished(*seen))
                                 ? "closed"
                                 : "open");
                 });
         },
         "Failure: inside|closed"},
        {"whole files",
         [] {
             std::string big(3000, 'z');
             // A newline in the middle shows that the contents are not cut at the first line.
             big[1234] = '\n';
             return Deferred::bind(
                 Reader::file_contents(temp_file(big)), [big](const std::string& a) {
                     return Deferred::map(
                         Reader::with_file(temp_file("locked"),
                                           [](const Reader::t& r) { return Reader::contents(r); },
                                           {.exclusive = true}),
                         [a, big](const std::string& b) {
                             return std::string(a == big ? "same" : "differs") + "|" + b;
                         });
                 });
         },
         "same|locked"},
        {"file_contents of an empty file", [] { return Reader::file_contents(temp_file("")); }, ""},
        {"load_sexp of one value", [] { return load_outcome(" 42\n"); }, "42"},
        {"load_sexp of one value and an open comment", [] { return load_outcome("42 #| \"7"); },
         "(\"Reader.load_sexp(s) error\"(", true},
        {"load_sexp of two values", [] { return load_outcome("1 2"); },
         "(\"Reader.load_sexp requires one sexp but got\"(2 ", true},
        {"load_sexp of nothing", [] { return load_outcome(""); },
         "(\"Reader.load_sexp requires one sexp but got\"(0 ", true},
        {"load_sexp of a file that does not exist",
         [] {
             // A file that cannot be opened must come back as an error value; an exception would
             // end the scenario and show as "raised" instead.
             return Deferred::map(Reader::load_sexp<int64_t>(testing::TempDir() + "no/such/file",
                                                             parenlib::Conv::int_of_sexp),
                                  [](const plinth::Or_error::t<int64_t>& x) {
                                      return error_head(plinth::Error::sexp_of_t(x.error_value()));
                                  });
         },
         "Reader.load_sexp(s) error: " + testing::TempDir() + "no/such/file"},
        {"load_sexps with failed conversions",
         [] {
             std::string file = temp_file("1\n\n  (x y) 3\nz");
             return Deferred::map(Reader::load_sexps<int64_t>(file, parenlib::Conv::int_of_sexp),
                                  [file](const plinth::Or_error::t<std::vector<int64_t>>& x) {
                                      std::string s = Sexp::to_string_mach(
                                          plinth::Error::sexp_of_t(x.error_value()));
                                      bool third = s.find(file + ":3:2") != std::string::npos;
                                      bool fourth = s.find(file + ":4:0") != std::string::npos;
                                      bool head =
                                          error_head(plinth::Error::sexp_of_t(x.error_value())) ==
                                          "Reader.load_sexps error: " + file;
                                      return head && third && fourth ? std::string("located") : s;
                                  });
         },
         "located"},
    };
}

// Input ending inside an S-expression or a comment, as opposed to between them.
std::vector<Scenario> cut_sexp_scenarios() {
    std::vector<Scenario> out;
    // The quote or bracket may itself be inside a comment: in a #| "|#" the closing mark is part
    // of a string and does not end the comment.
    for (const char* input : {"(a b", "\"abc", "#; (a", "x #;", "a #|", "(a) #| b (c",
                              "a #| #| x |# y", "x #| \"q", "a #| \"|#\" ", "x (a #| b"}) {
        out.push_back({std::string("an S-expression cut by the end of input: ") + input,
                       [input] {
                           Reader::t r = reader_with(source::Pipe, input, 2);
                           return raised_later([r] {
                               // Two reads are made because some inputs, such as "x #;", begin
                               // with a complete value and fail only on the second. When the first
                               // read fails, the second is not started. The two-byte buffer also
                               // splits marks such as #| over refills.
                               return Deferred::bind(Reader::read_sexp(r), [r](const auto&) {
                                   return Reader::read_sexp(r);
                               });
                           });
                       },
                       "Reader.read_sexp got unexpected eof"});
    }
    return out;
}

TEST_F(Reader_scenarios, EdgesAndFailures) {
    std::vector<Scenario> all = edge_scenarios();
    for (Scenario& s : cut_sexp_scenarios()) {
        all.push_back(std::move(s));
    }
    expect_scenarios(all);
}

// ---- a peer sending one byte per refill ----

// Runs `k` once a refill has taken bytes beyond the `before` total of every reader.
void when_refilled(int64_t before, std::function<void()> k) {
    if (Reader::io_stats().total > before) {
        k();
        return;
    }
    // Even a wait of zero gives control back to the scheduler, without which no refill could
    // happen. The next check is a new callback, so long waiting does not deepen the stack. The
    // total includes all readers, so nothing else may be reading meanwhile.
    Deferred::upon(Clock::after(0.0), [before, k](unit) { when_refilled(before, k); });
}

// Writes `bytes` one at a time, each once a refill has taken the one before, then closes `w`.
void trickle(Unix::File_descr::t w, std::shared_ptr<const std::string> bytes, size_t i = 0) {
    if (i == bytes->size()) {
        Unix::close(w);
        return;
    }
    // The total is noted before the byte is written, so that the refill which takes this byte is
    // the one that counts. If the reader stops before the last byte, the polling goes on, so a
    // case must supply no more bytes than its read takes.
    int64_t before = Reader::io_stats().total;
    write_all(w, bytes->substr(i, 1));
    when_refilled(before, [w, bytes, i] { trickle(w, bytes, i + 1); });
}

struct Trickle_case {
    const char* op;
    // Exactly what the read consumes, since each byte waits for the refill that takes the one
    // before.
    std::string bytes;
    std::function<text(const Reader::t&)> read;
    std::string expected;
};

// However many refills a line takes, the reader holds one buffer, its own.
TEST_F(Reader_scenarios, ATrickleIntoADelimitedReadKeepsOneBuffer) {
    std::string line(100, 'x');
    auto show = [](const Reader::Read_result::t<std::string>& x) {
        const auto* ok = std::get_if<Reader::Read_result::Ok<std::string>>(&x);
        return ok != nullptr ? "Ok " + ok->value : std::string("Eof");
    };
    std::vector<Trickle_case> cases{
        {"read_line", line + "\n",
         [show](const Reader::t& r) { return Deferred::map(Reader::read_line(r), show); },
         "Ok " + line},
        {"read_until", line + ",",
         [](const Reader::t& r) {
             return Deferred::map(
                 Reader::read_until(r, Reader::Delimiter::Char{','}, true),
                 [](const Reader::Read_until::t& x) {
                     return std::visit(
                         [](const auto& v) { return show_until(Reader::Read_until::with_max{v}); },
                         x);
                 });
         },
         "Ok " + line + ","},
        {"read_until at the end", line,
         [](const Reader::t& r) {
             // No delimiter comes and the maximum is far away, so this read is ended by the close
             // that follows the last byte.
             return Deferred::map(
                 Reader::read_until_max(r, Reader::Delimiter::Char{','}, false, 1 << 20),
                 show_until);
         },
         "Eof_without_delim " + line},
        {"read_until_max", line.substr(0, 51),
         [](const Reader::t& r) {
             // Fifty bytes are still within the maximum; the 51st exceeds it and is part of what
             // is returned. The input is exactly that long, so every byte written is taken.
             return Deferred::map(
                 Reader::read_until_max(r, Reader::Delimiter::Char{'\n'}, false, 50), show_until);
         },
         "Max_exceeded " + line.substr(0, 51)},
        {"read_bounded_line", line + "\n",
         [](const Reader::t& r) {
             return Deferred::map(
                 Reader::read_bounded_line(r, 1 << 20), [](const Reader::Bounded_line::t& x) {
                     const auto* ok = std::get_if<Reader::Bounded_line::Ok>(&x);
                     return ok != nullptr ? "Ok " + ok->line : std::string("not a line");
                 });
         },
         "Ok " + line},
    };
    std::vector<Scenario> scenarios;
    for (const Trickle_case& c : cases) {
        scenarios.push_back(
            {std::string("a trickle into ") + c.op,
             [c] {
                 auto [rd, wr] = Unix::pipe();
                 // The default buffer of a pipe, as a peer's connection has.
                 Reader::t r =
                     Reader::create(Fd::create(Fd::Kind::Fifo{}, rd, plinth::Info::of_string("p")));
                 // This handle refers to the reader's buffer as it was created. After the read,
                 // same_buffer tells whether the reader still uses that buffer or has put another
                 // in its place, which would add "|buffer replaced" to the transcript.
                 parenlib::Bigstring::t own = r->buf;
                 // The first byte is written in this call, before the read begins. The others
                 // follow from callbacks while the read is waiting.
                 trickle(wr, std::make_shared<const std::string>(c.bytes));
                 return Deferred::map(c.read(r), [r, own](const std::string& got) {
                     return got + (r->buf.same_buffer(own) ? "" : "|buffer replaced");
                 });
             },
             c.expected});
    }
    expect_scenarios(scenarios);
}

TEST(Reader_values, ResultsAndStatesConvert) {
    using Reader::Read_result::Eof;
    using Reader::Read_result::Ok;
    auto of_int = [](const Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); };
    auto to_int = [](int64_t v) { return parenlib::Conv::sexp_of_int(v); };
    for (const Reader::Read_result::t<int64_t>& r :
         {Reader::Read_result::t<int64_t>{Ok<int64_t>{3}},
          Reader::Read_result::t<int64_t>{Eof{}}}) {
        Sexp::t s = Reader::Read_result::sexp_of_t<int64_t>(to_int, r);
        // Converting to an S-expression and back must give an equal result, for a value and for an
        // end.
        EXPECT_EQ((Reader::Read_result::t_of_sexp<int64_t>(of_int, s)), r) << show_sexp(s);
    }
    EXPECT_EQ(show_sexp(Reader::Read_result::sexp_of_t<int64_t>(to_int, Ok<int64_t>{3})), "(Ok 3)");
    // Ok needs its value, so the bare atom is refused instead of being read as an end or a
    // default.
    EXPECT_THROW(Reader::Read_result::t_of_sexp<int64_t>(of_int, Sexp::atom("Ok")),
                 parenlib::Conv::Of_sexp_error);
    // The result of the function is returned as it is, not wrapped again: 4 becomes Ok 8.
    auto doubled =
        Reader::Read_result::bind(Reader::Read_result::t<int64_t>{Ok<int64_t>{4}},
                                  [](int64_t v) { return Reader::Read_result::return_(2 * v); });
    EXPECT_EQ(doubled, (Reader::Read_result::t<int64_t>{Ok<int64_t>{8}}));
    for (auto st :
         {Reader::State::t::Not_in_use, Reader::State::t::In_use, Reader::State::t::Closed}) {
        EXPECT_EQ(Reader::State::t_of_sexp(Reader::State::sexp_of_t(st)), st);
    }
    EXPECT_EQ(show_sexp(Reader::State::sexp_of_t(Reader::State::t::In_use)), "In_use");
}

TEST(Reader_values, ResultsInTheBinaryForm) {
    using R = Reader::Read_result::t<int64_t>;
    using Io = Reader::Read_result::Bin_io<wirepack::Bin<int64_t>>;
    for (const R& r : {R{Reader::Read_result::Ok<int64_t>{300}}, R{Reader::Read_result::Eof{}}}) {
        parenlib::Bigstring::t b(Io::bin_size_t(r));
        // The write returns the position after its last byte, so this shows that the size computed
        // beforehand is exact. The read below must stop at the same place.
        EXPECT_EQ(Io::bin_write_t(b, 0, r), b.length());
        int64_t pos = 0;
        EXPECT_EQ(Io::bin_read_t(b, pos), r);
        EXPECT_EQ(pos, b.length());
    }
    // An end is its tag alone, with no value after it.
    EXPECT_EQ(Io::bin_size_t(R{Reader::Read_result::Eof{}}), 4);
    // The tags are those of the names Ok and Eof; the value follows Ok's.
    for (const auto& [r, bytes] : std::vector<std::pair<R, std::string>>{
             {R{Reader::Read_result::Eof{}}, std::string("\x39\x79\x69\x00", 4)},
             {R{Reader::Read_result::Ok<int64_t>{5}}, std::string("\x79\x8a\x00\x00\x05", 5)}}) {
        parenlib::Bigstring::t b(Io::bin_size_t(r));
        Io::bin_write_t(b, 0, r);
        // The length is passed along because the tags contain zero bytes, at which a plain C
        // string would stop.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.length()), bytes);
    }
    // These four bytes have the length of a tag but match neither name, so decoding must throw and
    // its message must name the type. Returning any result counts as a failure.
    parenlib::Bigstring::t other = parenlib::Bigstring::of_string("\x01\x02\x03\x04");
    int64_t pos = 0;
    try {
        Io::bin_read_t(other, pos);
        ADD_FAILURE() << "an unknown tag was read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("reader.Read_result.Z.t"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace nimbic
