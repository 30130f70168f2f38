// The system errors of the layer's calls against real files, pipes and sockets: each row
// names the call, the expected code, the call name and the whole rendered error.

#include "base/plinth/lib/os/plinth_unix.hpp"

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

// A scratch directory holding the files f and g and the directory sub, a listening loopback
// socket, a socket bound to nothing, the address of a closed listener and a closed pipe end.
class PlinthUnixErrorTable : public test::Scratch_dir {
protected:
    // The base set-up comes first because path() needs the scratch directory. Both listeners bind
    // to port 0, which lets the kernel pick a free port, so no fixed number can clash with another
    // program and the real ports have to be read back from the sockets.
    void SetUp() override {
        Scratch_dir::SetUp();
        close(openfile(path("f"), {open_flag::O_WRONLY_, open_flag::O_CREAT_}));
        close(openfile(path("g"), {open_flag::O_WRONLY_, open_flag::O_CREAT_}));
        mkdir(path("sub"));
        listening_ = tcp_socket();
        bind(listening_, ADDR_INET{Inet_addr::localhost(), 0});
        listen(listening_, 1);
        // This listener lives just long enough to obtain a port on which nothing listens
        // afterwards, so that connecting to it is refused.
        File_descr::t gone = tcp_socket();
        bind(gone, ADDR_INET{Inet_addr::localhost(), 0});
        listen(gone, 1);
        // The address must be read before the close, since a closed descriptor can no longer be
        // asked for it.
        refusing_ = getsockname(gone);
        close(gone);
        unbound_ = tcp_socket();
        // The pipe comes last, after the sockets that stay open. The kernel gives out the lowest
        // free number, so a socket created after the two closes would take over the number kept in
        // closed_pipe_ and it would no longer be a closed descriptor.
        auto [r, w] = pipe();
        close(r);
        close(w);
        closed_pipe_ = r;
    }
    // Closes just the two sockets that are still open; the pipe ends and the second listener were
    // already closed during set-up.
    void TearDown() override {
        close(listening_);
        close(unbound_);
        Scratch_dir::TearDown();
    }
    static File_descr::t tcp_socket() {
        return socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    }
    // Works for internet addresses only: std::get throws std::bad_variant_access when the address
    // holds another alternative.
    static std::string port_of(const sockaddr& a) {
        return std::to_string(std::get<ADDR_INET>(a).port);
    }
    // `text` with $D the directory, $P the listener's port, $Q the closed listener's port, $S
    // the unbound socket and $C the closed pipe end.
    std::string expand(std::string text) const {
        // Built anew on each call because ports and descriptor numbers differ from run to run. The
        // listener's port is read from the live socket, so listening_ must still be open here.
        const std::pair<const char*, std::string> names[] = {
            {"$D", dir()},
            {"$P", port_of(getsockname(listening_))},
            {"$Q", port_of(refusing_)},
            {"$S", File_descr::to_string(unbound_)},
            {"$C", File_descr::to_string(closed_pipe_)}};
        for (const auto& [name, value] : names) {
            // Each search restarts at the beginning, so a value must not contain its own
            // placeholder or the loop would not end.
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
                // The length 2 fits since each placeholder is a dollar sign and one letter. With
                // unbound_ at descriptor 7, "(fd $S)" becomes "(fd 7)".
                text.replace(at, 2, value);
            }
        }
        return text;
    }
    File_descr::t listening_{};
    // Shared by several rows, each of which must fail and leave it unbound and unconnected: the
    // getpeername row expects ENOTCONN and so relies on no earlier connect having succeeded.
    File_descr::t unbound_{};
    // Holds a number, not an open descriptor. A row that opens descriptors has to close them again
    // before the select row runs, or one of them may own this number by then.
    File_descr::t closed_pipe_{};
    sockaddr refusing_;
};

// One expected failure: the call is run, must raise Unix_error, and the error is compared with the
// remaining fields.
struct row {
    const char* what;
    std::function<void()> call;
    int code;
    // The name the error carries, which is not always the function called: openfile reports
    // "open", access_exn reports "access", and a negative select time-out reports "negative
    // timeout".
    const char* call_name;
    // Text with placeholders for expand to fill in, or null to compare the code and call name
    // alone. Null suits rows whose descriptor is opened inside the call, because no placeholder
    // stands for its number.
    const char* rendered;
};

// Relies on the test process never having a descriptor numbered 1000 open; the rows using it then
// get EBADF from whichever call they make.
const File_descr::t closed_fd = File_descr::of_int(1000);

TEST_F(PlinthUnixErrorTable, EveryCallNamesItselfAndItsArguments) {
    // The ranges used by the read row (position 2, length 4) and the recv row (position 1, length
    // 4) lie within these 10 bytes, so the closed descriptor is the one thing wrong with those
    // calls.
    std::string buf(10, '\0');
    // The calls run later, in the loop below, and in this order. The expected texts also pin down
    // defaults the calls leave out: openfile shows permission 0o644, write of "abc" shows position
    // 0 and length 3, and single_write from position 1 shows length 2. Two rows show an inner call
    // failing: link with replace_existing reports "unlink" but keeps the arguments of link, and
    // mkdir_p reports "mkdir". As the calls fail, f, g and sub stay as set-up made them, and the
    // rmdir row needs them there to get ENOTEMPTY.
    const row rows[] = {
        {"openfile of a missing file",
         [&] { openfile(dir() + "/no/such", {open_flag::O_RDONLY_}); }, ENOENT, "open",
         "(Unix.Unix_error\"No such file or directory\"open\"((filename $D/no/such) (mode "
         "(O_RDONLY)) (perm 0o644))\")"},
        {"openfile exclusive of an existing file",
         [&] {
             // The file f exists from set-up, and O_EXCL together with O_CREAT refuses an existing
             // file. The permission 0600 is given to show that an explicit value reaches the error
             // text, as 0o600.
             openfile(dir() + "/f", {open_flag::O_WRONLY_, open_flag::O_CREAT_, open_flag::O_EXCL_},
                      {.perm = 0600});
         },
         EEXIST, "open",
         "(Unix.Unix_error\"File exists\"open\"((filename $D/f) (mode (O_WRONLY O_CREAT "
         "O_EXCL)) (perm 0o600))\")"},
        {"close of a closed descriptor", [&] { close(closed_fd); }, EBADF, "close",
         "(Unix.Unix_error\"Bad file descriptor\"close\"((fd 1000))\")"},
        {"read of a closed descriptor", [&] { read(closed_fd, buf, {.pos = 2, .len = 4}); }, EBADF,
         "read", "(Unix.Unix_error\"Bad file descriptor\"read\"((fd 1000) (pos 2) (len 4))\")"},
        {"write of a closed descriptor", [&] { write(closed_fd, "abc"); }, EBADF, "write",
         "(Unix.Unix_error\"Bad file descriptor\"write\"((fd 1000) (pos 0) (len 3))\")"},
        {"single_write of a closed descriptor", [&] { single_write(closed_fd, "abc", {.pos = 1}); },
         EBADF, "single_write",
         "(Unix.Unix_error\"Bad file descriptor\"single_write\"((fd 1000) (pos 1) (len 2))\")"},
        {"dup of a closed descriptor", [&] { dup(closed_fd); }, EBADF, "dup",
         "(Unix.Unix_error\"Bad file descriptor\"dup\"((fd 1000))\")"},
        {"dup2 of a closed descriptor", [&] { dup2(closed_fd, File_descr::of_int(1001)); }, EBADF,
         "dup2", "(Unix.Unix_error\"Bad file descriptor\"dup2\"((src 1000) (dst 1001))\")"},
        {"set_nonblock of a closed descriptor", [&] { set_nonblock(closed_fd); }, EBADF,
         "set_nonblock", "(Unix.Unix_error\"Bad file descriptor\"set_nonblock\"((fd 1000))\")"},
        {"clear_close_on_exec of a closed descriptor", [&] { clear_close_on_exec(closed_fd); },
         EBADF, "clear_close_on_exec",
         "(Unix.Unix_error\"Bad file descriptor\"clear_close_on_exec\"((fd 1000))\")"},
        {"stat of a missing path", [&] { stat(dir() + "/no/such"); }, ENOENT, "stat",
         "(Unix.Unix_error\"No such file or directory\"stat\"((filename $D/no/such))\")"},
        {"lstat below a regular file", [&] { lstat(dir() + "/f/x"); }, ENOTDIR, "lstat",
         "(Unix.Unix_error\"Not a directory\"lstat\"((filename $D/f/x))\")"},
        {"fstat of a closed descriptor", [&] { fstat(closed_fd); }, EBADF, "fstat",
         "(Unix.Unix_error\"Bad file descriptor\"fstat\"((fd 1000))\")"},
        {"lseek on a pipe",
         [&] {
             // A pipe has no file position, hence ESPIPE. Both ends go through with_close, and the
             // error passes out through the two nested calls.
             auto [r, w] = pipe();
             with_close(w, [&](File_descr::t) {
                 with_close(r, [](File_descr::t fd) { lseek(fd, 0, seek_command::SEEK_END_); });
             });
         },
         ESPIPE, "lseek", nullptr},
        {"lseek to a negative position",
         [&] {
             // Offset -1 counted from the start of the file would put the position before its
             // first byte, which is refused with EINVAL. The file itself is fine, so the offset
             // alone causes the error.
             with_file(dir() + "/f", {open_flag::O_RDONLY_},
                       [](File_descr::t fd) { lseek(fd, -1, seek_command::SEEK_SET_); });
         },
         EINVAL, "lseek", nullptr},
        {"truncate of a missing path", [&] { truncate(dir() + "/no", 5); }, ENOENT, "truncate",
         "(Unix.Unix_error\"No such file or directory\"truncate\"((filename $D/no) (len 5))\")"},
        {"ftruncate of a closed descriptor", [&] { ftruncate(closed_fd, 0); }, EBADF, "ftruncate",
         "(Unix.Unix_error\"Bad file descriptor\"ftruncate\"((fd 1000) (len 0))\")"},
        {"unlink of a missing path", [&] { unlink(dir() + "/no"); }, ENOENT, "unlink",
         "(Unix.Unix_error\"No such file or directory\"unlink\"((filename $D/no))\")"},
        {"rename of a missing source", [&] { rename(dir() + "/old", dir() + "/new"); }, ENOENT,
         "rename",
         "(Unix.Unix_error\"No such file or directory\"rename\"((src $D/old) (dst $D/new))\")"},
        {"link onto an existing name", [&] { link(dir() + "/f", dir() + "/g"); }, EEXIST, "link",
         "(Unix.Unix_error\"File exists\"link\"((target $D/f) (link_name $D/g))\")"},
        {"link replacing a directory",
         [&] { link(dir() + "/f", dir() + "/sub", {.replace_existing = true}); }, EISDIR, "unlink",
         "(Unix.Unix_error\"Is a directory\"unlink\"((target $D/f) (link_name $D/sub))\")"},
        {"access_exn of a missing path", [&] { access_exn(dir() + "/no", {}); }, ENOENT, "access",
         "(Unix.Unix_error\"No such file or directory\"access\"((filename $D/no) (perm ()))\")"},
        {"chmod of a missing path", [&] { chmod(dir() + "/no", 0600); }, ENOENT, "chmod",
         "(Unix.Unix_error\"No such file or directory\"chmod\"((filename $D/no) (perm "
         "0o600))\")"},
        {"fchmod of a closed descriptor", [&] { fchmod(closed_fd, 0644); }, EBADF, "fchmod",
         "(Unix.Unix_error\"Bad file descriptor\"fchmod\"((fd 1000) (perm 0o644))\")"},
        {"chown of a missing path", [&] { chown(dir() + "/no", 1, 2); }, ENOENT, "chown",
         "(Unix.Unix_error\"No such file or directory\"chown\"((filename $D/no) (uid 1) (gid "
         "2))\")"},
        {"fchown of a closed descriptor", [&] { fchown(closed_fd, 1, 2); }, EBADF, "fchown",
         "(Unix.Unix_error\"Bad file descriptor\"fchown\"((fd 1000) (uid 1) (gid 2))\")"},
        {"mkfifo onto an existing name", [&] { mkfifo(dir() + "/f", 0644); }, EEXIST, "mkfifo",
         "(Unix.Unix_error\"File exists\"mkfifo\"((name $D/f) (perm 0o644))\")"},
        {"symlink onto an existing name", [&] { symlink("x", dir() + "/f"); }, EEXIST, "symlink",
         "(Unix.Unix_error\"File exists\"symlink\"((src x) (dst $D/f))\")"},
        {"readlink of a regular file", [&] { readlink(dir() + "/f"); }, EINVAL, "readlink",
         "(Unix.Unix_error\"Invalid argument\"readlink\"((filename $D/f))\")"},
        {"mkdir of an existing directory", [&] { mkdir(dir() + "/sub"); }, EEXIST, "mkdir",
         "(Unix.Unix_error\"File exists\"mkdir\"((dirname $D/sub) (perm 0o777))\")"},
        {"mkdir_p below a regular file", [&] { mkdir_p(dir() + "/f/g"); }, ENOTDIR, "mkdir",
         "(Unix.Unix_error\"Not a directory\"mkdir\"((dirname $D/f/g) (perm 0o777))\")"},
        {"rmdir of a non-empty directory", [&] { rmdir(dir()); }, ENOTEMPTY, "rmdir",
         "(Unix.Unix_error\"Directory not empty\"rmdir\"((dirname $D))\")"},
        {"chdir to a regular file", [&] { chdir(dir() + "/f"); }, ENOTDIR, "chdir",
         "(Unix.Unix_error\"Not a directory\"chdir\"((dirname $D/f))\")"},
        {"opendir of a missing path", [&] { opendir(dir() + "/no"); }, ENOENT, "opendir",
         "(Unix.Unix_error\"No such file or directory\"opendir\"((dirname $D/no))\")"},
        {"closedir twice",
         [&] {
             dir_handle h = opendir(dir());
             closedir(h);
             // This second call is the one that fails. The first leaves the handle marked as
             // closed, which is why the error shows -1 and not the descriptor number the handle
             // had while open.
             closedir(h);
         },
         EBADF, "closedir",
         "(Unix.Unix_error\"Bad file descriptor\"closedir\"((dir_handle -1))\")"},
        {"readdir_ino of a closed handle",
         [&] {
             dir_handle h = opendir(dir());
             closedir(h);
             // Reading through the closed handle must raise an error and not touch the directory
             // stream that is gone. In contrast to closedir, the error carries an empty argument.
             readdir_ino(h);
         },
         EBADF, "readdir_ino", "(Unix.Unix_error\"Bad file descriptor\"readdir_ino\"\")"},
        {"mkdtemp in a missing directory", [&] { mkdtemp(dir() + "/no/such/x"); }, ENOENT,
         "mkdtemp", "(Unix.Unix_error\"No such file or directory\"mkdtemp $D/no/such/x)"},
        {"mkstemp in a missing directory", [&] { mkstemp(dir() + "/no/such/x"); }, ENOENT,
         "mkstemp", "(Unix.Unix_error\"No such file or directory\"mkstemp $D/no/such/x)"},
        {"select on a closed pipe end", [&] { select({closed_pipe_}, {}, {}, Immediately{}); },
         EBADF, "select",
         "(Unix.Unix_error\"Bad file descriptor\"select\"((read ($C)) (write ()) (except ()) "
         "(timeout Immediately))\")"},
        {"select with a negative time-out", [&] { select({}, {unbound_}, {}, After{-0.5}); },
         EINVAL, "negative timeout",
         "(Unix.Unix_error\"Invalid argument\"\"negative timeout\"\"((read ()) (write ($S)) "
         "(except ()) (timeout (After -0.5)))\")"},
        {"bind to a port in use", [&] { bind(unbound_, getsockname(listening_)); }, EADDRINUSE,
         "bind",
         "(Unix.Unix_error\"Address already in use\"bind\"((fd $S) (addr (ADDR_INET 127.0.0.1 "
         "$P)))\")"},
        {"bind to a port beyond 65535",
         [&] {
             // Ports have 16 bits, so 65536 cut down to size would become 0, which bind accepts as
             // a request for any free port. Expecting EINVAL makes sure the number is refused and
             // not cut, and the text must show it as it was given.
             bind(unbound_, ADDR_INET{Inet_addr::localhost(), 65536});
         },
         EINVAL, "bind",
         "(Unix.Unix_error\"Invalid argument\"bind\"((fd $S) (addr (ADDR_INET 127.0.0.1 "
         "65536)))\")"},
        {"connect to a negative port",
         [&] {
             // Cut to 16 bits, -1 would become the valid port 65535, so here too the number has to
             // be refused before it is turned into a system address.
             connect(unbound_, ADDR_INET{Inet_addr::localhost(), -1});
         },
         EINVAL, "connect",
         "(Unix.Unix_error\"Invalid argument\"connect\"((fd $S) (addr (ADDR_INET 127.0.0.1 "
         "-1)))\")"},
        {"connect to a local path too long",
         [&] { connect(unbound_, ADDR_UNIX{std::string(108, 'p')}); }, ENAMETOOLONG, "connect",
         nullptr},
        {"getpeername of an unconnected socket", [&] { getpeername(unbound_); }, ENOTCONN,
         "getpeername",
         "(Unix.Unix_error\"Transport endpoint is not connected\"getpeername\"((fd $S))\")"},
        {"connect to a closed port",
         [&] {
             // Uses a socket of its own because the state of a socket after a failed connect is
             // unspecified, and unbound_ is shared with other rows. The address comes from the
             // listener closed during set-up.
             File_descr::t s = tcp_socket();
             with_close(s, [&](File_descr::t fd) { connect(fd, refusing_); });
         },
         ECONNREFUSED, "connect", nullptr},
        {"accept on a closed descriptor", [&] { accept(closed_fd); }, EBADF, "accept",
         "(Unix.Unix_error\"Bad file descriptor\"accept\"((fd 1000))\")"},
        {"listen on a closed descriptor", [&] { listen(closed_fd, 10); }, EBADF, "listen",
         "(Unix.Unix_error\"Bad file descriptor\"listen\"((fd 1000) (max 10))\")"},
        {"shutdown of a closed descriptor",
         [&] { shutdown(closed_fd, shutdown_command::SHUTDOWN_ALL); }, EBADF, "shutdown",
         "(Unix.Unix_error\"Bad file descriptor\"shutdown\"((fd 1000) (mode SHUTDOWN_ALL))\")"},
        {"recv on a closed descriptor", [&] { recv(closed_fd, buf, 1, 4, {msg_flag::MSG_PEEK_}); },
         EBADF, "recv",
         "(Unix.Unix_error\"Bad file descriptor\"recv\"((fd 1000) (pos 1) (len 4) (mode "
         "(MSG_PEEK)))\")"},
        {"sendto on a closed descriptor",
         [&] { sendto(closed_fd, "abc", 0, 3, {}, ADDR_UNIX{"/s"}); }, EBADF, "sendto",
         "(Unix.Unix_error\"Bad file descriptor\"sendto\"((fd 1000) (pos 0) (len 3) (mode ()) "
         "(addr (ADDR_UNIX /s)))\")"},
        {"getsockname of a closed descriptor", [&] { getsockname(closed_fd); }, EBADF,
         "getsockname", "(Unix.Unix_error\"Bad file descriptor\"getsockname\"((fd 1000))\")"},
        {"getsockname of a socket of a family the layer has no address for",
         [&] {
             // Made with the system call directly to get a socket of the netlink family. The
             // system can name such a socket's address, but the layer's address type has no form
             // for it, so the error arises from the conversion and is EAFNOSUPPORT.
             File_descr::t s = File_descr::of_int(::socket(AF_NETLINK, SOCK_RAW, 0));
             with_close(s, [](File_descr::t fd) { getsockname(fd); });
         },
         EAFNOSUPPORT, "getsockname", nullptr},
        {"setsockopt on a closed descriptor",
         [&] { setsockopt(closed_fd, socket_bool_option::SO_REUSEADDR_, true); }, EBADF,
         "setsockopt",
         "(Unix.Unix_error\"Bad file descriptor\"setsockopt\"((fd 1000) (opt SO_REUSEADDR) (val "
         "true))\")"},
    };
    // The rows share one fixture, so a failed expectation must not end the loop; the trace adds
    // the row's description to each failure message.
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Only Unix_error is caught. An exception of another type leaves the test body, fails the
        // test and skips the rows that remain.
        try {
            r.call();
            // Reached only when the call returned normally; without this line a row whose call
            // raises nothing would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const Unix_error& e) {
            EXPECT_EQ(e.error(), r.code);
            EXPECT_EQ(e.function(), r.call_name);
            if (r.rendered != nullptr) {
                // The whole error is rendered in the compact form, which drops spaces that are not
                // needed; this is why the expected texts have a quote directly after a word, as in
                // Unix_error"File exists"link. Placeholders are filled in here, after the call,
                // while the fixture's sockets are still open.
                EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                          expand(r.rendered));
            }
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_unix
