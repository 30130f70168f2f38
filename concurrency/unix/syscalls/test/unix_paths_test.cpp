/*
 * Runs the path calls and file tests on a prepared directory tree, turning each answer or failure
 * into a short text that is compared with the expected one. The steps of a table build on one
 * another: directories made, permissions set and a changed working directory remain for the steps
 * after them, so moving a step can break a later one. Each fixture test starts from a new tree.
 * The plain tests at the end need no scheduler and check passed-through values and the text form
 * of a file status.
 */
#include "concurrency/unix/syscalls/unix_paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/syscalls/unix_file_tests.hpp"
#include "concurrency/unix/syscalls/unix_stat.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace U = Unix_syscalls;
using plinth::unit;
using test::shown;
using test::shown_unit;
using test::Step;

std::string stat_kind_text(const U::Stats::t& s) {
    return parenlib::Sexp::to_string_mach(U::File_kind::sexp_of_t(s.kind));
}
// Takes the call as a function pointer, so the same helper shows stat, which follows a link,
// beside lstat, which does not. A failure becomes text too, as in `raised: Unix_error ENOENT
// stat`.
Deferred::t<std::string> stat_kind(Deferred::t<U::Stats::t> (*call)(const std::string&),
                                   const std::string& path) {
    return shown<U::Stats::t>([call, path] { return call(path); }, stat_kind_text);
}
// Unknown leaves the switch for the final return, so every path gives a text, and without a
// default label a compiler can still warn when an enumerator is not handled.
std::string answer_text(Nimbic_sys::answer a) {
    switch (a) {
    case Nimbic_sys::answer::Yes:
        return "Yes";
    case Nimbic_sys::answer::No:
        return "No";
    case Nimbic_sys::answer::Unknown:
        break;
    }
    return "Unknown";
}
// Gives the three-valued tests the same treatment: the answer as a word, or the failure as text.
Deferred::t<std::string> answered(Deferred::t<Nimbic_sys::answer> (*test)(const std::string&),
                                  const std::string& path) {
    return shown<Nimbic_sys::answer>([test, path] { return test(path); }, answer_text);
}

// A fresh directory holding a regular file `f`, a directory `a`, a named pipe `fifo`, links
// to `f`, to nothing and to themselves, and a 3 GiB sparse file.
struct Unix_paths : testing::Test {
    void SetUp() override {
        dir = Unix::mkdtemp(testing::TempDir() + "unix_paths.");
        Unix::with_close(
            Unix::openfile(in("f"), {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_CREAT_}),
            [](Unix::File_descr::t) {});
        Unix::mkdir(in("a"));
        Unix::mkfifo(in("fifo"), 0600);
        // The targets carry the directory's path and are not bare names, so the links still lead
        // to the same place when the working directory changes or a link is moved to another
        // directory.
        Unix::symlink(in("f"), in("to_f"));
        Unix::symlink(in("missing"), in("dangling"));
        // Following this link fails with ELOOP, which proves neither that a file is there nor that
        // it is missing. The steps that expect `Unknown` or a refusal to check use it.
        Unix::symlink(in("loop"), in("loop"));
        Unix::with_close(
            Unix::openfile(in("big"), {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_CREAT_}),
            [](Unix::File_descr::t) {});
        // 3 * 2^30 is 3221225472, more than the 2147483647 a signed 32-bit size can hold, and the
        // int64_t keeps the shift itself from overflowing. Where the file system supports sparse
        // files, the growth takes up next to no space.
        Unix::truncate(in("big"), int64_t{3} << 30);
    }
    void TearDown() override { Unix::system("rm -rf " + dir); }
    std::string in(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Unix_paths, StatsNamesAndDirectories) {
    // The steps capture this copy through the local `in`, which hides the fixture's method, so
    // they hold no pointer to the fixture.
    const std::string d = dir;
    auto in = [d](const std::string& n) { return d + "/" + n; };
    auto is_dir = [](std::string p) { return answered(Nimbic_sys::is_directory, p); };
    test::expect_steps({
        {"stat of a directory", [=] { return stat_kind(U::stat, in("a")); }, "Directory"},
        {"stat of a named pipe", [=] { return stat_kind(U::stat, in("fifo")); }, "Fifo"},
        {"lstat of a link", [=] { return stat_kind(U::lstat, in("to_f")); }, "Link"},
        {"stat of a link", [=] { return stat_kind(U::stat, in("to_f")); }, "File"},
        {"stat of a missing path", [=] { return stat_kind(U::stat, in("missing")); },
         "raised: Unix_error ENOENT stat"},
        {"size beyond 2 GiB",
         [=] {
             return shown<U::Stats::t>([=] { return U::stat(in("big")); },
                                       [](const U::Stats::t& s) { return std::to_string(s.size); });
         },
         "3221225472"},
        {"mkdir with parents below an existing directory",
         [=] {
             // The text of mkdir itself is dropped; what counts is that the deepest directory
             // exists afterwards.
             return Deferred::bind(shown_unit([=] { return U::mkdir(in("a/b/c"), {.p = true}); }),
                                   [=](const std::string&) { return is_dir(in("a/b/c")); });
         },
         "Yes"},
        {"mkdir with parents of existing directories",
         [=] { return shown_unit([=] { return U::mkdir(in("a/b"), {.p = true}); }); }, "ok"},
        {"mkdir with parents through a regular file",
         [=] { return shown_unit([=] { return U::mkdir(in("f/x/y"), {.p = true}); }); },
         "raised: Unix_error ENOTDIR mkdir"},
        {"mkdir with parents of an existing file",
         [=] { return shown_unit([=] { return U::mkdir(in("f"), {.p = true}); }); }, "ok"},
        {"mkdir of an existing directory",
         [=] { return shown_unit([=] { return U::mkdir(in("a")); }); },
         "raised: Unix_error EEXIST mkdir"},
        {"mkdir with its permission",
         [=] {
             // With a umask left in place the new directory could lack some of the requested bits.
             // 0750 is 7 * 64 + 5 * 8 = 488 in the decimal answer.
             Unix::umask(0);
             return Deferred::bind(shown_unit([=] { return U::mkdir(in("m"), {.perm = 0750}); }),
                                   [=](const std::string&) {
                                       return shown<U::Stats::t>([=] { return U::stat(in("m")); },
                                                                 [](const U::Stats::t& s) {
                                                                     return std::to_string(s.perm);
                                                                 });
                                   });
         },
         "488"},
        {"relative mkdir with parents from the working directory",
         [=] {
             // Changes the working directory of the whole process, and it stays changed: the next
             // step expects to read it back. The later steps name their files through `in` and are
             // not affected.
             return Deferred::bind(U::chdir(in("a")), [=](unit) {
                 return Deferred::bind(U::mkdir("r/s", {.p = true}),
                                       [=](unit) { return is_dir(in("a/r/s")); });
             });
         },
         "Yes"},
        {"getcwd",
         [=] {
             // Shortens the expected path to `a` and shows anything else in full. The system
             // answers with links resolved, so the match needs a temporary directory whose path
             // passes through no link.
             return shown<std::string>(
                 [] { return U::getcwd(); },
                 [=](const std::string& c) { return c == in("a") ? "a" : c; });
         },
         "a"},
        {"access of a missing file",
         [=] {
             // access hands the error over inside its result, so the chain goes on and no try is
             // needed. access_exn in the next step raises the same error instead.
             return Deferred::map(
                 U::access(in("missing"), {U::access_permission::Exists}), [](const auto& r) {
                     return r.is_ok() ? std::string("Ok")
                                      : "Error " + test::describe_exn(r.error_value());
                 });
         },
         "Error Unix_error ENOENT access"},
        {"access_exn of a missing file",
         [=] {
             return shown_unit(
                 [=] { return U::access_exn(in("missing"), {U::access_permission::Exists}); });
         },
         "raised: Unix_error ENOENT access"},
        {"access of a present file",
         [=] {
             // Both permissions are asked for in one call and must both be granted.
             return Deferred::map(
                 U::access(in("f"), {U::access_permission::Read, U::access_permission::Write}),
                 [](const auto& r) { return std::string(r.is_ok() ? "Ok" : "Error"); });
         },
         "Ok"},
        {"chmod, chown and utimes show in the status",
         [=] {
             // Giving a file to another owner needs privileges on Linux, and so does changing it
             // afterwards, so this step has to run as a privileged user. 0640 prints as 6 * 64 + 4
             // * 8 = 416, and the casts drop the times' fractions.
             return Deferred::bind(U::chmod(in("f"), 0640), [=](unit) {
                 return Deferred::bind(U::chown(in("f"), 12, 34), [=](unit) {
                     return Deferred::bind(U::utimes(in("f"), 1000, 2000), [=](unit) {
                         return Deferred::map(U::stat(in("f")), [](const U::Stats::t& s) {
                             return std::to_string(s.perm) + " " + std::to_string(s.uid) + " " +
                                    std::to_string(s.gid) + " " + std::to_string(int64_t(s.atime)) +
                                    " " + std::to_string(int64_t(s.mtime));
                         });
                     });
                 });
             });
         },
         "416 12 34 1000 2000"},
        {"link, rename and unlink",
         [=] {
             // The hard link gives the file a second name, and renaming that name leaves the count
             // alone. The status is taken before the unlink, while `f` and `h` both exist, hence
             // 2.
             return Deferred::bind(U::link(in("f"), in("g")), [=](unit) {
                 return Deferred::bind(U::rename(in("g"), in("h")), [=](unit) {
                     return Deferred::bind(U::stat(in("h")), [=](const U::Stats::t& s) {
                         return Deferred::bind(U::unlink(in("h")), [=](unit) {
                             return Deferred::map(answered(Nimbic_sys::file_exists, in("h")),
                                                  [s](const std::string& after) {
                                                      return std::to_string(s.nlink) + " " + after;
                                                  });
                         });
                     });
                 });
             });
         },
         "2 No"},
        {"symlink and readlink",
         [=] {
             // A link stores its target as plain text without looking it up, so a path that does
             // not exist comes back unchanged.
             return Deferred::bind(U::symlink("some/where", in("s")),
                                   [=](unit) { return U::readlink(in("s")); });
         },
         "some/where"},
        {"rmdir of a non-empty directory",
         [=] { return shown_unit([=] { return U::rmdir(in("a")); }); },
         "raised: Unix_error ENOTEMPTY rmdir"},
        {"reading a directory to its end",
         [=] {
             return Deferred::bind(U::mkdir(in("e")), [=](unit) {
                 return Deferred::bind(U::opendir(in("e")), [](const U::dir_handle& h) {
                     // Shared by all rounds of the loop, since each round runs in a callback of
                     // its own and adds to the same list.
                     auto names = std::make_shared<std::vector<std::string>>();
                     using step = Deferred::repeat_or_finished<unit, std::string>;
                     // Each round reads one name. Repeat asks for another round, and Finished ends
                     // the loop with the collected text. The end of the directory arrives as a
                     // failure, so try_with is what turns it into the way out.
                     return Deferred::repeat_until_finished<unit, std::string>(unit{}, [h, names](
                                                                                           unit) {
                         return Deferred::bind(
                             Monitor::try_with([h] { return U::readdir(h); }),
                             [h, names](const auto& r) {
                                 if (r.is_ok()) {
                                     names->push_back(r.ok_value());
                                     return Deferred::return_(step(Deferred::Repeat<unit>{unit{}}));
                                 }
                                 // The system lists entries in no promised order, so they are
                                 // sorted before being compared.
                                 std::sort(names->begin(), names->end());
                                 std::string seen;
                                 for (const std::string& n : *names) {
                                     seen += n + " ";
                                 }
                                 // The error that ended the loop becomes part of the text, so
                                 // stopping for any reason but the directory's end fails the step.
                                 seen += test::describe_exn(r.error_value());
                                 // The loop finishes only after the handle is closed, so a failing
                                 // closedir would show up as well.
                                 return Deferred::map(U::closedir(h), [seen](unit) {
                                     return step(Deferred::Finished<std::string>{seen});
                                 });
                             });
                     });
                 });
             });
         },
         ". .. End_of_file"},
        {"mkdtemp",
         [=] {
             return Deferred::bind(U::mkdtemp(in("t.")), [=](const std::string& made) {
                 // The name must be the prefix plus six generated characters. The two words in the
                 // answer tell a wrong name from a missing directory.
                 return Deferred::map(
                     answered(Nimbic_sys::is_directory, made), [=](const std::string& a) {
                         return (made.starts_with(in("t.")) && made.size() == in("t.").size() + 6
                                     ? "named "
                                     : "misnamed ") +
                                a;
                     });
             });
         },
         "named Yes"},
    });
}

TEST_F(Unix_paths, FileTestsFollowLinks) {
    const std::string d = dir;
    auto in = [d](const std::string& n) { return d + "/" + n; };
    test::expect_steps({
        {"file_exists of a dangling link",
         [=] { return answered(Nimbic_sys::file_exists, in("dangling")); }, "No"},
        {"file_exists_exn of a dangling link",
         [=] {
             // The form that raises still answers a plain false here: a link to nothing is a known
             // absence, not a failed check.
             return shown<bool>([=] { return Nimbic_sys::file_exists_exn(in("dangling")); },
                                [](bool b) { return std::string(b ? "true" : "false"); });
         },
         "false"},
        {"file_exists of a link loop",
         [=] { return answered(Nimbic_sys::file_exists, in("loop")); }, "Unknown"},
        {"is_file of a directory", [=] { return answered(Nimbic_sys::is_file, in("a")); }, "No"},
        {"is_file through a link", [=] { return answered(Nimbic_sys::is_file, in("to_f")); },
         "Yes"},
        {"is_directory of a missing path",
         [=] { return answered(Nimbic_sys::is_directory, in("missing")); }, "No"},
        {"when_file_exists of a present path",
         [=] { return shown_unit([=] { return Nimbic_sys::when_file_exists(in("f")); }); }, "ok"},
        {"when_file_exists of a path it cannot check",
         [=] { return shown_unit([=] { return Nimbic_sys::when_file_exists(in("loop")); }); },
         "raised: (\"when_file_exists can not check file\"" + in("loop") + ")"},
        {"when_file_exists with a NaN poll delay",
         [=] {
             return shown_unit([=] {
                 // The path is missing, so the call would have to wait and needs the delay. No
                 // time can be worked out from NaN, and the expected failure is the clock's own.
                 return Nimbic_sys::when_file_exists(in("missing"), {.poll_delay = std::nan("")});
             });
         },
         "raised: \"Clock_event.at got NaN time\""},
        {"when_file_exists of a present path with an endless poll delay",
         [=] {
             return shown_unit([=] {
                 // The path is present, so nothing has to be waited for. An infinite delay must be
                 // neither refused nor slept through.
                 return Nimbic_sys::when_file_exists(
                     in("f"), {.poll_delay = std::numeric_limits<double>::infinity()});
             });
         },
         "ok"},
        {"when_file_exists of a present path with a poll delay of 1e300 s",
         [=] {
             // Finite, but far beyond the roughly 9.2e9 seconds that a signed 64-bit count of
             // nanoseconds can hold. It has to be accepted just as the infinite delay is.
             return shown_unit(
                 [=] { return Nimbic_sys::when_file_exists(in("f"), {.poll_delay = 1e300}); });
         },
         "ok"},
        {"when_file_exists of a path made later",
         [=] {
             // Not waited for, so it runs beside the polling. With a delay of 0.1 s the looks
             // before 0.25 s find nothing, and one at about 0.3 s is the first that can succeed.
             // The link leads to `f`, so following it finds a file.
             Deferred::upon(Clock::after(0.25), [=](unit) { Unix::symlink(in("f"), in("later")); });
             return shown_unit(
                 [=] { return Nimbic_sys::when_file_exists(in("later"), {.poll_delay = 0.1}); });
         },
         "ok"},
        {"remove, rename and readdir",
         [=] {
             // Moves the link and then deletes it; `f`, which it points to, is not touched. The
             // tree is new for this test, so `a` is empty again afterwards. The count of 0 also
             // shows that this readdir leaves out `.` and `..`, which the handle-based one
             // reports.
             return Deferred::bind(Nimbic_sys::rename(in("to_f"), in("a/moved")), [=](unit) {
                 return Deferred::bind(Nimbic_sys::remove(in("a/moved")), [=](unit) {
                     return Deferred::map(Nimbic_sys::readdir(in("a")),
                                          [](const std::vector<std::string>& names) {
                                              return std::to_string(names.size());
                                          });
                 });
             });
         },
         "0"},
        {"command",
         [] {
             // The command's exit code is the answer itself, so a code other than 0 is not raised
             // as a failure.
             return Deferred::map(Nimbic_sys::command("exit 3"),
                                  [](int64_t c) { return std::to_string(c); });
         },
         "3"},
        {"chdir and getcwd",
         [=] {
             return Deferred::bind(Nimbic_sys::chdir(in("a")), [=](unit) {
                 return Deferred::map(Nimbic_sys::getcwd(), [=](const std::string& c) {
                     return std::string(c == in("a") ? "a" : c);
                 });
             });
         },
         "a"},
    });
}

TEST(NimbicSysValues, PassTheBaseLibrarysValuesThrough) {
    // The same flag, not a copy: setting one sets the other.
    EXPECT_EQ(&Nimbic_sys::interactive, &plinth::Plinth_sys::interactive);
    EXPECT_EQ(Nimbic_sys::os_type, "Unix");
    // Counted in bits, so the test expects a 64-bit build.
    EXPECT_EQ(Nimbic_sys::word_size(), 64);
}

TEST(UnixStats, PrintsOneLineInFieldOrder) {
    // Apart from the three times the numbers all differ, so two swapped fields would show in the
    // printed line. The size, 2^40 = 1099511627776, does not fit in 32 bits.
    U::Stats::t s{.dev = 1,
                  .ino = 2,
                  .kind = U::File_kind::t::Directory,
                  .perm = 420,
                  .nlink = 3,
                  .uid = 4,
                  .gid = 5,
                  .rdev = 6,
                  .size = int64_t{1} << 40,
                  .atime = 0,
                  .mtime = 0,
                  .ctime = 0};
    // The time's text is taken from the library instead of being spelled out, so the comparison
    // below does not depend on its form. All three times are 0, so one text serves them all.
    std::string t = parenlib::Sexp::to_string_mach(plinth::Time::sexp_of_t(0));
    EXPECT_EQ(U::Stats::to_string(s), "((dev 1)(ino 2)(kind Directory)(perm 420)(nlink 3)(uid "
                                      "4)(gid 5)(rdev 6)(size 1099511627776)(atime" +
                                          t + ")(mtime" + t + ")(ctime" + t + "))");
    // The way back must restore every field, which equality of the whole record checks.
    EXPECT_EQ(U::Stats::t_of_sexp(U::Stats::sexp_of_t(s)), s);
    EXPECT_EQ(U::Stats::Fields::field_names().front(), "dev");
    EXPECT_EQ(U::Stats::Fields::field_names().back(), "ctime");
}

TEST(UnixStats, ReadsKindsExactlyAndReportsItsLocation) {
    namespace Sexp = parenlib::Sexp;
    EXPECT_EQ(U::File_kind::t_of_sexp(Sexp::atom("Socket")), U::File_kind::t::Socket);
    // A kind must match exactly: the lower-case first letter that error names allow is refused
    // here.
    EXPECT_TRUE(parenlib::test::catch_conv([] {
                    U::File_kind::t_of_sexp(Sexp::atom("directory"));
                }).raised);
    // Only `dev` is given, so reading must fail. Just the start of the message, which names the
    // place, is compared, leaving the rest free to change.
    auto missing =
        parenlib::test::catch_conv([] { U::Stats::t_of_sexp(Sexp::of_string("((dev 1))")); });
    EXPECT_TRUE(missing.message.starts_with("unix_syscalls.Stats.t_of_sexp")) << missing.message;
    EXPECT_EQ(U::File_kind::of_unix(Unix::file_kind::S_SOCK), U::File_kind::t::Socket);
    EXPECT_EQ(U::File_kind::of_unix(Unix::file_kind::S_BLK), U::File_kind::t::Block);
}

}  // namespace
}  // namespace nimbic
