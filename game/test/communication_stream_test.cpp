// The protocol's operations on a connection's reader and writers: lines read from the stream
// (the bound on a line, the end of the stream, malformed moves) and a line written with its
// protocol-log copy.

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer_file.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"
#include "game/communication.hpp"

namespace varadezoz_aro {
namespace {

namespace Deferred = nimbic::Deferred;
namespace Reader = nimbic::Reader;
namespace Writer = nimbic::Writer;
using text_step = std::function<Deferred::t<std::string>()>;

std::string stream_test_mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// The process id keeps test processes that run at the same time from sharing files; the name
// separates the files within one process.
std::string stream_test_path(const std::string& name) {
    return testing::TempDir() + "communication_stream." + std::to_string(::getpid()) + "." + name;
}

// Opened as binary so that the bytes come back unchanged. A file that cannot be opened gives the
// empty string, the same as an empty file.
std::string file_contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "ok " and the value `f` determined, shown by `show`, or "raised " and what it raised.
template <typename F, typename Show>
Deferred::t<std::string> outcome_text(F f, Show show) {
    // Catching what f raises turns it into an ordinary text, so a row can expect a failure and the
    // steps after it still run.
    return Deferred::map(nimbic::Monitor::try_with(f), [show](const auto& o) {
        if (o.is_error()) {
            return "raised " + stream_test_mach(parenlib::Conv::sexp_of_exn(
                                   nimbic::Monitor::extract_exn(o.error_value())));
        }
        return "ok " + show(o.ok_value());
    });
}

// The texts of the steps, each started once the one before it is determined.
Deferred::t<std::vector<std::string>> in_turn(const std::vector<text_step>& steps) {
    // Starts from an already determined empty list, so no steps at all give an empty result, and
    // the first step needs no special case.
    Deferred::t<std::vector<std::string>> done = Deferred::return_(std::vector<std::string>{});
    for (const text_step& step : steps) {
        // The step is called inside the callback, not when the chain is built. That keeps the
        // order: two reads from one reader must not be under way together, and the second must
        // continue where the first stopped.
        done = Deferred::bind(done, [step](const std::vector<std::string>& before) {
            return Deferred::map(step(), [before](const std::string& s) {
                std::vector<std::string> after = before;
                after.push_back(s);
                return after;
            });
        });
    }
    return done;
}

// Runs the steps in a scheduler and ends the process: 0 when they gave `expected`, else 1 after
// printing each difference.
[[noreturn]] void expect_in_turn(std::function<std::vector<text_step>()> steps,
                                 std::vector<std::string> expected) {
    // The scheduler does not hand a result back to the caller, so the verdict leaves through the
    // exit code and the differences through stderr.
    nimbic::Nimbic_scheduler::go_main([steps, expected] {
        Deferred::upon(in_turn(steps()), [expected](const std::vector<std::string>& saw) {
            bool same = saw.size() == expected.size();
            if (!same) {
                plinth::Plinth_printf::eprintf("saw %d texts, expected %d\n", saw.size(),
                                               expected.size());
            }
            // Compares only as far as both lists reach; a difference in length has already been
            // recorded above.
            for (size_t i = 0; i < saw.size() && i < expected.size(); ++i) {
                if (saw[i] != expected[i]) {
                    plinth::Plinth_printf::eprintf("saw      %s\nexpected %s\n", saw[i],
                                                   expected[i]);
                    same = false;
                }
            }
            std::fflush(stderr);
            // _Exit skips the usual flushing of stdio, so the differences must be flushed first.
            std::_Exit(same ? 0 : 1);
        });
    });
}

// A reader over a file holding `bytes`, and the outcomes of `reads` reads from it, one after
// another, joined by " | ".
template <typename Read>
text_step reads_of(const std::string& name, const std::string& bytes, int reads, Read read) {
    // Everything is captured by copy because the step runs later, when the arguments of reads_of
    // are gone.
    return [=] {
        const std::string path = stream_test_path(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reader opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return Deferred::bind(Reader::open_file(path), [=](const Reader::t& r) {
            // The same step repeated, all on one reader, so each read goes on after the bytes the
            // one before it consumed.
            std::vector<text_step> each(static_cast<size_t>(reads), [r, read] { return read(r); });
            return Deferred::map(in_turn(each), [path](const std::vector<std::string>& texts) {
                // The file must outlive all the reads, so it is removed only once their texts are
                // there.
                std::remove(path.c_str());
                std::string joined;
                for (const std::string& t : texts) {
                    joined += (joined.empty() ? "" : " | ") + t;
                }
                return joined;
            });
        });
    };
}

struct stream_row {
    const char* name;
    std::string bytes;
    // How many reads to make. It may exceed the number of lines, to see what a read at the end of
    // the stream gives.
    int reads;
    std::string expected;
};

class Communication_stream : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Runs all rows in one child process, one after another. The label is put before both the
    // expected and the seen text, so a printed difference tells which row it belongs to.
    template <typename Read>
    static void expect_reads(const std::vector<stream_row>& rows, Read read) {
        std::vector<std::string> expected;
        for (const stream_row& r : rows) {
            expected.push_back(std::string(r.name) + ": " + r.expected);
        }
        auto steps = [rows, read] {
            std::vector<text_step> all;
            for (size_t i = 0; i < rows.size(); ++i) {
                std::string label = std::string(rows[i].name) + ": ";
                // The row's index names its file, since row names hold blanks and commas.
                text_step s = reads_of(std::to_string(i), rows[i].bytes, rows[i].reads, read);
                all.push_back([s, label] {
                    return Deferred::map(s(), [label](const std::string& t) { return label + t; });
                });
            }
            return all;
        };
        // The empty pattern accepts any error output; the exit code alone decides.
        EXPECT_EXIT(expect_in_turn(steps, expected), testing::ExitedWithCode(0), "");
    }
};

// The compact form puts no blank between an atom and a quoted string, hence Failure directly
// followed by the quote.
const std::string eof = "raised (Failure\"Server gave me an EOF!\")";

TEST_F(Communication_stream, ReadUntilNewline) {
    // Exactly the bound, 1048576 bytes without the newline. This length is still accepted; one
    // byte more raises, and the rest of that line is skipped, so the next read gives "next". Bytes
    // left at the end without a newline are not returned as a line: "part" gives the end-of-stream
    // failure.
    const std::string longest(Communication::max_line_length, 'x');
    expect_reads(
        {
            {"one line", "hello\n", 2, "ok hello | " + eof},
            {"lines keep carriage returns and blanks", "a\r\n\n b c \n", 3,
             "ok a\r | ok  | ok  b c "},
            {"end of the stream in a line", "hello\npart", 2, "ok hello | " + eof},
            {"empty stream", "", 1, eof},
            {"the longest line", longest + "\n", 1, "ok 1048576 bytes"},
            {"a line past the bound, then the next", longest + "x\nnext\n", 2,
             "raised (Failure\"line longer than 1048576 bytes\") | ok next"},
        },
        [](const Reader::t& r) {
            return outcome_text([r] { return Communication::read_until_newline(r); },
                                [](const std::string& line) {
                                    // Long lines are shown by their size, so the row with the
                                    // longest line expects "1048576 bytes" and not a megabyte of
                                    // text.
                                    return line.size() > 32 ? std::to_string(line.size()) + " bytes"
                                                            : line;
                                });
        });
}

TEST_F(Communication_stream, ReadMove) {
    // Already in the compact form, so the same text serves as input and as expected output and
    // shows that no field is lost or reordered on the way.
    const std::string piece = "((current_node((id 12)(loc((x 3)(y 4)))))(last_direction Down)"
                              "(precedence(Left Up Right Down))(player alpha))";
    const std::string incomplete =
        "raised (Failure\"Parenlib.Sexp.of_string: incomplete S-expression while in state ";
    // Position 2 is the first byte after "()", which takes positions 0 and 1. The parser accepts
    // nothing behind the move, not even a blank or a carriage return.
    const std::string trailing =
        "raised (Failure\"Parenlib.Sexp.of_string: S-expression followed by data at position 2: ";
    // An empty line is an error and not an empty move, which must be written "()". The last row is
    // a well-formed list padded with blanks to 1048578 bytes: it fails for its length, so the
    // bound applies before the text is parsed.
    expect_reads(
        {
            {"empty move", "()\n", 1, "ok ()"},
            {"one piece", "(" + piece + ")\n", 1, "ok (" + piece + ")"},
            {"two moves", "()\n(" + piece + ")\n", 2, "ok () | ok (" + piece + ")"},
            {"not a list", "alpha\n", 1,
             "raised (Parenlib.Conv.Of_sexp_error(Failure\"list_of_sexp: list needed\")alpha)"},
            {"a piece without a player",
             "(((current_node((id 1)(loc((x 0)(y 0)))))(last_direction Up)(precedence(Up))))\n", 1,
             "raised (Parenlib.Conv.Of_sexp_error(Failure\"common.Chomplet.t_of_sexp: the "
             "following "
             "record elements were undefined: player\")((current_node((id 1)(loc((x 0)(y 0)))))"
             "(last_direction Up)(precedence(Up))))"},
            {"unbalanced", "(oops\n", 1, incomplete + "Parsing_list: (oops\")"},
            {"empty line", "\n", 1, incomplete + "Parsing_whitespace: \")"},
            {"carriage return", "()\r\n", 1, trailing + "\\\"\\\\r\\\"...\")"},
            {"blank after the move", "() \n", 1, trailing + "\\\" \\\"...\")"},
            {"end of the stream in a move", "()", 1, eof},
            {"a move past the bound",
             "(" + std::string(Communication::max_line_length, ' ') + ")\n", 1,
             "raised (Failure\"line longer than 1048576 bytes\")"},
        },
        [](const Reader::t& r) {
            return outcome_text([r] { return Communication::Server_to_client::read_move(r); },
                                [](const Communication::Client_to_server::Move::t& m) {
                                    return stream_test_mach(
                                        Communication::Client_to_server::Move::sexp_of_t(m));
                                });
        });
}

// Whether a line went out, then what the connection's file and the log's file hold; without
// `logged` the line is written to the connection alone.
text_step written_line(const std::string& name, bool closed_first, bool logged) {
    return [=] {
        const std::string out = stream_test_path(name + ".out");
        const std::string log = stream_test_path(name + ".log");
        auto opened = Deferred::both(Writer::open_file(out), Writer::open_file(log));
        return Deferred::bind(opened, [=](const std::pair<Writer::t, Writer::t>& ws) {
            // Only the connection's writer is closed, the log stays open. An empty log afterwards
            // therefore means that a line which was not sent is not logged either.
            Deferred::t<plinth::unit> ready =
                closed_first ? Writer::close(ws.first) : Deferred::return_(plinth::unit{});
            return Deferred::bind(ready, [=](const plinth::unit&) {
                // Parsed from a text with a blank before the quote and written without it, so the
                // files show the compact form followed by a newline.
                parenlib::Sexp::t line = parenlib::Sexp::of_string("(a \"b c\")");
                Deferred::t<bool> written = logged ? Communication::write(ws.first, ws.second, line)
                                                   : Communication::write_on_writer(ws.first, line);
                return Deferred::map(written, [=](bool sent) {
                    // The files are read as soon as the write is determined, with both writers not
                    // yet closed in the open cases. The expected texts thus require the bytes to
                    // have reached the files by then.
                    std::string seen = std::string(sent ? "sent" : "unsent") +
                                       " out=" + file_contents(out) + " log=" + file_contents(log);
                    std::remove(out.c_str());
                    std::remove(log.c_str());
                    return seen;
                });
            });
        });
    };
}

TEST_F(Communication_stream, WriteGoesOutThenToTheLog) {
    EXPECT_EXIT(expect_in_turn(
                    [] {
                        // Both ways of writing, each on an open and on a closed connection.
                        // Without the log, its file exists but stays empty even when the line was
                        // sent.
                        return std::vector<text_step>{written_line("open", false, true),
                                                      written_line("closed", true, true),
                                                      written_line("alone", false, false),
                                                      written_line("closed_alone", true, false)};
                    },
                    {"sent out=(a\"b c\")\n log=(a\"b c\")\n",
                     "unsent out= log=", "sent out=(a\"b c\")\n log=", "unsent out= log="}),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varadezoz_aro
