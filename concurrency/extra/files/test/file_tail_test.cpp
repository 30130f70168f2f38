/*
 * Runs tails on real files inside a scheduler and compares the updates, joined into one string,
 * with an expected text. A case is a list of acts: an act changes the file, then updates are read
 * until its awaited text appears, and after that the next act runs. Changes are thus tied to what
 * the tail has reported and not to sleeps. Separate steps cover an unread pipe, the spans in
 * warnings, the form of a system error and extreme delays. File names and spans vary between runs,
 * so letters replace them before comparing.
 */
#include "concurrency/extra/files/file_tail.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/time.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::append;
using test::put;
using test::Step;
using Updates = Pipe::Reader::t<File_tail::Update::t>;

// Fast enough for tests; the lag check stays out of the way unless a case asks for it.
File_tail::create_options quick(File_tail::create_options o = {}) {
    // Overwrites a read_delay given in o, so cases about the delay itself must pass their options
    // without this function.
    o.read_delay = 0.02;
    return o;
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    // The search goes on after the inserted text, so a replacement that contains what is not
    // replaced again. The searched text must not be empty: an empty one is found at every position
    // and the loop would not end.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// The update's text with the file name as F, a final span as S and zero bytes as \0.
std::string shown(const File_tail::Update::t& u, const std::string& path) {
    std::string text = replace_all(File_tail::Update::to_string_hum(u), path, "F");
    // A span counts as final if no space follows it: "did not reach EOF for 1.5m" becomes "did not
    // reach EOF for S". A data line ending in "for x" would be changed as well, so such data does
    // not suit these cases.
    size_t span = text.rfind("for ");
    if (span != std::string::npos && text.find(' ', span + 4) == std::string::npos) {
        text.replace(span + 4, std::string::npos, "S");
    }
    // The zero byte is built with a count, since the literal "\0" would convert to an empty string
    // and nothing could be searched for.
    return replace_all(text, std::string(1, '\0'), "\\0");
}

// Before `until` is read: what to do to the file.
struct Act {
    // The first act's function runs once the tail has been created but before an update is read; a
    // later one runs as soon as the act before it has seen its text.
    std::function<void()> before;
    std::string until;
};

// The updates read, one act after the other, each act's up to and including its `until`
// ("eof" for the end of the stream), a run of equal texts shown once; acts apart by " / ".
// Gives up after 30 s without an update, which only ends a stuck test.
void play_from(Updates r, std::string path, std::shared_ptr<std::vector<Act>> acts, size_t i,
               std::shared_ptr<std::string> seen, Ivar::t<std::string> done,
               std::shared_ptr<std::string> last) {
    // Each way out calls this once and returns, since an Ivar can be filled a single time. Closing
    // the reader tells the tail that nobody takes updates any more.
    auto finish = [r, seen, done] {
        Pipe::close_read(r);
        Ivar::fill(done, *seen);
    };
    // Reached when the last act's text has been seen. Updates after it are not read and so do not
    // show in the result.
    if (i == acts->size()) {
        finish();
        return;
    }
    // The 30 s start anew with each read, so a long case does not time out while updates keep
    // coming. The callback copies the shared pointers, which keeps the state alive between reads.
    Deferred::upon(Clock::with_timeout(30.0, Pipe::read(r)),
                   [=](const Clock::timeout_result<Pipe::read_result<File_tail::Update::t>>& x) {
                       const auto* got =
                           std::get_if<Clock::Result<Pipe::read_result<File_tail::Update::t>>>(&x);
                       if (!got) {
                           *seen += " | timeout";
                           finish();
                           return;
                       }
                       // A result without a value means that the stream has ended. It is shown as
                       // eof, so an act can wait for the end as it waits for a text.
                       const auto* ok = std::get_if<Pipe::Ok<File_tail::Update::t>>(&got->value);
                       std::string text = ok ? shown(ok->value, path) : "eof";
                       // The separator depends on the state: none at the very start, one space
                       // when an act has just begun and the slash is already there, else a bar.
                       // Dropping a text equal to the last keeps the number of repeated warnings,
                       // which depends on timing, out of the result.
                       if (text != *last) {
                           *seen += (seen->empty() ? "" : last->empty() ? " " : " | ") + text;
                           *last = text;
                       }
                       // Not there yet, so read on within the same act. If the stream has already
                       // ended, no further update can come, and the string so far becomes the
                       // result and shows where it stopped.
                       if (text != (*acts)[i].until) {
                           if (!ok) {
                               finish();
                               return;
                           }
                           play_from(r, path, acts, i, seen, done, last);
                           return;
                       }
                       // Clearing last lets an equal text appear again after the slash: a second
                       // "reached EOF" is shown although the one before the act was the same. The
                       // file is changed before the next read is asked for.
                       if (i + 1 < acts->size()) {
                           *seen += " /";
                           *last = "";
                           (*acts)[i + 1].before();
                       }
                       play_from(r, path, acts, i + 1, seen, done, last);
                   });
}
Deferred::t<std::string> play(const std::string& path, File_tail::create_options o,
                              std::vector<Act> acts) {
    // The tail is created before the first act runs, so an act is too late to make a file that the
    // case needs from the start. At least one act is required, because the first is run without a
    // check.
    Updates r = File_tail::create(path, o);
    auto all = std::make_shared<std::vector<Act>>(std::move(acts));
    (*all)[0].before();
    Ivar::t<std::string> done = Ivar::create<std::string>();
    play_from(r, path, all, 0, std::make_shared<std::string>(), done,
              std::make_shared<std::string>());
    return Ivar::read(done);
}

void nothing() {}
// Moves the file away and makes a new one holding `text` under its name.
std::function<void()> replace_with(const std::string& p, const std::string& text) {
    // The old file is moved and not deleted, so its inode stays in use and the new file must get a
    // different one. Writing over the file in place would keep the inode.
    return [p, text] {
        std::filesystem::rename(p, p + ".old");
        put(p, text);
    };
}
// Written as shown gives it, with the name already replaced by F, so it can be compared directly
// with an update's text.
const std::string eof = "warning: F reached EOF";
const std::string delayed = "warning: F delayed due to null reads for S";

// Each case its own file, made when the case runs (in the child).
Step tail_case(std::string name, std::string initial, File_tail::create_options o,
               std::function<std::vector<Act>(const std::string& path)> acts,
               std::string expected) {
    return {name,
            [name, initial, o, acts] {
                // Case names contain spaces, so their hash makes the file name. Two cases with the
                // same name would share a file.
                std::string path =
                    test::temp_path("tail_" + std::to_string(std::hash<std::string>{}(name)));
                std::remove(path.c_str());
                if (initial != "<none>") {
                    put(path, initial);
                }
                return play(path, o, acts(path));
            },
            expected};
}

double& clock_offset() {
    // A static, so that the clock function set in one act and the later act that moves the time
    // share a single value.
    static double offset = 0;
    return offset;
}

TEST(FileTail, FollowsRealFiles) {
    test::expect_steps({
        tail_case(
            "a missing file", "<none>", quick(),
            [](const std::string&) {
                // Waiting for eof lets the error pass first, so both show in the result.
                return std::vector<Act>{{nothing, "eof"}};
            },
            "error: F stat failed | eof"),
        tail_case(
            "an empty file", "", quick(),
            [](const std::string&) {
                return std::vector<Act>{{nothing, eof}};
            },
            "warning: F reached EOF"),
        tail_case(
            "lines, then a line appended", "a\nb\r\n", quick(),
            [](const std::string& p) {
                // The carriage return is dropped from b. The end is reported again once new data
                // has been read.
                return std::vector<Act>{{nothing, eof}, {[p] { append(p, "c\n"); }, eof}};
            },
            "data:a | data:b | warning: F reached EOF / data:c | warning: F reached EOF"),
        tail_case(
            "a last line waits for its newline", "a\nb", quick(),
            [](const std::string& p) {
                // The end of the file is reported while b still waits in the line buffer; the
                // newline alone then completes it.
                return std::vector<Act>{{nothing, eof}, {[p] { append(p, "\n"); }, eof}};
            },
            "data:a | warning: F reached EOF / data:b | warning: F reached EOF"),
        tail_case(
            "from the end", "old\n", quick({.start = File_tail::End{}}),
            [](const std::string& p) {
                return std::vector<Act>{{nothing, eof}, {[p] { append(p, "new\n"); }, eof}};
            },
            "warning: F reached EOF / data:new | warning: F reached EOF"),
        tail_case(
            "from an offset beyond the end", "abc", quick({.start = File_tail::Offset{4}}),
            [](const std::string& p) {
                // The offset 4 lies one byte past the 3 bytes of abc. The first newline lands at
                // byte 3 and is skipped, so that act brings no data, just another report of the
                // end. Reading then starts at byte 4 with xy.
                return std::vector<Act>{{nothing, eof},
                                        {[p] { append(p, "\n"); }, eof},
                                        {[p] { append(p, "xy\n"); }, eof}};
            },
            "warning: F reached EOF / warning: F reached EOF / data:xy | warning: F "
            "reached EOF"),
        tail_case(
            "a truncated file", "a\nb\n", quick(),
            [](const std::string& p) {
                // All 4 bytes have been read when the file is cut to 1, so its length is now below
                // the position, which ends the tail.
                return std::vector<Act>{{nothing, eof},
                                        {[p] { std::filesystem::resize_file(p, 1); }, "eof"}};
            },
            "data:a | data:b | warning: F reached EOF / error: F file shrank | eof"),
        tail_case(
            "a replaced file", "a\n", quick(),
            [](const std::string& p) {
                // The new file is longer than the 2 bytes already read, so its length alone would
                // look like growth; the changed inode tells the difference.
                return std::vector<Act>{{nothing, eof}, {replace_with(p, "a\nb\n"), "eof"}};
            },
            "data:a | warning: F reached EOF / error: F file replaced | eof"),
        tail_case(
            "a replaced file read on", "a\n", quick({.ignore_inode_change = true}),
            [](const std::string& p) {
                // With the inode ignored, position 2 is kept across the change, so of the new
                // a\nb\n just the b at byte 2 is read. The empty file put there next is shorter
                // than position 4 and ends the tail.
                return std::vector<Act>{
                    {nothing, eof}, {replace_with(p, "a\nb\n"), eof}, {replace_with(p, ""), "eof"}};
            },
            "data:a | warning: F reached EOF / data:b | warning: F reached EOF / error: F "
            "file shrank | eof"),
        tail_case(
            "a removed file", "a\n", quick(),
            [](const std::string& p) {
                // The file is looked up by name again while it is followed, so its removal shows
                // as a failed stat.
                return std::vector<Act>{{nothing, eof},
                                        {[p] { std::filesystem::remove(p); }, "eof"}};
            },
            "data:a | warning: F reached EOF / error: F stat failed | eof"),
        tail_case(
            "zero bytes delivered at once", std::string("x\0y\n", 4),
            quick({.retry_null_reads = false}),
            [](const std::string&) {
                // The string is built with its length, 4, so that the zero byte does not end it.
                // With retries off, that byte is delivered as data and no delay is reported.
                return std::vector<Act>{{nothing, eof}};
            },
            "data:x\\0y | warning: F reached EOF"),
        tail_case(
            "zero bytes overwritten later", std::string("ab\0\0\n", 5), quick(),
            [](const std::string& p) {
                return std::vector<Act>{{nothing, delayed},
                                        {[p] {
                                             // Mode r+b writes in place: the file keeps its inode
                                             // and its 5 bytes, and bytes 2 and 3 turn from zero
                                             // to cd. Opening with w would first cut the file to
                                             // nothing.
                                             std::FILE* f = std::fopen(p.c_str(), "r+b");
                                             std::fseek(f, 2, SEEK_SET);
                                             std::fputs("cd", f);
                                             std::fclose(f);
                                         },
                                         eof}};
            },
            "warning: F delayed due to null reads for S / warning: F no longer delayed due "
            "to null reads | data:abcd | warning: F reached EOF"),
        tail_case(
            "zero bytes still there after 10 s are data", std::string("a\0\n", 3),
            quick({.eof_latency_tolerance = 100}),
            [](const std::string&) {
                // The clock gets an offset that the second act raises by 10 s, so the limit is
                // passed without waiting. It is still 0 when the clock is set, so time does not
                // jump before the delay has been reported. The tolerance of 100 s keeps the jump
                // from adding a lag warning.
                return std::vector<Act>{
                    {[] { Wall_clock::set([] { return plinth::Time::now() + clock_offset(); }); },
                     delayed},
                    {[] { clock_offset() += 10; }, eof}};
            },
            "warning: F delayed due to null reads for S / warning: F no longer delayed due "
            "to null reads | data:a\\0 | warning: F reached EOF"),
    });
}

// What the pipe holds now, a run of equal texts shown once.
std::string available(const Updates& r, const std::string& path) {
    std::string seen;
    std::string last;
    // Takes what is there without waiting. A pipe that is empty or has ended gives an empty
    // string.
    auto x = Pipe::read_now(r);
    if (const auto* ok = std::get_if<Pipe::Ok<Batch::t<File_tail::Update::t>>>(&x)) {
        Batch::iter(ok->value, [&](const File_tail::Update::t& u) {
            // Warnings that differ just in their span become equal here, so it does not matter how
            // many have come.
            std::string text = shown(u, path);
            if (text != last) {
                seen += (seen.empty() ? "" : " | ") + text;
                last = text;
            }
        });
    }
    return seen;
}

TEST(FileTail, AConsumerThatStopsReadingIsWarnedOfTheLag) {
    test::expect_steps(
        {{"the lag",
          [] {
              // Four of the ten bytes fill the read buffer, and without line splitting they go out
              // as one update although no newline has come. Two updates in the pipe are therefore
              // that chunk and a first warning, due after 0.1 s.
              std::string path = test::temp_path("tail_lag");
              put(path, "0123456789");
              Updates r = File_tail::create(
                  path,
                  quick({.read_buf_len = 4, .split_lines = false, .eof_latency_tolerance = 0.1}));
              // Held back by the unread pipe after its first chunk, the tail adds only warnings.
              return Deferred::map(
                  test::eventually([r] { return Pipe::length(r) >= 2; }, "the lag warning"),
                  [r, path](unit) {
                      std::string seen = available(r, path);
                      Pipe::close_read(r);
                      return seen;
                  });
          },
          "data:0123 | warning: F did not reach EOF for S"}});
}

// The span of each of the first `n` updates, all of them held back by zero bytes. The first
// attempt came after `created`, so the first span is at most the time from then until the
// first warning was read, however slow the machine.
void spans_from(Updates r, int n, plinth::Time::t created,
                std::shared_ptr<std::vector<double>> spans, Ivar::t<std::string> done) {
    // Three spans give two comparisons. Each span must exceed the one before by 0.15 s, which
    // leaves 0.05 s of room below the expected 0.2 s. A span counted anew for each warning would
    // not grow and would fail here.
    if (n == 0) {
        Pipe::close_read(r);
        bool growing = true;
        for (size_t i = 1; i < spans->size(); ++i) {
            growing = growing && (*spans)[i] >= (*spans)[i - 1] + 0.15;
        }
        Ivar::fill(done, std::string(growing ? "growing by 0.2 s" : "not growing"));
        return;
    }
    // std::get throws on another kind of update and on the end of the stream, so an unexpected one
    // is not passed over.
    Deferred::upon(Pipe::read(r), [r, n, created, spans, done](const auto& x) {
        const auto& u = std::get<Pipe::Ok<File_tail::Update::t>>(x).value;
        const auto& w = std::get<File_tail::Update::Warning>(u).warning;
        const double span = std::get<File_tail::Warning::Delayed_due_to_null_reads_for>(w).span;
        // Checked for the first span alone, as later ones are compared with their predecessor. The
        // return keeps done from being filled a second time.
        if (spans->empty() && span > Wall_clock::now() - created) {
            Ivar::fill(done, std::string("the first span counts from before the first attempt"));
            Pipe::close_read(r);
            return;
        }
        spans->push_back(span);
        spans_from(r, n - 1, created, spans, done);
    });
}

TEST(FileTail, NullReadWarningsCarryTheTimeSinceTheFirstAttempt) {
    test::expect_steps({{"three warnings",
                         [] {
                             std::string path = test::temp_path("tail_zeros");
                             // Nothing replaces the zero byte, so with retries on the tail goes on
                             // warning for as long as the test reads.
                             put(path, std::string("\0\n", 2));
                             Ivar::t<std::string> done = Ivar::create<std::string>();
                             // Taken before the tail is created; taken later, it could make a
                             // correct first span look too long.
                             const plinth::Time::t created = Wall_clock::now();
                             spans_from(File_tail::create(path, quick()), 3, created,
                                        std::make_shared<std::vector<double>>(), done);
                             return Ivar::read(done);
                         },
                         "growing by 0.2 s"}});
}

TEST(FileTail, StatFailedCarriesTheSystemError) {
    test::expect_steps({{"the error's form",
                         [] {
                             std::string path = test::temp_path("tail_missing");
                             Updates r = File_tail::create(path, quick());
                             return Deferred::map(Pipe::read(r), [path](const auto& x) {
                                 const auto& u = std::get<Pipe::Ok<File_tail::Update::t>>(x).value;
                                 // The sexp form is used because the readable text leaves out the
                                 // exception.
                                 std::string s = parenlib::Sexp::to_string_mach(
                                     File_tail::Update::sexp_of_t(u));
                                 // The path holds the process id and stands in the form twice, as
                                 // the tail's file and as the filename given to open. Both become
                                 // F.
                                 return replace_all(s, path, "F");
                             });
                         },
                         "(Error F(Stat_failed(Unix.Unix_error\"No such file or directory\"open"
                         "\"((filename F) (mode (O_RDONLY)) (perm 0o644))\")))"}});
}

// Spans at the limits of a float: the clock refuses a NaN read delay when the reading starts;
// far and endless spans read what is there and then wait.
TEST(FileTail, SpansAtTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    // Options go in as they are, since quick would overwrite the read_delay under test. One update
    // is read and no more, so a step ends even when the next read of the file is an endless delay
    // away.
    auto first_update = [](const char* name, File_tail::create_options o) {
        std::string path = test::temp_path(name);
        put(path, "x\n");
        Updates r = File_tail::create(path, o);
        return Deferred::map(Pipe::read(r),
                             [path](const Pipe::read_result<File_tail::Update::t>& x) {
                                 const auto* ok = std::get_if<Pipe::Ok<File_tail::Update::t>>(&x);
                                 return ok ? shown(ok->value, path) : std::string("eof");
                             });
    };
    // Data arrives even with an infinite delay, as the first read does not wait for it. The
    // expected text beginning with "raised:" is how a step that throws is shown.
    std::vector<Step> steps = {
        {"a NaN read delay",
         [=] { return first_update("tail_nan_delay", {.read_delay = std::nan("")}); },
         "raised: \"Clock_event.at got NaN time\""},
        {"an endless read delay",
         [=] { return first_update("tail_inf_delay", {.read_delay = inf}); }, "data:x"},
        {"a read delay of 4.7e15 s",
         [=] { return first_update("tail_far_delay", {.read_delay = 4.7e15}); }, "data:x"},
        {"a read delay of 1e300 s",
         [=] { return first_update("tail_1e300_delay", {.read_delay = 1e300}); }, "data:x"},
        {"an endless lag tolerance",
         [=] { return first_update("tail_inf_lag", quick({.eof_latency_tolerance = inf})); },
         "data:x"},
    };
    test::expect_steps(steps);
}

// Zero is the boundary: both settings must be above it. The exception comes out of the call
// itself, so plain try blocks catch it and no scheduler steps are needed.
TEST(FileTail, CreateRefusesNonPositiveSettings) {
    try {
        File_tail::create("x", {.read_buf_len = 0});
        ADD_FAILURE();
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "File_tail.create: read_buf_len <= 0");
    }
    try {
        File_tail::create("x", {.eof_latency_tolerance = 0});
        ADD_FAILURE();
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "File_tail.create: eof_latency_tolerance <= 0");
    }
}

}  // namespace
}  // namespace nimbic
