/*
 * Checks how the target of a descriptor's link is sorted into socket, pipe, inotify or plain path,
 * and how the result is written to and read from an s-expression. Each table's expected string is
 * either the printed value or the error text, so accepted and refused input go through the same
 * comparison.
 */
#include "base/plinth/extended/lib/procfs/procfs_fd.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_fd_test {

namespace Fd = plinth_extended::Procfs::Process::Fd;
using procfs_test::mach;

TEST(ProcfsFd, OfLink) {
    struct link_case {
        std::string link;
        std::string expected;
    };
    // For sockets and pipes the word before the colon picks the kind, and only when the link holds
    // exactly one colon: socket:[1:2] has two and stays a path. Once the kind is picked the
    // brackets are required, the opening one checked first, so pipe:12] reports the missing prefix
    // and pipe:[12 the missing suffix. The number between them may have a base prefix or
    // underscores, so 0x10 gives 16.
    const std::vector<link_case> cases = {
        {"socket:[12345]", "(Socket 12345)"},
        {"pipe:[678]", "(Pipe 678)"},
        {"inotify", "Inotify"},
        {"inotify:", "(Path inotify:)"},
        {"Inotify", "(Path Inotify)"},
        {"anon_inode:inotify", "(Path anon_inode:inotify)"},
        {"/home/a:b", "(Path /home/a:b)"},
        {"anon_inode:[eventfd]", "(Path anon_inode:[eventfd])"},
        {"socket", "(Path socket)"},
        {"pipe", "(Path pipe)"},
        {"socket:[1:2]", "(Path socket:[1:2])"},
        {"", "(Path\"\")"},
        {"socket:", "(Invalid_argument\"Plinth_string.chop_prefix_exn \\\"\\\" \\\"[\\\"\")"},
        {"pipe:12]", "(Invalid_argument\"Plinth_string.chop_prefix_exn \\\"12]\\\" \\\"[\\\"\")"},
        {"pipe:[12", "(Invalid_argument\"Plinth_string.chop_suffix_exn \\\"12\\\" \\\"]\\\"\")"},
        {"pipe:[", "(Invalid_argument\"Plinth_string.chop_suffix_exn \\\"\\\" \\\"]\\\"\")"},
        {"pipe:[]", "(Failure int_of_string)"},
        {"socket:[x]", "(Failure int_of_string)"},
        {"socket:[ 1]", "(Failure int_of_string)"},
        {"socket:[0x10]", "(Socket 16)"},
        {"pipe:[1_000]", "(Pipe 1000)"},
    };
    for (const link_case& c : cases) {
        std::string out;
        const std::string failure = procfs_test::raised_text(
            [&] { out = mach(Fd::sexp_of_fd_stat(Fd::fd_stat_of_link(c.link))); });
        EXPECT_EQ(failure == "no exception" ? out : failure, c.expected) << c.link;
    }
}

TEST(ProcfsFd, Forms) {
    const Fd::t null = {3, Fd::Path{"/dev/null"}};
    EXPECT_EQ(mach(Fd::sexp_of_t(null)), "((fd 3)(fd_stat(Path /dev/null)))");
    EXPECT_EQ(Fd::t_of_sexp(Fd::sexp_of_t(null)), null);
    // The reader takes a tag with a lower-case first letter, though the writer capitalises it.
    EXPECT_EQ(Fd::t_of_sexp(parenlib::Sexp::of_string("((fd 3)(fd_stat(path /dev/null)))")), null);
    // The kinds not covered above must survive a round trip, a negative inode number included.
    for (const Fd::fd_stat& s :
         {Fd::fd_stat(Fd::Socket{-1}), Fd::fd_stat(Fd::Pipe{7}), Fd::fd_stat(Fd::Inotify{})}) {
        EXPECT_EQ(Fd::fd_stat_of_sexp(Fd::sexp_of_fd_stat(s)), s) << mach(Fd::sexp_of_fd_stat(s));
    }
    struct fd_stat_case {
        std::string text;
        std::string expected;
    };
    const std::string loc = "procfs.Process.Fd.fd_stat_of_sexp: ";
    // Only the first letter of a tag may change case, so PATH and (INOTIFY) are unexpected. Errors
    // about the shape carry the location prefix, while those from the argument's own converter do
    // not. The message quotes the tag as it was written, "pipe" or "Pipe".
    const std::vector<fd_stat_case> cases = {
        {"inotify", "Inotify"},
        {"(socket 5)", "(Socket 5)"},
        {"Path", loc + "sum tag must be a structured value"},
        {"PATH", loc + "unexpected sum tag"},
        {"(INOTIFY)", loc + "unexpected sum tag"},
        {"()", loc + "the empty list is an invalid sum"},
        {"((Path) x)", loc + "a nested list is an invalid sum"},
        {"(Inotify)", loc + "sum tag does not take arguments"},
        {"(Pipe)", loc + "sum tag \"Pipe\" has incorrect number of arguments"},
        {"(pipe 1 2)", loc + "sum tag \"pipe\" has incorrect number of arguments"},
        {"(Pipe x)", "int64_of_sexp: (Failure int_of_string)"},
        {"(Path ())", "string_of_sexp: atom needed"},
    };
    for (const fd_stat_case& c : cases) {
        std::string out;
        const std::string message = plinth::test::of_sexp_message([&] {
            out = mach(Fd::sexp_of_fd_stat(Fd::fd_stat_of_sexp(parenlib::Sexp::of_string(c.text))));
        });
        EXPECT_EQ(message == "no exception" ? out : message, c.expected) << c.text;
    }
}

}  // namespace procfs_fd_test
