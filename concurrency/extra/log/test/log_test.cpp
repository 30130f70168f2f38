/*
 * Tests the log from its ordinary outputs to its behaviour when the system refuses a write. A log
 * takes messages and changes of level or output as one stream of updates and handles them in
 * batches under the scheduler; `flushed` tells when what came before it is written, so a typical
 * test logs, waits for that and compares text. Tests that need the scheduler run it in a child
 * process, because the blocking log refuses to write once a scheduler has started in its process.
 * The blocking tests share a process-wide output and level, which are reset after each test.
 */
#include "concurrency/extra/log/log.hpp"

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "concurrency/extra/log/log_global.hpp"
#include "concurrency/extra/log/log_reader.hpp"
#include "concurrency/extra/log/log_rotating_file.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/extra/log/test/log_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/scheduler/test/writer_test_util.hpp"

namespace nimbic {
namespace {

using plinth::unit;

using Log::Level::t::Debug;
using Log::Level::t::Error;
using Log::Level::t::Info;
using test::message_at;
using test::raised_by;
using test::Step;
using Lines = std::shared_ptr<std::vector<std::string>>;
namespace Output = Log::Output;

// Pins the zone to UTC, because the expected texts carry times that end in Z.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { test::pin_utc(); }
};

// An output that records "name:text" per message and "name|" per call.
Output::t recorder(const Lines& lines, std::string name) {
    // The lines are shared by pointer, since the log may call the output after the step that made
    // it has returned. The marker goes in before the messages, so "A| A:1 A:3" reads as one call
    // with two messages.
    return Output::create([lines, name](const Output::Messages& messages) {
        lines->push_back(name + "|");
        Batch::iter(messages, [&](const Log::Message::t& m) {
            lines->push_back(name + ":" + Log::Message::message(m));
        });
        return Deferred::unit_();
    });
}

// Each item is followed by a space, the last one too, and the expected strings end the same way.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        s += l + " ";
    }
    return s;
}

// Files of one child, removed by its last step.
std::string temp_dir() {
    // The process id keeps children that run at the same time apart, and the closing step has to
    // run in the same process to find the directory.
    return testing::TempDir() + "log_test_" + std::to_string(getpid());
}
std::string temp_path(const std::string& name) {
    // Creating a directory that exists is no error, so a step can ask for a path without any
    // set-up.
    std::filesystem::create_directories(temp_dir());
    return temp_dir() + "/" + name;
}

std::string log_contents(const std::string& path) {
    return plinth::In_channel::read_all(path);
}

// The text form of `log_time` in UTC. A level, if the message has one, and then the text follow
// it.
const std::string when = "2026-12-12 23:00:00.000000Z";

// Logs three messages with fixed times to the log, then waits for it.
Deferred::t<unit> log_three(const Log::t& log) {
    // The three messages differ in what the outputs care about: a plain level, a level with a tag,
    // and no level at all.
    Log::message(log, message_at(test::log_time, Info, "one"));
    Log::message(log, message_at(test::log_time, Error, "two", {{"k", "v"}}));
    Log::message(log, message_at(test::log_time, std::nullopt, "three"));
    return Log::flushed(log);
}

// The texts of the messages read back from the file.
Deferred::t<std::string> read_back(Log::Reader::format f, const std::string& path) {
    // The list is determined when the reader closes its pipe, so it covers the whole file. The
    // text form leaves tags out, so a comparison made through it says nothing about them.
    return Deferred::map(Pipe::to_list(Log::Reader::pipe(f, path)),
                         [](const std::vector<Log::Message::t>& ms) {
                             std::string s;
                             for (const Log::Message::t& m : ms) {
                                 s += Log::Message::detail::to_write_only_text(m) + "|";
                             }
                             return s;
                         });
}

// Standard output and standard error go to files while `f`'s deferred runs; answers what
// had reached each when it was determined.
Deferred::t<std::string> captured(std::function<Deferred::t<unit>()> f) {
    std::string out = temp_path("stdout"), err = temp_path("stderr");
    // The redirection works on descriptors 1 and 2 themselves, so text is caught whichever object
    // writes to them. The duplicates remember where they pointed.
    int saved_out = dup(1), saved_err = dup(2);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fo, 1);
    dup2(fe, 2);
    // After dup2, descriptors 1 and 2 refer to the files on their own, and the first descriptors
    // are no longer needed.
    close(fo);
    close(fe);
    // The captures are copies, because this function returns before the deferred is determined.
    // Text that arrives after the streams are restored does not reach the files and is missing
    // from the answer.
    return Deferred::map(f(), [=](unit) {
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        return "out[" + log_contents(out) + "] err[" + log_contents(err) + "]";
    });
}

TEST_F(LogTest, UnderTheScheduler) {
    std::vector<Step> steps = {
        {"level and output changes apply from their place in one batch",
         [] {
             auto lines = std::make_shared<std::vector<std::string>>();
             Log::t log = Log::create(Info, {recorder(lines, "A")});
             // The first update is taken alone by the waiting consumer; the rest make one
             // batch.
             Log::info(log, "0");
             // In this batch 1 passes at Info and 2 is dropped, since the change to Debug comes
             // after it; 3 passes. The change of output hands A what it has so far, then B gets 4,
             // 5 and 7. Messages 5 and 7 have no level and pass whatever the threshold; 6 is below
             // Error, and 8 meets an empty list of outputs.
             Log::info(log, "1");
             Log::debug(log, "2");
             Log::set_level(log, Debug);
             Log::debug(log, "3");
             Log::set_output(log, {recorder(lines, "B")});
             Log::error(log, "4");
             Log::raw(log, "%d", 5);
             Log::set_level(log, Error);
             Log::info(log, "6");
             Log::printf({}, log, "%s", "7");
             Log::set_output(log, {});
             Log::error(log, "8");
             return Deferred::map(Log::flushed(log), [lines, log](unit) {
                 Log::close(log);
                 return joined(*lines);
             });
         },
         "A| A:0 A| A:1 A:3 B| B:4 B:5 B:7 "},
        {"a flush with nothing pending calls no output",
         [] {
             auto lines = std::make_shared<std::vector<std::string>>();
             Log::t log = Log::create(Info, {recorder(lines, "A")});
             // Debug is below Info, so nothing is left to write, and even the marker for an empty
             // call must be absent from the result.
             Log::debug(log, "dropped");
             return Deferred::map(Log::flushed(log), [lines](unit) { return joined(*lines); });
         },
         ""},
        {"lazy texts are computed only for written messages",
         [] {
             auto runs = std::make_shared<int>(0);
             auto lines = std::make_shared<std::vector<std::string>>();
             Log::t log = Log::create(Info, {recorder(lines, "A")});
             // Counts how often the text is computed. The Debug message must not run it and the
             // Info one runs it once, hence the final 1. The s-expression message has no level and
             // is written as 42.
             auto text = [runs] {
                 ++*runs;
                 return std::string("lazy");
             };
             Log::of_lazy(log, text, {.level = Debug});
             Log::of_lazy(log, text, {.tags = {{"k", "v"}}, .level = Info});
             Log::sexp(log, int64_t{42},
                       [](int64_t x) { return parenlib::Sexp::atom(std::to_string(x)); });
             return Deferred::map(Log::flushed(log), [lines, runs](unit) {
                 return joined(*lines) + std::to_string(*runs);
             });
         },
         "A| A:lazy A:42 1"},
        {"a closed log refuses updates and closes only once",
         [] {
             Log::t log = Log::create(Info, {});
             Log::close(log);
             // A second close must do nothing; an exception here would end the step before its
             // checks.
             Log::close(log);
             std::string msg = raised_by(
                 [&] { Log::message(log, message_at(test::log_time, Info, "hello world")); });
             std::string time =
                 parenlib::Sexp::to_string_mach(plinth::Time::sexp_of_t(test::log_time));
             std::string expected = "Log: can't process (Msg((time" + time +
                                    ")(level(Info))(message\"hello world\")(tags()))) because "
                                    "this log has been closed";
             // A flush and a change of level are updates too, so a closed log refuses them like
             // messages. Of the flush error the first 24 characters are compared, which end in
             // "(Flus".
             std::string flush = raised_by([&] { Log::flushed(log); });
             std::string level = raised_by([&] { Log::set_level(log, Debug); });
             return Deferred::return_(std::to_string(msg == expected) + flush.substr(0, 24) + "|" +
                                      level);
         },
         "1Log: can't process (Flus|Log: can't process (New_level Debug) because this log has "
         "been closed"},
        {"file outputs write each format",
         [] {
             std::string text = temp_path("text"), sexp = temp_path("sexp"), bin = temp_path("bin");
             Log::t log = Log::create(Debug, {Output::file(Output::format::Text, text),
                                              Output::file(Output::format::Sexp, sexp),
                                              Output::file(Output::format::Wirepack, bin)});
             return Deferred::bind(log_three(log), [=](unit) {
                 std::string t = log_contents(text);
                 std::string s = log_contents(sexp);
                 std::string b = log_contents(bin);
                 // Treats the data as frames with an 8-byte length, low byte first, before the
                 // body. The first length is below 256, so its second byte is 0, and the first
                 // frame ends before the data does because two more follow. The cast keeps a byte
                 // above 127 from turning negative.
                 bool framed =
                     b.size() > 8 &&
                     static_cast<size_t>(static_cast<unsigned char>(b[0])) + 8 < b.size() &&
                     b[1] == 0 && b.find('\n') == std::string::npos;
                 // Holds the text file whole, then the number of lines in the s-expression file,
                 // one per message, and whether the tag reached it.
                 std::string summary =
                     t + "#" + std::to_string(std::count(s.begin(), s.end(), '\n')) +
                     (s.find("(tags((k v)))") != std::string::npos ? "tags" : "") + "#" +
                     std::to_string(framed) + "#";
                 return Deferred::bind(
                     read_back(Log::Reader::format::Sexp, sexp), [=](const std::string& from_sexp) {
                         // Both files must give back the same messages. They are read while the
                         // log is still open, so the flush alone must have completed them.
                         return Deferred::map(read_back(Log::Reader::format::Wirepack, bin),
                                              [=](const std::string& from_bin) {
                                                  return summary + from_sexp + "#" +
                                                         std::to_string(from_bin == from_sexp);
                                              });
                     });
             });
         },
         when + " Info one\n" + when + " Error two\n" + when + " three\n#3tags#1#" + when +
             " Info one|" + when + " Error two|" + when + " three|#1"},
        {"two file outputs on one file write every message twice, and a removed file is "
         "created again",
         [] {
             std::string path = temp_path("twice");
             Log::t log = Log::create(Info, {Output::file(Output::format::Text, path),
                                             Output::file(Output::format::Text, path)});
             Log::message(log, message_at(test::log_time, std::nullopt, "a"));
             return Deferred::bind(Log::flushed(log), [=](unit) {
                 std::string first = log_contents(path);
                 // The first contents are saved before the file goes. A descriptor kept from the
                 // first batch would write b into the removed file, so the expected b lines
                 // require the path to be opened again.
                 unlink(path.c_str());
                 Log::message(log, message_at(test::log_time, std::nullopt, "b"));
                 return Deferred::map(Log::flushed(log),
                                      [=](unit) { return first + "/" + log_contents(path); });
             });
         },
         when + " a\n" + when + " a\n/" + when + " b\n" + when + " b\n"},
        {"the writer output leaves the writer open",
         [] {
             std::string path = temp_path("writer");
             return Deferred::bind(Writer::open_file(path), [path](const Writer::t& w) {
                 Log::t log = Log::create(Info, {Output::writer(Output::format::Text, w)});
                 return Deferred::bind(log_three(log), [w, path](unit) {
                     // This write needs a writer that the log has left open. It lands after the
                     // three messages because the flush has already dealt with them.
                     Writer::write(w, "end\n");
                     return Deferred::map(Writer::close(w),
                                          [path](unit) { return log_contents(path); });
                 });
             });
         },
         when + " Info one\n" + when + " Error two\n" + when + " three\nend\n"},
        {"an empty batch to the screen writes nothing",
         [] {
             return captured([] { return Log::flushed(Log::create(Info, {Output::screen()})); });
         },
         "out[] err[]"},
        {"the screen sends errors to standard error, and a flush waits for both streams",
         [] {
             return captured([] {
                 // A message without a level goes to standard output, as an Info one does. The
                 // streams are put back once the flush is determined, so a flush that waited for
                 // just one of them could lose text of the other.
                 Log::t log = Log::create(Info, {Output::screen()});
                 return log_three(log);
             });
         },
         "out[" + when + " Info one\n" + when + " three\n] err[" + when + " Error two\n]"},
        {"reading an empty file gives no message",
         [] {
             std::string empty = temp_path("empty");
             // A file of zero bytes ends before any element or frame begins, so it is a proper end
             // of input for both formats and not a cut frame.
             plinth::Out_channel::write_all(empty, "");
             return Deferred::bind(read_back(Log::Reader::format::Sexp, empty),
                                   [empty](const std::string& from_sexp) {
                                       return Deferred::map(
                                           read_back(Log::Reader::format::Wirepack, empty),
                                           [from_sexp](const std::string& from_bin) {
                                               return "[" + from_sexp + "][" + from_bin + "]";
                                           });
                                   });
         },
         "[][]"},
        {"a bad element or a cut frame goes to the caller's monitor and closes the pipe",
         [] {
             std::string sexp = temp_path("bad_sexp"), bin = temp_path("cut_bin");
             std::string good = parenlib::Sexp::to_string_mach(
                 Log::Message::sexp_of_t(message_at(test::log_time, Info, "ok")));
             // Reading stops at the bad element: the good message before it is delivered and the
             // one after it is not, so the first count is 1.
             plinth::Out_channel::write_all(sexp, good + "\n(not a message)\n" + good + "\n");
             Log::t log = Log::create(Info, {Output::file(Output::format::Wirepack, bin)});
             auto errors = std::make_shared<std::vector<std::string>>();
             auto read = [errors](Log::Reader::format f, std::string path) {
                 // The handler receives failures of the reading that goes on after the pipe has
                 // been returned. The failure must also close the pipe, or to_list would wait for
                 // ever.
                 return Deferred::bind(
                     Monitor::handle_errors(
                         [f, path] { return Deferred::return_(Log::Reader::pipe(f, path)); },
                         [errors](const std::exception_ptr& e) {
                             errors->push_back(test::describe_exn(e).substr(0, 20));
                         }),
                     [](const Pipe::Reader::t<Log::Message::t>& r) { return Pipe::to_list(r); });
             };
             return Deferred::bind(log_three(log), [=](unit) {
                 std::string whole = log_contents(bin);
                 // Without its last byte the third of the three frames is incomplete, so two
                 // messages come through.
                 plinth::Out_channel::write_all(bin, whole.substr(0, whole.size() - 1));
                 auto from_sexp = read(Log::Reader::format::Sexp, sexp);
                 auto from_bin = read(Log::Reader::format::Wirepack, bin);
                 return Deferred::bind(from_sexp, [=](const std::vector<Log::Message::t>& a) {
                     return Deferred::bind(from_bin, [=](const std::vector<Log::Message::t>& b) {
                         // The lists can be complete before the handler has run, so the number of
                         // errors is waited for and not read at once.
                         return Deferred::map(
                             test::eventually([errors] { return errors->size() >= 2; },
                                              "both failures reached the monitor"),
                             [=](unit) {
                                 return std::to_string(a.size()) + " " + std::to_string(b.size()) +
                                        " " + std::to_string(errors->size());
                             });
                     });
                 });
             });
         },
         "1 2 2"},
        {"a dropped log is closed, and so flushed, by its finaliser",
         [] {
             std::string path = temp_path("dropped");
             {
                 // The inner block gives up the handle with neither a flush nor a close, which
                 // leaves the writing to the finaliser.
                 Log::t log = Log::create(Info, {Output::file(Output::format::Text, path)});
                 Log::message(log, message_at(test::log_time, std::nullopt, "last words"));
             }
             return Deferred::map(test::eventually(
                                      [path] {
                                          // A final newline marks a complete line, so a file that
                                          // is still empty or half written is not taken for the
                                          // result.
                                          std::string now = test::contents(path);
                                          return !now.empty() && now.back() == '\n';
                                      },
                                      "the finaliser's flush"),
                                  [path](unit) { return log_contents(path); });
         },
         when + " last words\n"},
        {"the blocking log refuses to run under the scheduler",
         [] {
             // Writing raises, while setting the level does not, for which raised_by answers
             // "none".
             return Deferred::return_(raised_by([] { Log::Global::Blocking::debug("x %d", 1); }) +
                                      "|" +
                                      raised_by([] { Log::Global::Blocking::set_level(Debug); }));
         },
         "Log.Global.Blocking function called after scheduler started|none"},
        {"the global log starts at Info",
         [] {
             auto lines = std::make_shared<std::vector<std::string>>();
             // The change of output is the first update and is taken alone, so the messages after
             // it form one batch with one G marker. The first debug message is dropped because the
             // change to Debug comes later.
             Log::Global::set_output({recorder(lines, "G")});
             Log::Global::debug("dropped");
             Log::Global::info({{"k", "v"}}, "kept %d", 1);
             Log::Global::set_level(Debug);
             Log::Global::debug("now kept");
             return Deferred::map(Log::Global::flushed(), [lines](unit) { return joined(*lines); });
         },
         "G| G:kept 1 G:now kept "},
        {"clean up",
         [] {
             // A count above zero shows that the files of the earlier steps were in this
             // directory.
             return Deferred::return_(std::to_string(std::filesystem::remove_all(temp_dir()) > 0));
         },
         "1"},
    };
    test::expect_steps(std::move(steps));
}

TEST_F(LogTest, PendingMessagesAreWrittenAtShutdown) {
    // In this style the child starts the test program again instead of going on from a fork, so
    // the scheduler begins in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again, so the name must not depend on the process.
    std::string path = testing::TempDir() + "log_test_shutdown";
    // File outputs add to a file that exists, so text left by an earlier run would spoil the exact
    // comparison below.
    unlink(path.c_str());
    EXPECT_EXIT(Unix_scheduler::go_main([path] {
                    Log::t log = Log::create(Info, {Output::file(Output::format::Text, path)});
                    for (int i = 0; i < 3; ++i) {
                        Log::message(log, message_at(test::log_time, Info, std::to_string(i)));
                    }
                    // No flush is awaited here. The shutdown itself has to hold the exit back
                    // until the three messages are in the file, in their order.
                    Shutdown::shutdown(0);
                }),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(log_contents(path), when + " Info 0\n" + when + " Info 1\n" + when + " Info 2\n");
    unlink(path.c_str());
}

// Runs `first_job` under the scheduler in a child whose log's errors go to `errors`; the
// child ends by an orderly shutdown, so a log that stalls ends it "forced" and the leak
// checker sees what is left.
struct Child_log {
    // Held by pointer, so that the error handler and the copies of this struct taken by nested
    // callbacks all see one list.
    std::shared_ptr<std::vector<std::string>> errors = std::make_shared<std::vector<std::string>>();
    // The log, made under a monitor that records its errors.
    Log::t create(std::vector<Output::t> outputs) const {
        Monitor::t m = Monitor::create();
        // The handler captures the pointer and not the struct, so it can still record an error
        // after the struct itself is gone.
        Monitor::detail::stream_iter(Monitor::errors(m),
                                     [errors = errors](const std::exception_ptr& e) {
                                         errors->push_back(test::describe_exn(e));
                                     });
        // Optional because the log is made inside the callback. `within` has run the callback when
        // it returns, so the value is there to be read.
        std::optional<Log::t> log;
        Monitor::within([&] { log = Log::create(Info, std::move(outputs)); }, {.monitor = m});
        return *log;
    }
};

// Determined once the log has written everything pushed so far; ends the child when it never
// is.
Deferred::t<unit> flushed_or_stuck(const Log::t& log) {
    // Waiting on the flush directly would hang with a log that stalls. The flag turns it into a
    // condition that `eventually` can give up on, and it is shared because both callbacks outlive
    // this function.
    auto done = std::make_shared<bool>(false);
    Deferred::upon(Log::flushed(log), [done](unit) { *done = true; });
    return test::eventually([done] { return *done; }, "the log's flush");
}

int64_t open_descriptors() {
    // Reading the directory takes a descriptor of its own, which is counted as well. It adds the
    // same to each call, so two counts can be compared, but one alone is not the exact total.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
}

// Exactly one error is accepted, so a batch that is refused and then reported a second time fails
// the check even if the text matches.
bool holds_once(const std::vector<std::string>& errors, const std::string& text) {
    return errors.size() == 1 && errors[0].find(text) != std::string::npos;
}

// A batch that meets a refusal of the system ends with its error in the monitor, its
// descriptor closed, and the log writes the next batch once the cause is gone.
TEST_F(LogTest, AFileRefusedByTheSystemDoesNotStopTheLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Refusal {
        const char* name;
        // Makes the next batch fail; answers what undoes it.
        std::function<std::function<void()>(const std::string& path)> inject;
        const char* error;
    };
    const Refusal refusals[] = {
        {"a full device",
         [](const std::string& path) -> std::function<void()> {
             // The path becomes a link to a device that opens normally and refuses writes with
             // ENOSPC, so the failure comes after the open. Undoing removes the link, and the next
             // batch creates an ordinary file.
             unlink(path.c_str());
             EXPECT_EQ(symlink("/dev/full", path.c_str()), 0);
             return [path] { unlink(path.c_str()); };
         },
         "No space left on device"},
        {"the descriptor limit",
         [](const std::string&) -> std::function<void()> {
             rlimit r{};
             getrlimit(RLIMIT_NOFILE, &r);
             // The low limit keeps the loop below short. The loop takes every descriptor still
             // free, so the next open fails. Undoing closes them again but leaves the limit at
             // 256.
             r.rlim_cur = 256;
             setrlimit(RLIMIT_NOFILE, &r);
             auto taken = std::make_shared<std::vector<int>>();
             for (int d = dup(0); d >= 0; d = dup(0)) {
                 taken->push_back(d);
             }
             return [taken] {
                 for (int d : *taken) {
                     close(d);
                 }
             };
         },
         "EMFILE"},
        {"the file-size limit",
         [](const std::string&) -> std::function<void()> {
             // Crossing the limit raises SIGXFSZ, which by default ends the process. With the
             // signal ignored, the write fails with EFBIG instead and the log gets an error to
             // report.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit r{};
             getrlimit(RLIMIT_FSIZE, &r);
             // The limit is below the 8000 characters of the second message, so that batch can't
             // be written whole, while the short first one already has been.
             r.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &r);
             return [] {
                 rlimit r{};
                 getrlimit(RLIMIT_FSIZE, &r);
                 // The soft limit alone was lowered, so it alone is raised again.
                 r.rlim_cur = RLIM_INFINITY;
                 setrlimit(RLIMIT_FSIZE, &r);
             };
         },
         "File too large"},
    };
    // The current file of a rotating output has no number, so both outputs write to app.log in the
    // directory and the checks can use one path.
    const std::pair<const char*, std::function<Output::t(const std::string& dir)>> outputs[] = {
        {"file",
         [](const std::string& dir) {
             return Output::file(Output::format::Text, dir + "/app.log");
         }},
        {"rotating file",
         [](const std::string& dir) {
             return Output::rotating_file(Output::format::Text, dir + "/app", {});
         }},
    };
    for (const auto& [output_name, output] : outputs) {
        for (const Refusal& refusal : refusals) {
            // Each pair of output and refusal has a child of its own, so lowered limits and the
            // ignored signal end with it and don't reach the next pair.
            EXPECT_EXIT(Unix_scheduler::go_main([&] {
                            Child_log child;
                            const std::string dir = temp_dir();
                            std::filesystem::create_directories(dir);
                            const std::string path = dir + "/app.log";
                            Log::t log = child.create({output(dir)});
                            // Shows that the log works and creates its file before anything is
                            // refused.
                            Log::raw(log, "first");
                            Deferred::upon(flushed_or_stuck(log), [=](unit) {
                                // Counted after the first batch, so descriptors that the log or
                                // the scheduler keeps open are already included and just those of
                                // the refused batch can make a difference.
                                const int64_t descriptors = open_descriptors();
                                std::function<void()> undo = refusal.inject(path);
                                Log::raw(log, "%s", std::string(8000, 'x').c_str());
                                Deferred::upon(flushed_or_stuck(log), [=](unit) {
                                    // Undoing comes before the checks, because counting
                                    // descriptors needs one itself and none is free while the
                                    // limit is exhausted.
                                    undo();
                                    test::check(holds_once(*child.errors, refusal.error),
                                                "the refusal went to the monitor once");
                                    test::check(open_descriptors() == descriptors,
                                                "the batch's descriptor is closed");
                                    Log::raw(log, "later");
                                    Deferred::upon(flushed_or_stuck(log), [=](unit) {
                                        // The end alone is compared, since a refused batch may
                                        // leave part of its text in front of the new line.
                                        test::check(log_contents(path).ends_with(" later\n"),
                                                    "the next batch is written");
                                        test::check(child.errors->size() == 1, "no other error");
                                        std::filesystem::remove_all(dir);
                                        Shutdown::shutdown(0);
                                    });
                                });
                            });
                        }),
                        testing::ExitedWithCode(0), "")
                << output_name << ", " << refusal.name;
        }
    }
}

// An output that fails, in its call, later in its deferred or on a message's text, sends the
// error to the monitor and the log goes on with the next batch.
TEST_F(LogTest, AFailingOutputDoesNotStopTheLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Asking for a message's text computes a lazy one, so this function can itself raise. The
    // third case calls it for that effect and ignores the answer.
    auto has_bad = [](const Output::Messages& messages) {
        bool bad = false;
        Batch::iter(messages, [&](const Log::Message::t& m) {
            bad = bad || Log::Message::message(m) == "bad";
        });
        return bad;
    };
    struct Failing {
        const char* name;
        Output::t output;
        std::function<void(const Log::t&)> log_bad;
        // The number of errors the monitor must hold at the end, one for each output that fails.
        size_t errors;
    };
    const Failing cases[] = {
        {"raises in the call", Output::create([has_bad](const Output::Messages& messages) {
             if (has_bad(messages)) {
                 throw parenlib::Failure("in the call");
             }
             return Deferred::unit_();
         }),
         [](const Log::t& log) { Log::raw(log, "bad"); }, 1},
        {"fails in its deferred", Output::create([has_bad](const Output::Messages& messages) {
             // The messages are inspected during the call, and the exception comes a millisecond
             // later, after the output has returned its deferred. This takes a different path to
             // the monitor from a throw in the call.
             bool bad = has_bad(messages);
             return Deferred::map(Clock::after(0.001), [bad](unit) {
                 if (bad) {
                     throw parenlib::Failure("in the deferred");
                 }
                 return unit{};
             });
         }),
         [](const Log::t& log) { Log::raw(log, "bad"); }, 1},
        {"a message's text raises, in both outputs",
         Output::create([has_bad](const Output::Messages& messages) {
             has_bad(messages);
             return Deferred::unit_();
         }),
         [](const Log::t& log) {
             // Both the custom output and the file output ask for the text and meet the exception,
             // hence two errors. In the other cases the file output writes "bad" without trouble,
             // which leaves one.
             Log::of_lazy(log, []() -> std::string { throw parenlib::Failure("in the text"); });
         },
         2},
    };
    for (const Failing& c : cases) {
        EXPECT_EXIT(
            Unix_scheduler::go_main([&c] {
                Child_log child;
                const std::string path = temp_path("failing");
                // The file output stands beside the failing one, and its contents show whether the
                // log went on to the next batch.
                Log::t log = child.create({c.output, Output::file(Output::format::Text, path)});
                c.log_bad(log);
                // The bad batch must be finished before "good" is logged; otherwise both messages
                // could share a batch, and nothing would show that a later one is still written.
                Deferred::upon(flushed_or_stuck(log), [=](unit) {
                    Log::raw(log, "good");
                    Deferred::upon(flushed_or_stuck(log), [=](unit) {
                        test::check(child.errors->size() == c.errors,
                                    "each failure went to the monitor");
                        test::check(log_contents(path).ends_with(" good\n"),
                                    "the next batch is written");
                        std::filesystem::remove_all(temp_dir());
                        Log::close(log);
                        Shutdown::shutdown(0);
                    });
                });
            }),
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

class LogBlocking : public LogTest {
protected:
    // The blocking log has one output and one level for the whole process, so both are set back
    // for the tests that follow.
    void TearDown() override {
        Log::Global::Blocking::set_output(Log::Global::Blocking::Output::screen());
        Log::Global::Blocking::set_level(Info);
    }
};

// There is no flush, because the text is in the list when the call returns. An entry is the text
// followed by the number of tags, so i1 with one tag gives i11. At Info d is dropped, at Error the
// second info is, and r passes because it has no level.
TEST_F(LogBlocking, FiltersAndWritesAtOnce) {
    auto lines = std::make_shared<std::vector<std::string>>();
    Log::Global::Blocking::set_output(
        Log::Global::Blocking::Output::create([lines](const Log::Message::t& m) {
            lines->push_back(Log::Message::message(m) + std::to_string(m.tags.size()));
        }));
    Log::Global::Blocking::debug("d");
    Log::Global::Blocking::info({{"k", "v"}}, "i%d", 1);
    Log::Global::Blocking::set_level(Error);
    Log::Global::Blocking::info("dropped");
    Log::Global::Blocking::raw("r");
    Log::Global::Blocking::error("e");
    EXPECT_EQ(joined(*lines), "i11 r0 e0 ");
}

// The output in force is one object for the whole call and from call to call: one that
// replaces itself still has its captures, one that counts keeps its count, one that raises
// stays in force.
TEST_F(LogBlocking, OutputThatChangesTheOutput) {
    using Output = Log::Global::Blocking::Output;
    struct row {
        const char* name;
        std::function<Output::t(std::shared_ptr<std::string>)> make;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"rebind",
         [](std::shared_ptr<std::string> out) {
             return Output::create([out](const Log::Message::t& m) {
                 // The output replaces itself while it runs and then still uses `out` from its own
                 // captures. If the change destroyed the running output at once, that use would
                 // touch freed memory.
                 Log::Global::Blocking::set_output(Output::create([out](const Log::Message::t& n) {
                     *out += "new:" + Log::Message::message(n) + " ";
                 }));
                 *out += "old:" + Log::Message::message(m) + " ";
             });
         },
         "old:a new:b new:c "},
        {"count",
         [](std::shared_ptr<std::string> out) {
             // The count lives inside the closure. Calling a new copy for each message would start
             // from 0 every time and give "1 1 1 ".
             return Output::create([out, n = 0](const Log::Message::t&) mutable {
                 *out += std::to_string(++n) + " ";
             });
         },
         "1 2 3 "},
        {"raise",
         [](std::shared_ptr<std::string> out) {
             // The text is added before the throw, so the result shows that b and c still reached
             // this output after it had raised on a.
             return Output::create([out](const Log::Message::t& m) {
                 *out += Log::Message::message(m) + " ";
                 throw parenlib::Failure("out");
             });
         },
         "a b c "},
    };
    for (const row& r : rows) {
        auto out = std::make_shared<std::string>();
        Log::Global::Blocking::set_output(r.make(out));
        for (const char* text : {"a", "b", "c"}) {
            // The exception of the last row passes through info to its caller and is dropped here,
            // so that the next text is still logged.
            try {
                Log::Global::Blocking::info("%s", text);
            } catch (const parenlib::Failure&) {
            }
        }
        EXPECT_EQ(*out, r.expected) << r.name;
        Log::Global::Blocking::set_output(Output::screen());
    }
}

TEST_F(LogBlocking, ScreenSplitsByLevel) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // At Error a raw message still passes, since it has no level, and goes to standard output. The
    // debug message must appear in neither stream.
    Log::Global::Blocking::set_level(Error);
    Log::Global::Blocking::raw("to out");
    Log::Global::Blocking::error("to err");
    Log::Global::Blocking::debug("nowhere");
    // Both captures end before the checks, so the report of a failed check goes to the real
    // streams.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The time varies from run to run and is cut off. In UTC it has the width of `when`, 27
    // characters. The min keeps substr from throwing on shorter output, so an empty stream fails
    // as an ordinary comparison.
    EXPECT_EQ(out.substr(std::min<size_t>(out.size(), 27)), " to out\n");
    EXPECT_EQ(err.substr(std::min<size_t>(err.size(), 27)), " Error to err\n");
}

}  // namespace
}  // namespace nimbic
