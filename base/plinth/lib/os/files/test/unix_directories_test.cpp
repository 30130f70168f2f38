#include "base/plinth/lib/os/files/unix_directories.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_unix {
namespace {

// The number of descriptors this process holds open.
size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(UnixDirectoriesTest, TheLastCopyOfAHandleClosesItsStream) {
    struct row {
        const char* name;
        std::function<void(const dir_handle&)> use;
    };
    const row rows[] = {
        {"dropped after a read", [](const dir_handle& h) { readdir(h); }},
        {"dropped by a raise between opendir and closedir",
         [](const dir_handle& h) {
             readdir(h);
             throw parenlib::Failure("between");
         }},
        {"dropped with a copy",
         [](const dir_handle& h) {
             const dir_handle copy = h;
             readdir(copy);
         }},
        // The stream is closed once, by closedir, not again when the handles go.
        {"closed explicitly", [](const dir_handle& h) { closedir(h); }},
        {"closed through a copy", [](const dir_handle& h) { closedir(dir_handle(h)); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t before = open_descriptors();
        for (int i = 0; i < 100; ++i) {
            try {
                r.use(opendir("."));
            } catch (const parenlib::Failure&) {
                // The raise of the second row: the handle went on the way out.
            }
        }
        EXPECT_EQ(open_descriptors(), before);
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
