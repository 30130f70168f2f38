/*
 * Opens files through Sys_open and checks the flags the system reports for the descriptor and the
 * messages of opens that fail.
 */
#include "base/plinth/lib/os/io/sys_open.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth {
namespace {

using Sys_open::open_mode;

class SysOpenTest : public test::Scratch_dir {};

TEST_F(SysOpenTest, OpensCloseOnExec) {
    // The modes name no write access, yet the check below expects a write-only descriptor:
    // Open_append is enough to ask for it.
    Plinth_unix::File_descr::t fd = Sys_open::plinth_sys_open(
        path("f"), {open_mode::Open_append, open_mode::Open_creat, open_mode::Open_binary}, 0640);
    // Close-on-exec belongs to the descriptor and is read with F_GETFD; the access mode and
    // O_APPEND belong to the open file and need F_GETFL.
    EXPECT_EQ(::fcntl(Plinth_unix::File_descr::to_int(fd), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(::fcntl(Plinth_unix::File_descr::to_int(fd), F_GETFL) & (O_APPEND | O_WRONLY),
              O_APPEND | O_WRONLY);
    Plinth_unix::close(fd);
    // The first open created the file, so Open_creat with Open_excl must now fail.
    EXPECT_EQ(test::message_of<parenlib::Sys_error>([&] {
                  Sys_open::plinth_sys_open(
                      path("f"),
                      {open_mode::Open_wronly, open_mode::Open_creat, open_mode::Open_excl}, 0600);
              }),
              path("f") + ": File exists");
    EXPECT_EQ(test::message_of<parenlib::Sys_error>(
                  [&] { Sys_open::plinth_sys_open(path("no/x"), {open_mode::Open_rdonly}, 0); }),
              path("no/x") + ": No such file or directory");
}

}  // namespace
}  // namespace plinth
