/*
 * Drives `Persistent_singleton::Make` through real files in the test directory, with an integer
 * and then a string as the value. Each test is one sequence over a file, so a step depends on what
 * the earlier ones left on disk: a load hands out the value and leaves `()` as a mark, a save puts
 * a value in its place, and a load that finds the mark fails. The last test lowers the process's
 * file-size limit to make a save fail, and lifts it again before the save is repeated.
 */
#include "concurrency/extra/files/persistent_singleton.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "base/sexp/core/conv.hpp"
#include "concurrency/extra/files/test/file_test_util.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"

namespace nimbic {
namespace {

using test::contents;
using test::put;
using test::shown;
using test::shown_unit;
using test::Step;

struct Count {
    using t = int64_t;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::int_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& n) { return parenlib::Conv::sexp_of_int(n); }
};
using Singleton = Persistent_singleton::Make<Count>;

std::string singleton_path() {
    return test::temp_path("singleton");
}
// The file is read when the result is rendered, after the load has finished, so the text shows the
// value together with the mark the load left. A load that raises yields just the `raised:` text.
Deferred::t<std::string> load() {
    return shown<int64_t>(
        [] { return Singleton::load(singleton_path(), 7); },
        [](int64_t n) { return std::to_string(n) + ", file " + contents(singleton_path()); });
}
Deferred::t<std::string> save(int64_t n) {
    return shown_unit([n] { return Singleton::save(singleton_path(), n); });
}
std::string unclean() {
    return "raised: (persistent_singleton.Make.Can_not_load_due_to_unclean_shutdown " +
           singleton_path() + ")";
}

TEST(PersistentSingleton, MarksTheFileWhileTheValueIsInUse) {
    test::expect_steps({
        {"the first run gets the default",
         [] {
             // A file left by an earlier run would make this load return its value or fail on its
             // mark, instead of giving the default 7.
             std::remove(singleton_path().c_str());
             return load();
         },
         "7, file ()\n"},
        {"a save", [] { return save(42); }, "ok"},
        {"the saved file", [] { return Deferred::return_(contents(singleton_path())); }, "(42)\n"},
        {"the next run gets the saved value", load, "42, file ()\n"},
        {"a run after one that never saved fails", load, unclean()},
        {"and leaves the mark", [] { return Deferred::return_(contents(singleton_path())); },
         "()\n"},
        {"every later run fails the same way", load, unclean()},
        {"until a save", [] { return save(1); }, "ok"},
        {"then loading works again", load, "1, file ()\n"},
        {"a file that does not convert",
         [] {
             // This parses as a sexp, but `x` is no integer. The file must come through unchanged,
             // which holds only if the value is converted before the mark is written.
             put(singleton_path(), "(x)\n");
             return Deferred::map(load(), [](const std::string& r) {
                 return r.rfind("raised: ", 0) == 0 ? "raised, file " + contents(singleton_path())
                                                    : r;
             });
         },
         "raised, file (x)\n"},
        {"a file whose existence cannot be determined",
         [] {
             // A link to itself: the system cannot say what it names.
             std::string loop = singleton_path() + ".loop";
             std::filesystem::remove(loop);
             // Creating a link throws if the name is taken, hence the removal first, which deletes
             // the link itself and does not follow it.
             std::filesystem::create_symlink(loop, loop);
             return shown<int64_t>([loop] { return Singleton::load(loop, 7); },
                                   [](int64_t n) { return std::to_string(n); });
         },
         "raised: (persistent_singleton.Make.Can_not_determine_whether_file_exists " +
             singleton_path() + ".loop)"},
        {"and nothing was written there",
         [] {
             // `is_symlink` looks at the link and not at its target, so a regular file put in its
             // place would show up as "changed".
             return Deferred::return_(std::string(
                 std::filesystem::is_symlink(singleton_path() + ".loop") ? "still the link"
                                                                         : "changed"));
         },
         "still the link"},
    });
}

struct Text {
    using t = std::string;
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::string_of_sexp(s); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Conv::sexp_of_string(x); }
};
using Text_singleton = Persistent_singleton::Make<Text>;

void limit_file_size(rlim_t bytes) {
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    // Just the soft limit moves. The hard limit read above is written back as it was, because an
    // unprivileged process that lowers it cannot raise it again.
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}
// The names in the test directory that start with the file's, the file's included.
int64_t files_named_like(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename();
    int64_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(testing::TempDir())) {
        // Adds 1 for a name that has the file's name as its prefix, so a temporary file named by a
        // suffix would raise the count above 1.
        n += e.path().filename().string().starts_with(name);
    }
    return n;
}

TEST(PersistentSingleton, ASaveThatFailsLeavesTheMark) {
    const std::string big(300'000, 'v');
    auto path = [] { return test::temp_path("big_singleton"); };
    test::expect_steps({
        {"the first run gets the default",
         [path] {
             // The default action of SIGXFSZ ends the process. With the signal ignored, the write
             // past the limit fails with an error that the save can report.
             std::signal(SIGXFSZ, SIG_IGN);
             return shown<std::string>([path] { return Text_singleton::load(path(), "small"); },
                                       [](const std::string& v) { return v; });
         },
         "small"},
        {"a save beyond the file-size limit fails",
         [path, big] {
             // The limit holds for the whole process, so the next step lifts it before doing
             // anything else.
             limit_file_size(4096);
             return Deferred::map(
                 shown_unit([path, big] { return Text_singleton::save(path(), big); }),
                 [](const std::string& r) {
                     return r.find("File too large") != std::string::npos ? "File too large" : r;
                 });
         },
         "File too large"},
        {"the file keeps the mark, and no temporary file is left",
         [path] {
             limit_file_size(RLIM_INFINITY);
             return Deferred::return_(contents(path()) + std::to_string(files_named_like(path())));
         },
         "()\n1"},
        {"once the limit is gone the save works",
         [path, big] {
             return shown_unit([path, big] { return Text_singleton::save(path(), big); });
         },
         "ok"},
        {"and the next run gets the value",
         [path, big] {
             return shown<std::string>([path] { return Text_singleton::load(path(), "small"); },
                                       [path, big](const std::string& v) {
                                           // The load has just left its mark in the file. Without
                                           // this removal the first step of the next run would
                                           // fail on it, since that step does not clear the file
                                           // itself.
                                           std::filesystem::remove(path());
                                           return std::to_string(v == big);
                                       });
         },
         "1"},
    });
}

}  // namespace
}  // namespace nimbic
