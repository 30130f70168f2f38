/*
 * Writes through file writers inside a scheduler and compares what ends up in the file, or what is
 * reported on failure, with an expected text. The steps on the ordinary file share one path, so a
 * later step can build on what an earlier one left there. Contents are read after the close is
 * determined, because until then bytes may still wait in the writer. A device that refuses data
 * and a path in a missing directory bring about errors in writing and in opening.
 */
#include "concurrency/extra/files/file_writer.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/sexp/core/printer.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/extra/log/test/eventually.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::contents;
using test::put;
using test::Step;

std::string path() {
    // The same name on each call within a process. A step that needs a file without a past must
    // remove it first.
    return test::temp_path("writer");
}

// Writes `text` through a new file writer and closes it; then the file's contents.
Deferred::t<std::string> write_and_close(const std::string& text, bool append) {
    // The writer is available once the file is open, hence the bind. The write itself is not
    // waited for; the close is, and it comes after the text has gone to the file.
    return Deferred::bind(
        File_writer::create(path(), {.append = append}), [text](const File_writer::t& w) {
            File_writer::write(w, text);
            return Deferred::map(File_writer::close(w), [](unit) { return contents(path()); });
        });
}

TEST(FileWriter, WritesTruncatesAndAppends) {
    // The order matters: the append step expects "new" from the step before it, and the first
    // count must be taken before a writer has been created.
    test::expect_steps({
        {"nothing to write before any file writer",
         [] { return Deferred::return_(std::to_string(File_writer::bytes_to_write())); }, "0"},
        {"without append the old contents go",
         [] {
             // The old text is longer than the new one, so a remainder would show if the file were
             // not emptied.
             put(path(), "old contents");
             return write_and_close("new", false);
         },
         "new"},
        {"with append the file grows", [] { return write_and_close("+more", true); }, "new+more"},
        {"every kind of write, in order",
         [] {
             // Each kind of write adds its own piece, so abcd(x y) shows both that nothing is lost
             // and that the order of the calls is kept. The substring takes one byte at index 1 of
             // xbx, the b.
             return Deferred::bind(
                 File_writer::create(path(), {.append = false}), [](const File_writer::t& w) {
                     File_writer::write(w, "a");
                     File_writer::write_substring(
                         w,
                         plinth::Substring::create(std::make_shared<std::string>("xbx"), {1, 1}));
                     File_writer::write_bigsubstring(
                         w, plinth::Bigsubstring::of_bigstring(plinth::Bigstring::of_string("c")));
                     File_writer::schedule_bigstring(w, plinth::Bigstring::of_string("d"));
                     File_writer::write_sexp(w, parenlib::Sexp::list({parenlib::Sexp::atom("x"),
                                                                      parenlib::Sexp::atom("y")}));
                     return Deferred::map(File_writer::close(w),
                                          [](unit) { return contents(path()); });
                 });
         },
         "abcd(x y)"},
        {"a new file gets 0644 less the umask",
         [] {
             // A mode is applied when a file is created, so the file left by the earlier steps has
             // to go first.
             std::remove(path().c_str());
             // 027 takes write from the group and everything from others, so 0644 becomes 0640.
             // The umask belongs to the whole process. It is put back in the callback and not
             // right after the call, since the open may still be pending when create returns.
             mode_t old = ::umask(027);
             return Deferred::bind(File_writer::create(path()), [old](const File_writer::t& w) {
                 ::umask(old);
                 struct stat st {};
                 ::stat(path().c_str(), &st);
                 // Masking with 0777 drops the file type bits, which would otherwise show in the
                 // octal text.
                 return Deferred::map(File_writer::close(w), [mode = st.st_mode & 0777](unit) {
                     return parenlib::format("%o", static_cast<int64_t>(mode));
                 });
             });
         },
         "640"},
        {"bytes still to write are counted until the close",
         [] {
             return Deferred::bind(File_writer::create(path()), [](const File_writer::t& w) {
                 File_writer::write(w, "abc");
                 // Taken right after the write, with no return to the scheduler in between, so all
                 // 3 bytes still count.
                 int64_t before = File_writer::bytes_to_write();
                 return Deferred::map(File_writer::close(w), [before](unit) {
                     return std::to_string(before) + " " +
                            std::to_string(File_writer::bytes_to_write());
                 });
             });
         },
         "3 0"},
        {"the form",
         [] {
             return Deferred::bind(File_writer::create(path()), [](const File_writer::t& w) {
                 std::string s = parenlib::Sexp::to_string_mach(File_writer::sexp_of_t(w));
                 // Just the start, the monitor field and the end are compared, not the whole inner
                 // forms. 15 is the length of "(failed false))", which must therefore close the
                 // text.
                 bool ok = s.rfind("((writer", 0) == 0 &&
                           s.find(")(monitor") != std::string::npos &&
                           s.find("(failed false))") == s.size() - 15;
                 return Deferred::map(File_writer::close(w), [ok](unit) {
                     return std::string(ok ? "writer, monitor, failed" : "wrong");
                 });
             });
         },
         "writer, monitor, failed"},
    });
}

TEST(FileWriter, TheFirstErrorIsReportedOnce) {
    test::expect_steps({
        {"writes to a full device",
         [] {
             // Shared, because the error handler and the later callbacks run after this function
             // has returned.
             auto errors = std::make_shared<int>(0);
             // Opening /dev/full works, but writes to it fail for lack of space, so the error
             // comes from the writing and not from create.
             return Deferred::bind(
                 File_writer::create("/dev/full", {.append = false}),
                 [errors](const File_writer::t& w) {
                     // Attached before the first write so that no error is missed.
                     Monitor::detail::stream_iter(
                         Monitor::errors(File_writer::monitor(w)),
                         [errors](const std::exception_ptr&) { ++*errors; });
                     File_writer::write(w, "x");
                     // Ends with the failure: the bytes never reach the device.
                     return Deferred::bind(File_writer::flushed(w), [w, errors](unit) {
                         // Writes after the failure must neither throw nor add a second error.
                         // With nothing left to wait for, flushed is then determined at once.
                         File_writer::write(w, "y");
                         File_writer::write_sexp(w, parenlib::Sexp::atom("z"));
                         bool at_once = Deferred::is_determined(File_writer::flushed(w));
                         return Deferred::bind(
                             test::eventually([errors] { return *errors > 0; },
                                              "the failure is reported"),
                             [w, errors, at_once](unit) {
                                 // The count is taken after the close, so an error added by the
                                 // two later writes or by closing would show as more than 1.
                                 return Deferred::map(
                                     File_writer::close(w), [w, errors, at_once](unit) {
                                         return parenlib::format("errors %d, failed %s, flushed %s",
                                                                 static_cast<int64_t>(*errors),
                                                                 w->failed ? "true" : "false",
                                                                 at_once ? "at once" : "later");
                                     });
                             });
                     });
                 });
         },
         "errors 1, failed true, flushed at once"},
        {"a close while the failure is pending",
         [] {
             return Deferred::bind(
                 File_writer::create("/dev/full", {.append = false}), [](const File_writer::t& w) {
                     Monitor::detail::stream_iter(Monitor::errors(File_writer::monitor(w)),
                                                  [](const std::exception_ptr&) {});
                     // Nothing waits for flushed here: the close is asked for before the failure
                     // has come back and must still be determined, or the step would not end.
                     File_writer::write(w, "x");
                     return Deferred::map(File_writer::close(w),
                                          [](unit) { return std::string("closed"); });
                 });
         },
         "closed"},
        {"a file that cannot be opened",
         [] {
             // The open may fail after create has returned, out of reach of a plain try block;
             // try_with turns either ending into an outcome to look at.
             return Deferred::map(
                 Monitor::try_with([] { return File_writer::create("/nonexistent/dir/f"); }),
                 [](const Monitor::detail::outcome<File_writer::t>& r) {
                     if (r.is_ok()) {
                         return std::string("opened");
                     }
                     std::string s =
                         parenlib::Sexp::to_string_mach(Sexp_failure::sexp_of_exn(r.error_value()));
                     // If the monitor's name is absent, the full form is returned instead, so a
                     // failed comparison shows what came in its place.
                     return test::describe_exn(r.error_value()) + ", " +
                            (s.find("(Nimbic.File_writer /nonexistent/dir/f)") != std::string::npos
                                 ? "under the file writer's monitor"
                                 : s);
                 });
         },
         "Unix_error ENOENT open, under the file writer's monitor"},
    });
}

}  // namespace
}  // namespace nimbic
