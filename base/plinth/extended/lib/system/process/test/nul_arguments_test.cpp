// A program, argument or working directory holding a NUL byte is refused before the fork,
// with the failure the child would report; cut at the NUL, it would run another program.

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"

namespace {

namespace Eu = plinth_extended::Extended_unix;
namespace Unix = plinth::Plinth_unix;
using namespace std::string_literals;

TEST(ExtendedNulArgumentsTest, ForkExecRefusesANulBeforeTheFork) {
    struct row {
        const char* what;
        std::string prog;
        std::vector<std::string> args;
        std::optional<std::string> working_dir;
        int error;
    };
    const row rows[] = {
        {"program", "/bin/true\0-evil"s, {}, std::nullopt, ENOENT},
        {"argument", "/bin/true", {"a\0b"s}, std::nullopt, EINVAL},
        {"working directory", "/bin/true", {}, "/\0x"s, ENOENT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            // Were anything cut, a child would run: it is reaped and the row fails.
            Unix::waitpid(Eu::fork_exec(r.prog, r.args,
                                        {.path_lookup = false, .working_dir = r.working_dir}));
            ADD_FAILURE() << "no error";
        } catch (const Unix::Unix_error& e) {
            EXPECT_EQ(e.error(), r.error);
            EXPECT_EQ(e.function(), "extended_ml_spawn::forked_side");
        }
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
}

}  // namespace
