// A name holding a NUL byte names no file: every call that takes one refuses it whole, before
// anything acts, where cut at the NUL it would act on the file named by the part before.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

using namespace std::string_literals;

// What a row could change: each entry's kind, permissions, times and contents, and the
// working directory.
using snapshot_t =
    std::tuple<std::map<std::string, std::tuple<int, unsigned, int64_t, std::string>>, std::string>;

// Prepares a scratch directory with two files and a directory, and two names whose part before the
// NUL is one of these real entries. A call that cut the name would therefore succeed on the entry,
// or harm it, and the snapshot would show the harm.
class NulNamesTest : public test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        Out_channel::write_all(path("victim"), "precious");
        Out_channel::write_all(path("src"), "other");
        mkdir(path("victimdir"));
        // The s suffix keeps the full length; a plain literal would end at its leading NUL and add
        // nothing.
        victim_ = path("victim") + "\0.txt"s;
        victimdir_ = path("victimdir") + "\0x"s;
    }

    // Looks at the entries directly in the scratch directory and does not go down into
    // subdirectories, which is enough because the names in the rows lie at that level.
    snapshot_t snapshot() const {
        std::map<std::string, std::tuple<int, unsigned, int64_t, std::string>> entries;
        for (const auto& e : std::filesystem::directory_iterator(dir())) {
            struct ::stat st {};
            // lstat records a symlink as a link, so one made by mistake is not taken for its
            // target.
            EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
            // Only regular files are read, since opening a fifo could block and a directory has no
            // text to give. Times are kept in whole seconds.
            entries[e.path().filename()] = {
                st.st_mode & S_IFMT, st.st_mode & 07777, st.st_mtim.tv_sec,
                S_ISREG(st.st_mode) ? In_channel::read_all(e.path()) : ""};
        }
        // The working directory belongs here because a chdir that went through would move the
        // process and leave every entry as it was.
        return {entries, std::filesystem::current_path()};
    }

    std::string victim_;
    std::string victimdir_;
};

// Each row must fail with ENOENT, as for a missing file, and report the whole name. The directory
// is compared after every row, so the trace names the call that changed something.
TEST_F(NulNamesTest, SystemCallsRefuseANameHoldingANulAndChangeNothing) {
    struct row {
        const char* call;
        std::function<void()> f;
    };
    const std::string& v = victim_;
    const std::string& d = victimdir_;
    const std::string moved = path("moved");
    const std::string src = path("src");
    // The first field is the function the error must report, which is not always the one called:
    // mkdir_p and temp_dir report mkdir. Calls with two names, such as rename and link, have a row
    // for the bad name in each place.
    const row rows[] = {
        {"truncate", [&] { truncate(v, 0); }},
        {"stat", [&] { stat(v); }},
        {"lstat", [&] { lstat(v); }},
        {"realpath", [&] { Plinth_filename::realpath(v); }},
        {"unlink", [&] { unlink(v); }},
        {"rename", [&] { rename(v, moved); }},
        {"rename", [&] { rename(src, v); }},
        {"link", [&] { link(src, v, {.replace_existing = true}); }},
        {"link", [&] { link(v, moved); }},
        {"chmod", [&] { chmod(v, 0); }},
        {"chown", [&] { chown(v, ::getuid(), ::getgid()); }},
        {"mkfifo", [&] { mkfifo(path("fifo") + "\0x"s, 0600); }},
        {"symlink", [&] { symlink(src, path("link") + "\0x"s); }},
        {"symlink", [&] { symlink(v, moved); }},
        {"readlink", [&] { readlink(v); }},
        {"access", [&] { access_exn(v, {access_test::Write}); }},
        {"mknod", [&] { mknod(path("node") + "\0x"s); }},
        {"utimes", [&] { utimes(v, 1.0, 1.0); }},
        {"mkdir", [&] { mkdir(path("new") + "\0x"s); }},
        {"mkdir", [&] { mkdir_p(path("a") + "\0b/c"s); }},
        {"rmdir", [&] { rmdir(d); }},
        {"chdir", [&] { chdir(d); }},
        {"opendir", [&] { opendir(d); }},
        {"open",
         [&] {
             // Opening with O_TRUNC would empty the file behind the cut name at once, which the
             // snapshot would show as lost contents.
             openfile(v, {open_flag::O_WRONLY_, open_flag::O_TRUNC_});
         }},
        {"mkstemp", [&] { mkstemp(path("tmp") + "\0x"s); }},
        {"mkdtemp", [&] { mkdtemp(path("tmp") + "\0x"s); }},
        {"mkdir", [&] { Plinth_filename::temp_dir("t", "", {.in_dir = d}); }},
    };
    // Taken once: as no row may change anything, every row starts from this same state.
    const snapshot_t before = snapshot();
    for (const row& r : rows) {
        SCOPED_TRACE(r.call);
        try {
            r.f();
            // Reached only when the call returns normally; ADD_FAILURE does not stop the test, so
            // the other rows still run.
            ADD_FAILURE() << "no error";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), ENOENT);
            EXPECT_EQ(e.function(), r.call);
            // The whole name, NUL included: raw, or escaped in an argument record.
            EXPECT_TRUE(e.argument().find('\0') != std::string::npos ||
                        e.argument().find("\\000") != std::string::npos)
                << e.argument();
        }
        // Outside the try, so the state is compared whether or not the call raised.
        EXPECT_EQ(snapshot(), before);
    }
}

// A chroot that went through would change the root of the whole process, so it runs in a child and
// its error text is brought back. Cut at the NUL the name is an existing directory, so the text
// for a missing file can come only from refusing the whole name.
TEST_F(NulNamesTest, ChrootRefusesANameHoldingANul) {
    EXPECT_THAT(test::unix_error_in_child([&] { chroot(victimdir_); }),
                testing::HasSubstr("\"No such file or directory\"chroot\"((dirname"));
}

// Goes through the calls that raise Sys_error and compares the complete messages. rename gives the
// error text without a name, and command answers "Invalid argument", because its text is no file
// name.
TEST_F(NulNamesTest, ChannelsAndFileTestsTakeANameHoldingANulForAMissingFile) {
    struct row {
        const char* what;
        std::function<void()> f;
        std::string message;
    };
    const std::string& v = victim_;
    const std::string& d = victimdir_;
    // Joined to a name that still holds its NUL, so the comparison also shows that the message was
    // not cut.
    const std::string missing = ": No such file or directory";
    const row rows[] = {
        {"Sys.remove", [&] { Plinth_sys::remove(v); }, v + missing},
        {"Sys.rename from", [&] { Plinth_sys::rename(v, path("moved")); },
         "No such file or directory"},
        {"Sys.rename onto", [&] { Plinth_sys::rename(path("src"), v); },
         "No such file or directory"},
        {"Sys.chdir", [&] { Plinth_sys::chdir(d); }, d + missing},
        {"Sys.readdir", [&] { Plinth_sys::readdir(d); }, d + missing},
        {"In_channel.read_all", [&] { In_channel::read_all(v); }, v + missing},
        {"In_channel.create", [&] { In_channel::create(v); }, v + missing},
        {"Out_channel.write_all", [&] { Out_channel::write_all(v, "x"); }, v + missing},
        {"Out_channel.create", [&] { Out_channel::create(v); }, v + missing},
        {"Sys.command", [&] { Plinth_sys::command("rm " + v); }, "rm " + v + ": Invalid argument"},
    };
    const snapshot_t before = snapshot();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            r.f();
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Sys_error& e) {
            EXPECT_EQ(e.message(), r.message);
        }
        EXPECT_EQ(snapshot(), before);
    }
    // The file tests do not raise: ENOENT from the status call becomes false in stat_check_exn,
    // and so No. A cut name would answer Yes, since both the file and the directory exist.
    EXPECT_EQ(Plinth_sys::file_exists(v), Plinth_sys::answer::No);
    EXPECT_EQ(Plinth_sys::is_file(v), Plinth_sys::answer::No);
    EXPECT_EQ(Plinth_sys::is_directory(d), Plinth_sys::answer::No);
    EXPECT_FALSE(Plinth_sys::file_exists_exn(v));
}

// Reading such a name gives no value, while putenv and unsetenv raise EINVAL and must leave the
// variable as it was.
TEST(NulEnvironmentNamesTest, ANameHoldingANulOrAnEqualSignNamesNoVariable) {
    // The environment then holds "NUL_NAMES_TEST=x=tail", so a look-up of "NUL_NAMES_TEST=x" that
    // compared plain text up to an equal sign could answer "tail". The value is chosen to show
    // that.
    putenv("NUL_NAMES_TEST", "x=tail");
    for (const std::string& name :
         {"NUL_NAMES_TEST\0X"s, "NUL_NAMES_TEST=x"s, "NUL_NAMES_TEST="s}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Plinth_sys::getenv(name), std::nullopt);
    }
    struct row {
        const char* call;
        std::function<void()> f;
        std::string argument;
    };
    // putenv reports both arguments as a record, in which a NUL is printed as \000 within quotes;
    // unsetenv reports the bare name with the NUL itself.
    const row rows[] = {
        {"putenv", [] { putenv("NUL_NAMES_TEST\0X"s, "v"); },
         "((key \"NUL_NAMES_TEST\\000X\") (data v))"},
        {"putenv", [] { putenv("NUL_NAMES_TEST", "a\0b"s); },
         "((key NUL_NAMES_TEST) (data \"a\\000b\"))"},
        {"putenv", [] { putenv("NUL_NAMES_TEST=y", "v"); }, "((key NUL_NAMES_TEST=y) (data v))"},
        {"unsetenv", [] { unsetenv("NUL_NAMES_TEST\0X"s); }, "NUL_NAMES_TEST\0X"s},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.argument);
        try {
            r.f();
            ADD_FAILURE() << "no error";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), EINVAL);
            EXPECT_EQ(e.function(), r.call);
            EXPECT_EQ(e.argument(), r.argument);
        }
        // Cut at the NUL, unsetenv would have removed the variable and putenv replaced its value,
        // so it is read again after each row.
        EXPECT_EQ(Plinth_sys::getenv("NUL_NAMES_TEST"), "x=tail");
    }
    // The environment is shared by the whole process, so the variable is taken out for the tests
    // that run later.
    unsetenv("NUL_NAMES_TEST");
}

}  // namespace
}  // namespace plinth::Plinth_unix
