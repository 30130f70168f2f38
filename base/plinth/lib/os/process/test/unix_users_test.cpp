/*
 * Checks the user and group look-ups, the enumeration of the password database, group membership
 * and the changing of ids against the databases of the host. It therefore expects a "root" entry
 * with uid 0, an entry for the user running the tests, and no entry for the made-up names or the
 * id 987654. Look-ups come in two kinds: one gives an empty optional for a missing name, the other
 * raises an exception that prints the key asked for. The test that drops privileges does so in a
 * forked child, because the change could not be undone in the test process.
 */
#include "base/plinth/lib/os/process/unix_users.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

using test::raised;

TEST(UsersTest, PasswordDatabaseLookUps) {
    const std::optional<Passwd::t> root = Passwd::getbyname("root");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->uid, 0);
    EXPECT_EQ(Passwd::getbyuid_exn(0), *root);
    EXPECT_EQ(Passwd::t_of_sexp(Passwd::sexp_of_t(*root)), *root);
    EXPECT_EQ(Passwd::getbyname("no-such-user-here"), std::nullopt);
    EXPECT_EQ(raised([] { Passwd::getbyname_exn("no-such-user-here"); }),
              "(plinth_unix.Passwd.Getbyname no-such-user-here)");
    EXPECT_EQ(raised([] { Passwd::getbyuid_exn(987654); }), "(plinth_unix.Passwd.Getbyuid 987654)");
    // Holds when the login name belongs to the real uid of the process, which is how the expected
    // value is found.
    EXPECT_EQ(getlogin(), Passwd::getbyuid_exn(::getuid()).name);
}

TEST(UsersTest, GroupDatabaseLookUps) {
    const Group::t root = Group::getbygid_exn(0);
    EXPECT_EQ(Group::getbyname_exn(root.name), root);
    EXPECT_EQ(parenlib::Sexp::to_string(Group::sexp_of_t({"wheel", "x", 10, {"root", "alice"}})),
              "((name wheel)(passwd x)(gid 10)(mem(root alice)))");
    EXPECT_EQ(Group::getbyname("no-such-group-here"), std::nullopt);
    EXPECT_EQ(raised([] { Group::getbyname_exn("no-such-group-here"); }),
              "(plinth_unix.Group.Getbyname no-such-group-here)");
    EXPECT_EQ(raised([] { Group::getbygid_exn(987654); }), "(plinth_unix.Group.Getbygid 987654)");
}

// A look-up of an id no system id can hold fails with the id as asked, whatever its width.
TEST(UsersTest, LookUpsOfIdsPastTheNativeIntPrintThem) {
    // The last two ids lie just outside a signed 63-bit integer, whose range runs from -2^62 to
    // 2^62 - 1; the first two are the limits of 64 bits. Narrowing any of them would show up as a
    // different number in the message.
    const std::pair<int64_t, std::string> ids[] = {
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
        {int64_t{1} << 62, "4611686018427387904"},
        {-(int64_t{1} << 62) - 1, "-4611686018427387905"},
    };
    for (const auto& [id, text] : ids) {
        EXPECT_EQ(raised([id] { Passwd::getbyuid_exn(id); }),
                  "(plinth_unix.Passwd.Getbyuid " + text + ")");
        EXPECT_EQ(raised([id] { Group::getbygid_exn(id); }),
                  "(plinth_unix.Group.Getbygid " + text + ")");
    }
}

TEST(UsersTest, EnumerationsAreWholeAndRepeatable) {
    const std::vector<Passwd::t> first = Passwd::getpwents();
    ASSERT_FALSE(first.empty());
    std::vector<Passwd::t> other;
    // The C library walks the password database with one cursor for the whole process. Two
    // enumerations running at once would each lose entries if they were not kept apart, and the
    // comparisons below would then fail.
    std::thread t([&other] { other = Passwd::getpwents(); });
    // Runs while the thread may still be enumerating; `other` is not read until after the join.
    const std::vector<Passwd::t> second = Passwd::getpwents();
    t.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, other);
    Passwd::setpwent();
    // After the rewind the cursor must stand at the first entry again, although whole enumerations
    // have run before.
    EXPECT_EQ(Passwd::getpwent(), first.front());
    Passwd::endpwent();
}

TEST(UsersTest, GroupsOfAUserHoldTheGivenGroup) {
    const Passwd::t me = Passwd::getbyuid_exn(::getuid());
    // The system call's result includes the group passed in even when the user is no member of it,
    // so 12345 needs no entry in the group database.
    for (int64_t g : {me.gid, int64_t{12345}}) {
        const std::vector<int64_t> groups = getgrouplist(me.name, g);
        EXPECT_NE(std::find(groups.begin(), groups.end(), g), groups.end());
    }
}

TEST(UsersTest, ChangingIdsNeedsPrivilege) {
    // In a child, which first gives up any privilege it has and reports by its exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            // The group goes first: once setuid has given up root, the process may no longer
            // change to a group of its choice.
            setgid(65534);
            setuid(65534);
        }
        // Both attempts must fail with the exact error. The result leaves through _exit, so the
        // child does not run the exit handlers or flush the buffers it inherited from the test
        // process.
        const bool ok = test::unix_error_of([] { setuid(0); }) ==
                            "(Unix.Unix_error\"Operation not permitted\"setuid\"((uid 0))\")" &&
                        test::unix_error_of([] { setgid(0); }) ==
                            "(Unix.Unix_error\"Operation not permitted\"setgid\"((gid 0))\")";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED comes first because the exit code means something only for a normal exit; a child
    // killed by a signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace plinth::Plinth_unix
