/*
 * Checks log rotation from the bare decision up to real files on disk. The first tests give fixed
 * inputs to the rotation rule, the s-expression converters and the file-name parser. The last one
 * runs a list of steps: a step prepares a directory, logs batches through a rotating output, waits
 * for the flushes, closes the log and compares one string that lists the directory. The steps
 * share the process with its working directory and a replaceable clock, so a step that sets the
 * clock also resets it, and the closing step removes the common root.
 */
#include "concurrency/extra/log/log_rotation.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/extra/log/log.hpp"
#include "concurrency/extra/log/log_rotating_file.hpp"
#include "concurrency/extra/log/test/log_test_util.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::raised_by;
using test::Step;
namespace Byte_units = plinth::Byte_units;
namespace Keep = Log::Rotation::Keep;
namespace Output = Log::Output;
using Log::Rotation::detail::should_rotate;

class LogRotation : public ::testing::Test {
protected:
    void SetUp() override { test::pin_utc(); }
};

Byte_units::t bytes(double n) {
    return Byte_units::create(Byte_units::Measure::t::Bytes, n);
}

// 2026-12-12 at the time of day, UTC.
double at(int hour, int minute) {
    // `log_time` is 23:00, so taking off 23 hours gives midnight: at(1, 59) is midnight plus 7140
    // seconds.
    return test::log_time - 23 * 3600 + hour * 3600 + minute * 60;
}

Log::Rotation::t at_two() {
    return {.time = std::pair(plinth::Ofday::of_string("02:00"), plinth::Zone::utc()),
            .keep = Keep::All{}};
}

// A limit is met at equality: 3 batches against a limit of 3 rotate, 2 do not. A limit of zero is
// therefore met by an empty file, while an absent limit asks for nothing.
TEST_F(LogRotation, Rule) {
    struct Case {
        const char* name;
        Log::Rotation::t rotation;
        int64_t batches;
        double size;
        // The last write and the batch about to be written. The time rule asks whether 02:00 lies
        // between them, so equal times keep it out of the count and size cases.
        double last, now;
        bool expected;
    };
    const double noon = at(12, 0);
    // The kilobyte case states 10 bytes as 10/1024 KB. Since 1024 is a power of two, this converts
    // back to exactly 10 and meets the limit without a rounding error.
    const Case cases[] = {
        {"no limits", {.keep = Keep::All{}}, 100, 1e9, noon, noon, false},
        {"3 batches, 2 written", {.messages = 3, .keep = Keep::All{}}, 2, 0, noon, noon, false},
        {"3 batches, 3 written", {.messages = 3, .keep = Keep::All{}}, 3, 0, noon, noon, true},
        {"0 batches", {.messages = 0, .keep = Keep::All{}}, 0, 0, noon, noon, true},
        {"0 bytes", {.size = bytes(0), .keep = Keep::All{}}, 0, 0, noon, noon, true},
        {"10 bytes, 9 written", {.size = bytes(10), .keep = Keep::All{}}, 0, 9, noon, noon, false},
        {"10 bytes, 10 written",
         {.size = Byte_units::create(Byte_units::Measure::t::Kilobytes, 10.0 / 1024),
          .keep = Keep::All{}},
         0,
         10,
         noon,
         noon,
         true},
        {"02:00 crossed", at_two(), 0, 0, at(1, 59), at(2, 1), true},
        {"02:00 crossed earlier", at_two(), 0, 0, at(2, 1), at(2, 5), false},
        {"02:00 not yet", at_two(), 0, 0, at(1, 0), at(1, 59), false},
        {"02:00 first batch after creation at 01:00", at_two(), 0, 0, at(1, 0), at(2, 1), true},
        {"02:00 with an unknown last write", at_two(), 0, 0, NAN, at(2, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(should_rotate(c.rotation, c.batches, bytes(c.size), c.last, c.now), c.expected)
            << c.name;
    }
}

TEST_F(LogRotation, SexpForms) {
    // An absent option prints as an empty list and a present one as a list of one element.
    Log::Rotation::t none{.keep = Keep::All{}};
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Log::Rotation::sexp_of_t(none)),
              "((messages())(size())(time())(keep All))");
    Log::Rotation::t full{.messages = 3,
                          .size = bytes(100),
                          .time = std::pair(plinth::Ofday::of_string("02:00"), plinth::Zone::utc()),
                          .keep = Keep::Newer_than{3600}};
    parenlib::Sexp::t s = Log::Rotation::sexp_of_t(full);
    std::string text = parenlib::Sexp::to_string_mach(s);
    EXPECT_NE(text.find("(messages(3))"), std::string::npos) << text;
    EXPECT_NE(text.find("(keep(Newer_than 1h))"), std::string::npos) << text;
    Log::Rotation::t back = Log::Rotation::t_of_sexp(s);
    EXPECT_EQ(back.messages, 3);
    EXPECT_EQ(Byte_units::bytes(*back.size), 100);
    EXPECT_EQ(back.time->first, full.time->first);
    EXPECT_EQ(std::get<Keep::Newer_than>(back.keep).span, 3600);
    EXPECT_EQ(std::get<Keep::At_least>(
                  Log::Rotation::t_of_sexp(
                      parenlib::Sexp::of_string("((messages())(size())(time())(keep(At_least 2)))"))
                      .keep)
                  .n,
              2);
}

TEST_F(LogRotation, SexpReaderFailures) {
    // The other three fields stay empty and valid, so a failure comes from the `keep` text under
    // test.
    auto with_keep = [](const std::string& keep) {
        return "((messages())(size())(time())(keep " + keep + "))";
    };
    // The expected text is searched for inside the error, not compared whole. Tags are matched
    // with their case, which makes all and at_least unknown.
    const std::pair<std::string, std::string> cases[] = {
        {"((messages())(size())(time()))",
         "log.Rotation.t_of_sexp: the following record elements were undefined: keep"},
        {"((messages())(size())(time((02:00)))(keep All))",
         "log.Rotation.t_of_sexp: tuple of size 2 expected"},
        {with_keep("Newer_than"),
         "log.Rotation.t_of_sexp: polymorphic variant tag takes an argument"},
        {with_keep("(At_least)"), "At_least"},
        {with_keep("(At_least 1 2)"), "At_least"},
        {with_keep("(All x)"),
         "log.Rotation.t_of_sexp: polymorphic variant does not take arguments"},
        {with_keep("((All))"),
         "log.Rotation.t_of_sexp: a nested list is an invalid polymorphic variant"},
        {with_keep("()"),
         "log.Rotation.t_of_sexp: the empty list is an invalid polymorphic variant"},
        {with_keep("all"), "log.Rotation.t_of_sexp: no matching variant found"},
        {with_keep("(at_least 1)"), "log.Rotation.t_of_sexp: no matching variant found"},
    };
    for (const auto& [input, expected] : cases) {
        std::string got =
            raised_by([&] { Log::Rotation::t_of_sexp(parenlib::Sexp::of_string(input)); });
        EXPECT_NE(got.find(expected), std::string::npos) << input << ": " << got;
    }
}

// A name belongs to the log only in the form `filename` writes. The bare name is number 0, so
// app.0.log is refused, as are a leading zero, a sign, an underscore and a number too large for
// int64_t. Reading app.01.log as 1 would let two files share one number.
TEST_F(LogRotation, FileNumbers) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"app.log", 0},
        {"/d/app.1.log", 1},
        {"app.12.log", 12},
        {"app.0.log", {}},
        {"app.01.log", {}},
        {"app.+1.log", {}},
        {"app.-1.log", {}},
        {"app.x.log", {}},
        {"app..log", {}},
        {"app.log.1", {}},
        {"other.log", {}},
        {"app.1_000.log", {}},
        {"app.99999999999999999999.log", {}},
        {"xapp.1.log", {}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Log::detail::Rotating_file::parse_filename_number("app", name), expected) << name;
    }
    EXPECT_EQ(Log::detail::Rotating_file::filename("/d", "app", 0), "/d/app.log");
    EXPECT_EQ(Log::detail::Rotating_file::filename("/d", "app", 7), "/d/app.7.log");
}

// ---- rotating files in a directory of their own ----

double& fake_now() {
    // Static storage lets clock lambdas without captures read the value, and lets callbacks change
    // it after their step has returned.
    static double now = 0;
    return now;
}

// Where the steps of one child put their directories.
std::string root() {
    // The process id keeps concurrent runs apart. The clean-up step must run in the same process
    // to find this directory again.
    return testing::TempDir() + "log_rotation_" + std::to_string(getpid());
}

// A fresh directory for one step.
std::string fresh_dir(const std::string& name) {
    std::string dir = root() + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void put_file(const std::string& path, const std::string& text) {
    plinth::Out_channel::write_all(path, text);
}

// "name=contents" for every file, by name.
std::string listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // A directory is iterated in no fixed order. In byte order digits come before letters, so
    // app.1.log stands before app.log.
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string& n : names) {
        std::string path = dir + "/" + n;
        // Links are tested first, because the other two branches follow a link to its target and
        // would not show the link itself.
        std::string text = std::filesystem::is_symlink(path) ? "->"
                           : std::filesystem::is_directory(path)
                               ? "dir"
                               : plinth::In_channel::read_all(path);
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        s += n + "=" + text + " ";
    }
    return s;
}

// One batch per text, each written before the next is logged; texts are bare (Sexp format,
// without the time: only the message text is kept by `listing` through a custom output).
Deferred::t<unit> batches(const Log::t& log, std::vector<std::string> texts) {
    // Waiting for each flush keeps the texts in separate batches. Logged together they could be
    // taken as one, and a limit on batches would count fewer.
    return Deferred::List::iter(texts, [log](const std::string& text) {
        Log::message(log, test::message_at(test::log_time, std::nullopt, text));
        return Log::flushed(log);
    });
}

// A log over a rotating file of bare texts: the message text and a newline.
Log::t rotating_log(const std::string& base, Log::Rotation::t rotation) {
    return Log::create(Log::Level::t::Info,
                       {Output::rotating_file(Output::format::Text, base, std::move(rotation))});
}

// The listing with the fixed time prefix of every text line taken out.
std::string texts(const std::string& dir) {
    std::string s = listing(dir);
    // This is `log_time`, which `batches` gives to each message. Without a level, the text follows
    // the time directly.
    const std::string prefix = "2026-12-12 23:00:00.000000Z ";
    for (size_t p; (p = s.find(prefix)) != std::string::npos;) {
        s.erase(p, prefix.size());
    }
    return s;
}

Deferred::t<std::string> after(const Log::t& log, std::vector<std::string> ts, std::string dir) {
    // The log is closed and the directory read only after the last flush; an earlier look could
    // miss text not yet written.
    return Deferred::map(batches(log, std::move(ts)), [log, dir](unit) {
        Log::close(log);
        return texts(dir);
    });
}

void set_mtime(const std::string& path, double t) {
    struct utimbuf times = {static_cast<time_t>(t), static_cast<time_t>(t)};
    utime(path.c_str(), &times);
}

TEST_F(LogRotation, Files) {
    std::vector<Step> steps = {
        {"creation moves the current file aside and other names stay",
         [] {
             // Creating the log rotates even without limits. Numbers shift by one, old1 from 1 to
             // 2 and old0 from 0 to 1, and neither overwrites the other. Names the parser refuses
             // stay where they are.
             std::string dir = fresh_dir("create");
             put_file(dir + "/app.log", "old0");
             put_file(dir + "/app.1.log", "old1");
             for (const char* other :
                  {"app.log.1", "app.x.log", "app..log", "other.log", "app.01.log", "app.0.log"}) {
                 put_file(dir + "/" + other, "-");
             }
             return after(rotating_log(dir + "/app", {.keep = Keep::All{}}), {"new"}, dir);
         },
         "app..log=- app.0.log=- app.01.log=- app.1.log=old0 app.2.log=old1 app.log=new "
         "app.log.1=- app.x.log=- other.log=- "},
        {"three batches per file",
         [] {
             // The limit is checked before a batch is written: 4 finds three batches in the file
             // and starts a new one, and so does 7. By then the file with 123 has moved twice and
             // is number 2.
             std::string dir = fresh_dir("messages");
             return after(rotating_log(dir + "/app", {.messages = 3, .keep = Keep::All{}}),
                          {"1", "2", "3", "4", "5", "6", "7"}, dir);
         },
         "app.1.log=456 app.2.log=123 app.log=7 "},
        {"a size limit",
         [] {
             // After one batch the file has 30 bytes, below 50, so the second joins it; at 60 the
             // third starts a new file. A file can thus pass its limit.
             std::string dir = fresh_dir("size");
             // Each batch is one 30-byte line.
             return after(rotating_log(dir + "/app", {.size = bytes(50), .keep = Keep::All{}}),
                          {"1", "2", "3", "4", "5"}, dir);
         },
         "app.1.log=34 app.2.log=12 app.log=5 "},
        {"a relative base name with a directory part",
         [] {
             std::string dir = fresh_dir("relative");
             std::filesystem::create_directories(dir + "/logs");
             put_file(dir + "/logs/app.log", "old");
             // The relative base name resolves against the working directory, which stays changed
             // for the whole process until the clean-up step.
             std::filesystem::current_path(dir);
             return after(rotating_log("logs/app", {.keep = Keep::All{}}), {"new"}, dir + "/logs");
         },
         "app.1.log=old app.log=new "},
        {"the time of day, across its boundary",
         [] {
             std::string dir = fresh_dir("time");
             // The clock stands before 02:00 while the log is made, so its creation can't already
             // lie past the boundary.
             fake_now() = at(1, 0);
             Wall_clock::set([] { return fake_now(); });
             Log::t log = rotating_log(dir + "/app", at_two());
             auto step = [log](double when, std::string text) {
                 return [log, when, text](unit) {
                     // The messages themselves carry `log_time`; this clock is what decides about
                     // rotation.
                     fake_now() = when;
                     return batches(log, {text});
                 };
             };
             // The clock moves only after the previous batch is flushed. b at 02:01 follows a at
             // 01:59 and starts a new file; c at 02:05 joins b.
             auto done = Deferred::bind(
                 Deferred::bind(Deferred::bind(Deferred::unit_(), step(at(1, 59), "a")),
                                step(at(2, 1), "b")),
                 step(at(2, 5), "c"));
             return Deferred::map(done, [dir, log](unit) {
                 Wall_clock::set(nullptr);
                 Log::close(log);
                 return texts(dir);
             });
         },
         "app.1.log=a app.log=bc "},
        {"at least two kept",
         [] {
             std::string dir = fresh_dir("at_least");
             // Number 0 is app.log, so five files hold their own numbers. The two most recent
             // remain, now as 1 and 2; the new current file does not count towards the two.
             for (int i = 0; i < 5; ++i) {
                 put_file(Log::detail::Rotating_file::filename(dir, "app", i), std::to_string(i));
             }
             return after(rotating_log(dir + "/app", {.keep = Keep::At_least{2}}), {"new"}, dir);
         },
         "app.1.log=0 app.2.log=1 app.log=new "},
        {"at least none kept",
         [] {
             std::string dir = fresh_dir("at_least_0");
             put_file(dir + "/app.log", "0");
             put_file(dir + "/app.1.log", "1");
             return after(rotating_log(dir + "/app", {.keep = Keep::At_least{0}}), {"new"}, dir);
         },
         "app.log=new "},
        {"newer than: the cut-off itself is kept, and a file gone before its status query "
         "counts as gone",
         [] {
             std::string dir = fresh_dir("newer");
             const double now = 1797116400, span = 3600;
             fake_now() = now;
             Wall_clock::set([] { return fake_now(); });
             // This file is exactly one span old and stays, while the next is one second older and
             // goes. Numbers shift even without an app.log, so edge ends as 2.
             put_file(dir + "/app.1.log", "edge");
             set_mtime(dir + "/app.1.log", now - span);
             put_file(dir + "/app.2.log", "older");
             set_mtime(dir + "/app.2.log", now - span - 1);
             // A status query that follows this link finds no target, as for a file that has
             // vanished. The link is renamed from 3 to 4 but not deleted.
             std::filesystem::create_symlink(dir + "/missing", dir + "/app.3.log");
             Log::t log = rotating_log(dir + "/app", {.keep = Keep::Newer_than{span}});
             return Deferred::map(batches(log, {"new"}), [log, dir](unit) {
                 Wall_clock::set(nullptr);
                 Log::close(log);
                 return texts(dir);
             });
         },
         "app.2.log=edge app.4.log=-> app.log=new "},
        {"a deletion that fails goes to the monitor; the batch is written and the deletion "
         "tried again before each batch",
         [] {
             std::string dir = fresh_dir("failed_delete");
             put_file(dir + "/app.log", "0");
             std::filesystem::create_directories(dir + "/app.1.log");  // unlink refuses it
             auto errors = std::make_shared<std::vector<std::string>>();
             // Making the log inside handle_errors ties its failures to this handler, including
             // those met later while batches are written.
             auto made = Monitor::handle_errors(
                 [dir] {
                     return Deferred::return_(
                         rotating_log(dir + "/app", {.keep = Keep::At_least{0}}));
                 },
                 [errors](const std::exception_ptr& e) {
                     errors->push_back(test::describe_exn(e));
                 });
             return Deferred::bind(made, [dir, errors](const Log::t& log) {
                 // Three errors are expected: one from creation and one before each of the two
                 // batches. The directory has moved to number 2, while the old app.log is deleted.
                 return Deferred::map(after(log, {"a", "b"}, dir),
                                      [errors](const std::string& files) {
                                          std::string s = files;
                                          for (const std::string& e : *errors) {
                                              s += "|" + e;
                                          }
                                          return s;
                                      });
             });
         },
         "app.2.log=dir app.log=ab |Unix_error EISDIR unlink|Unix_error EISDIR unlink|Unix_error "
         "EISDIR unlink"},
        {"clean up",
         [] {
             // An earlier step left the working directory inside the tree that is removed next.
             std::filesystem::current_path("/");
             return Deferred::return_(std::to_string(std::filesystem::remove_all(root()) > 0));
         },
         "1"},
    };
    test::expect_steps(std::move(steps));
}

}  // namespace
}  // namespace nimbic
