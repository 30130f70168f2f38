// The system errors of the layer's calls against real files, pipes and sockets: each row
// names the call, the expected code, the call name and the whole rendered error.

#include "base/plinth/lib/plinth_unix.hpp"

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/test/unix_test_support.hpp"
#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace plinth {
namespace {

using namespace Plinth_unix;

// Lets the expected texts stay constant although the scratch directory is known only at run time:
// rows write "$D" for it, and the real path is put in just before the comparison.
class PlinthUnixErrorTable : public test::Scratch_dir {
protected:
    // `text` with every "$D" replaced by the scratch directory.
    std::string in_dir(std::string text) const {
        // Each round searches again from the start, so a text with two paths, such as "(src
        // $D/old) (dst $D/new)", takes two rounds. The loop ends only if the directory's own path
        // does not contain "$D".
        for (size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D")) {
            text.replace(at, 2, dir());
        }
        return text;
    }
};

// One failing call with what its exception must hold. `call_name` is the name the error reports,
// which can differ from the function the row calls: openfile reports "open", access_exn "access"
// and mkdir_p "mkdir".
struct row {
    const char* what;
    // Receives the scratch directory as an argument, so the lambdas need not capture it; the read
    // row alone captures something, the local buffer.
    std::function<void(const std::string& dir)> call;
    int code;
    const char* call_name;
    // The text with "$D" still in it, or null to check just the code and the call name.
    const char* rendered;
};

// The rows need this number, and 1001 as the dup2 target, not to be open in the test process. It
// is fixed so that the texts can spell out "(fd 1000)"; a descriptor that was opened and then
// closed would have a number that varies and could be reused.
const File_descr::t closed_fd = File_descr::of_int(1000);

// All rows share one directory and run in order without any reset between them. This works because
// each call is expected to fail and leave f, g and sub in place for the rows after it.
TEST_F(PlinthUnixErrorTable, EveryCallNamesItselfAndItsArguments) {
    // Ten bytes cover the range the read row asks for, positions 2 to 5, so the descriptor is the
    // one thing wrong with that call. The row holds a reference, so the buffer must outlive the
    // loop below.
    std::string buf(10, '\0');
    // Building the table runs none of the calls; they run in the loop, after f, g and sub exist.
    // Several texts also pin defaults the caller left out: openfile shows perm 0o644, mkdir shows
    // 0o777, and single_write of "abc" from pos 1 shows the remaining length, 2.
    const row rows[] = {
        {"openfile of a missing file",
         [](const std::string& d) { openfile(d + "/no/such", {open_flag::O_RDONLY_}); }, ENOENT,
         "open",
         "(Unix.Unix_error\"No such file or directory\"open\"((filename $D/no/such) (mode "
         "(O_RDONLY)) (perm 0o644))\")"},
        {"openfile exclusive of an existing file",
         [](const std::string& d) {
             // O_EXCL together with O_CREAT refuses a file that already exists. The permission
             // passed here differs from the default, so the text proves that the caller's value is
             // the one reported.
             openfile(d + "/f", {open_flag::O_WRONLY_, open_flag::O_CREAT_, open_flag::O_EXCL_},
                      {.perm = 0600});
         },
         EEXIST, "open",
         "(Unix.Unix_error\"File exists\"open\"((filename $D/f) (mode (O_WRONLY O_CREAT "
         "O_EXCL)) (perm 0o600))\")"},
        {"close of a closed descriptor", [](const std::string&) { close(closed_fd); }, EBADF,
         "close", "(Unix.Unix_error\"Bad file descriptor\"close\"((fd 1000))\")"},
        {"read of a closed descriptor",
         [&](const std::string&) { read(closed_fd, buf, {.pos = 2, .len = 4}); }, EBADF, "read",
         "(Unix.Unix_error\"Bad file descriptor\"read\"((fd 1000) (pos 2) (len 4))\")"},
        {"write of a closed descriptor", [](const std::string&) { write(closed_fd, "abc"); }, EBADF,
         "write", "(Unix.Unix_error\"Bad file descriptor\"write\"((fd 1000) (pos 0) (len 3))\")"},
        {"single_write of a closed descriptor",
         [](const std::string&) { single_write(closed_fd, "abc", {.pos = 1}); }, EBADF,
         "single_write",
         "(Unix.Unix_error\"Bad file descriptor\"single_write\"((fd 1000) (pos 1) (len 2))\")"},
        {"dup of a closed descriptor", [](const std::string&) { dup(closed_fd); }, EBADF, "dup",
         "(Unix.Unix_error\"Bad file descriptor\"dup\"((fd 1000))\")"},
        {"dup2 of a closed descriptor",
         [](const std::string&) { dup2(closed_fd, File_descr::of_int(1001)); }, EBADF, "dup2",
         "(Unix.Unix_error\"Bad file descriptor\"dup2\"((src 1000) (dst 1001))\")"},
        {"set_nonblock of a closed descriptor", [](const std::string&) { set_nonblock(closed_fd); },
         EBADF, "set_nonblock",
         "(Unix.Unix_error\"Bad file descriptor\"set_nonblock\"((fd 1000))\")"},
        {"clear_close_on_exec of a closed descriptor",
         [](const std::string&) { clear_close_on_exec(closed_fd); }, EBADF, "clear_close_on_exec",
         "(Unix.Unix_error\"Bad file descriptor\"clear_close_on_exec\"((fd 1000))\")"},
        {"stat of a missing path", [](const std::string& d) { stat(d + "/no/such"); }, ENOENT,
         "stat", "(Unix.Unix_error\"No such file or directory\"stat\"((filename $D/no/such))\")"},
        {"lstat below a regular file", [](const std::string& d) { lstat(d + "/f/x"); }, ENOTDIR,
         "lstat", "(Unix.Unix_error\"Not a directory\"lstat\"((filename $D/f/x))\")"},
        {"fstat of a closed descriptor", [](const std::string&) { fstat(closed_fd); }, EBADF,
         "fstat", "(Unix.Unix_error\"Bad file descriptor\"fstat\"((fd 1000))\")"},
        {"lseek on a pipe",
         [](const std::string&) {
             // A pipe has no file position, so seeking on it gives ESPIPE. The error leaves
             // through both with_close calls before it reaches the loop.
             auto [r, w] = pipe();
             with_close(w, [&](File_descr::t) {
                 // The descriptor's number is picked by the system at run time, so this row and
                 // the next have no fixed text to compare.
                 with_close(r, [](File_descr::t fd) { lseek(fd, 0, seek_command::SEEK_END_); });
             });
         },
         ESPIPE, "lseek", nullptr},
        {"lseek to a negative position",
         [](const std::string& d) {
             // Offset -1 from the start would be a position before the file begins, which is
             // refused with EINVAL whatever the file holds.
             with_file(d + "/f", {open_flag::O_RDONLY_},
                       [](File_descr::t fd) { lseek(fd, -1, seek_command::SEEK_SET_); });
         },
         EINVAL, "lseek", nullptr},
        {"truncate of a missing path", [](const std::string& d) { truncate(d + "/no", 5); }, ENOENT,
         "truncate",
         "(Unix.Unix_error\"No such file or directory\"truncate\"((filename $D/no) (len 5))\")"},
        {"ftruncate of a closed descriptor", [](const std::string&) { ftruncate(closed_fd, 0); },
         EBADF, "ftruncate",
         "(Unix.Unix_error\"Bad file descriptor\"ftruncate\"((fd 1000) (len 0))\")"},
        {"unlink of a missing path", [](const std::string& d) { unlink(d + "/no"); }, ENOENT,
         "unlink", "(Unix.Unix_error\"No such file or directory\"unlink\"((filename $D/no))\")"},
        {"rename of a missing source", [](const std::string& d) { rename(d + "/old", d + "/new"); },
         ENOENT, "rename",
         "(Unix.Unix_error\"No such file or directory\"rename\"((src $D/old) (dst $D/new))\")"},
        {"link onto an existing name", [](const std::string& d) { link(d + "/f", d + "/g"); },
         EEXIST, "link",
         "(Unix.Unix_error\"File exists\"link\"((target $D/f) (link_name $D/g))\")"},
        {"link replacing a directory",
         [](const std::string& d) { link(d + "/f", d + "/sub", {.replace_existing = true}); },
         EISDIR, "unlink",
         "(Unix.Unix_error\"Is a directory\"unlink\"((target $D/f) (link_name $D/sub))\")"},
        {"access_exn of a missing path", [](const std::string& d) { access_exn(d + "/no", {}); },
         ENOENT, "access",
         "(Unix.Unix_error\"No such file or directory\"access\"((filename $D/no) (perm ()))\")"},
        {"chmod of a missing path", [](const std::string& d) { chmod(d + "/no", 0600); }, ENOENT,
         "chmod",
         "(Unix.Unix_error\"No such file or directory\"chmod\"((filename $D/no) (perm "
         "0o600))\")"},
        {"fchmod of a closed descriptor", [](const std::string&) { fchmod(closed_fd, 0644); },
         EBADF, "fchmod",
         "(Unix.Unix_error\"Bad file descriptor\"fchmod\"((fd 1000) (perm 0o644))\")"},
        {"chown of a missing path", [](const std::string& d) { chown(d + "/no", 1, 2); }, ENOENT,
         "chown",
         "(Unix.Unix_error\"No such file or directory\"chown\"((filename $D/no) (uid 1) (gid "
         "2))\")"},
        {"fchown of a closed descriptor", [](const std::string&) { fchown(closed_fd, 1, 2); },
         EBADF, "fchown",
         "(Unix.Unix_error\"Bad file descriptor\"fchown\"((fd 1000) (uid 1) (gid 2))\")"},
        {"mkfifo onto an existing name", [](const std::string& d) { mkfifo(d + "/f", 0644); },
         EEXIST, "mkfifo", "(Unix.Unix_error\"File exists\"mkfifo\"((name $D/f) (perm 0o644))\")"},
        {"symlink onto an existing name", [](const std::string& d) { symlink("x", d + "/f"); },
         EEXIST, "symlink", "(Unix.Unix_error\"File exists\"symlink\"((src x) (dst $D/f))\")"},
        {"readlink of a regular file", [](const std::string& d) { readlink(d + "/f"); }, EINVAL,
         "readlink", "(Unix.Unix_error\"Invalid argument\"readlink\"((filename $D/f))\")"},
        {"mkdir of an existing directory", [](const std::string& d) { mkdir(d + "/sub"); }, EEXIST,
         "mkdir", "(Unix.Unix_error\"File exists\"mkdir\"((dirname $D/sub) (perm 0o777))\")"},
        {"mkdir_p below a regular file", [](const std::string& d) { mkdir_p(d + "/f/g"); }, ENOTDIR,
         "mkdir", "(Unix.Unix_error\"Not a directory\"mkdir\"((dirname $D/f/g) (perm 0o777))\")"},
        {"rmdir of a non-empty directory", [](const std::string& d) { rmdir(d); }, ENOTEMPTY,
         "rmdir", "(Unix.Unix_error\"Directory not empty\"rmdir\"((dirname $D))\")"},
        {"chdir to a regular file", [](const std::string& d) { chdir(d + "/f"); }, ENOTDIR, "chdir",
         "(Unix.Unix_error\"Not a directory\"chdir\"((dirname $D/f))\")"},
        {"opendir of a missing path", [](const std::string& d) { opendir(d + "/no"); }, ENOENT,
         "opendir", "(Unix.Unix_error\"No such file or directory\"opendir\"((dirname $D/no))\")"},
        {"closedir twice",
         [](const std::string& d) {
             // The handle has to be a named variable because the first closedir changes it: the
             // text expects "dir_handle -1" from the second call, not the number the handle had
             // while open.
             dir_handle h = opendir(d);
             closedir(h);
             closedir(h);
         },
         EBADF, "closedir",
         "(Unix.Unix_error\"Bad file descriptor\"closedir\"((dir_handle -1))\")"},
        {"readdir_ino of a closed handle",
         [](const std::string& d) {
             // Uses a handle closed in the same way, but here the expected text has an empty
             // argument string, so the handle's value does not appear in it.
             dir_handle h = opendir(d);
             closedir(h);
             readdir_ino(h);
         },
         EBADF, "readdir_ino", "(Unix.Unix_error\"Bad file descriptor\"readdir_ino\"\")"},
        {"mkdtemp in a missing directory", [](const std::string& d) { mkdtemp(d + "/no/such/x"); },
         ENOENT, "mkdtemp", "(Unix.Unix_error\"No such file or directory\"mkdtemp $D/no/such/x)"},
        {"mkstemp in a missing directory", [](const std::string& d) { mkstemp(d + "/no/such/x"); },
         ENOENT, "mkstemp", "(Unix.Unix_error\"No such file or directory\"mkstemp $D/no/such/x)"},
    };
    // An empty regular file, closed at once because just its name matters. It is the existing name
    // for the exclusive open, mkfifo and symlink rows, and the non-directory in the middle of the
    // path for lstat and mkdir_p.
    close(openfile(path("f"), {open_flag::O_WRONLY_, open_flag::O_CREAT_}));
    // Serves as the name already taken in the plain link row, which must fail with EEXIST because
    // replace_existing is not given.
    close(openfile(path("g"), {open_flag::O_WRONLY_, open_flag::O_CREAT_}));
    // An existing directory for the mkdir row and for the link row with replace_existing. There
    // the old name is unlinked first, which fails on a directory, so the error names "unlink" but
    // carries link's arguments. These entries also make the scratch directory non-empty for the
    // rmdir row.
    mkdir(path("sub"));
    // The checks inside record a failure and carry on, so one bad row does not hide the later
    // ones. An exception of a type other than Unix_error is not caught here and would end the
    // whole test.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        try {
            r.call(dir());
            // Reached when the call returned normally, which would otherwise pass unnoticed since
            // the checks sit in the handler.
            ADD_FAILURE() << "no exception";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), r.code);
            EXPECT_EQ(e.function(), r.call_name);
            // The null test has to come first, as in_dir takes a std::string and one cannot be
            // built from a null pointer.
            if (r.rendered != nullptr) {
                // Compares the compact form, where atoms containing spaces are quoted and bare
                // ones are not. The directory is inserted as it stands, so its path must hold no
                // character that would make the printer quote or escape it, as in the mkdtemp row,
                // where the path is a bare atom.
                EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                          in_dir(r.rendered));
            }
        }
    }
}

}  // namespace
}  // namespace plinth
