#include "concurrency/extra/files/persistent_singleton.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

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
             std::filesystem::create_symlink(loop, loop);
             return shown<int64_t>([loop] { return Singleton::load(loop, 7); },
                                   [](int64_t n) { return std::to_string(n); });
         },
         "raised: (persistent_singleton.Make.Can_not_determine_whether_file_exists " +
             singleton_path() + ".loop)"},
        {"and nothing was written there",
         [] {
             return Deferred::return_(std::string(
                 std::filesystem::is_symlink(singleton_path() + ".loop") ? "still the link"
                                                                         : "changed"));
         },
         "still the link"},
    });
}

}  // namespace
}  // namespace nimbic
