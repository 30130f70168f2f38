/*
 * Checks the readers of the mount table, of fstab and of the list of supported filesystems. Mount
 * records are flattened to one bracketed string, or replaced by the text of the exception, so that
 * both outcomes fit the same tables of cases. The mounts and fstab tables share that path but
 * expect different grammars: the first is strict about blanks and field count, the second accepts
 * tabs, comments, blank lines and missing trailing numbers. The filesystems test rewrites a single
 * file under one root and compares the joined names.
 */
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace procfs_mounts_test {

namespace Procfs = plinth_extended::Procfs;
using procfs_kernel_files::scratch_root;
using procfs_test::raised_text;

// "[spec][file][vfstype][opt|opt] freq passno;" per record, or the failure.
std::string mounts_text(const std::vector<Procfs::Mount::t>& ms) {
    // Options are joined with a bar instead of the comma of the file, so the result shows that
    // they were really split and where an empty option sits.
    std::string out;
    for (const Procfs::Mount::t& m : ms) {
        out += "[" + m.spec + "][" + m.file + "][" + m.vfstype + "][" +
               plinth::String::concat(m.mntops, {.sep = "|"}) + "] " + std::to_string(m.freq) +
               " " + std::to_string(m.passno) + ";";
    }
    return out;
}

// The records of `text` read as the file `name` by `read`, or the failure.
template <typename Read>
std::string mounts_outcome(const std::string& name, const std::string& text, Read read) {
    // The callback receives the root directory, not the file, and has to run while root is in
    // scope. The caller must pass a name that matches the path its reader opens.
    const scratch_root root("mounts");
    root.with(name, text);
    std::string out;
    // out is assigned after both the read and the formatting succeed, so a failure halfway leaves
    // no partial records in the answer.
    const std::string failure = raised_text([&] { out = mounts_text(read(root.path())); });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsMounts, MountedNow) {
    struct mounts_case {
        std::string text;
        std::string expected;
    };
    // Fields are separated by blanks alone, and runs of them count once. A tab is part of a field,
    // so "a\t/b c d 1 2" has five pieces and is refused, while "/b\tx" is a valid mount point.
    // Empty options are kept: "rw,,ro," gives rw, an empty one, ro and another empty one. With
    // both numbers bad, y is reported, not x. A blank line is an error, but an empty file is
    // simply no records. Octal escapes such as \040 are left undecoded.
    const std::vector<mounts_case> cases = {
        {"proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n",
         "[proc][/proc][proc][rw|nosuid|nodev|noexec|relatime] 0 0;"},
        {"  a   /b  c d   1 2  \n", "[a][/b][c][d] 1 2;"},
        {"a\t/b c d 1 2\n", "(Failure\"Mount.of_string: unsupported format: a\\t/b c d 1 2\")"},
        {"a /b\tx c d 1 2\n", "[a][/b\tx][c][d] 1 2;"},
        {"a /b c rw,,ro, 1 2\n", "[a][/b][c][rw||ro|] 1 2;"},
        {"a /b c d 0\n", "(Failure\"Mount.of_string: unsupported format: a /b c d 0\")"},
        {"a /b c d x y\n", "(Failure\"Int.of_string: \\\"y\\\"\")"},
        {"a /b c d 0 0\n\n", "(Failure\"Mount.of_string: unsupported format: \")"},
        {"", ""},
        {procfs_kernel_files::mounts,
         "[sysfs][/sys][sysfs][rw|nosuid|nodev|noexec|relatime] 0 0;"
         "[proc][/proc][proc][rw|nosuid|nodev|noexec|relatime] 0 0;"
         "[/dev/nvme0n1p2][/][ext4][rw|relatime|errors=remount-ro] 0 0;"
         "[tmpfs][/run/user/1000][tmpfs][rw|nosuid|nodev|relatime|size=3283116k|mode=700|uid="
         "1000] 0 0;"
         "[/dev/sdb1][/media/usb\\040stick][vfat][rw|relatime|fmask=0022|dmask=0022] 0 0;"},
    };
    for (const mounts_case& c : cases) {
        EXPECT_EQ(mounts_outcome("mounts", c.text,
                                 [](const std::string& r) { return Procfs::detail::mounts(r); }),
                  c.expected)
            << c.text;
    }
}

TEST(ProcfsMounts, Fstab) {
    struct fstab_case {
        std::string text;
        std::string expected;
    };
    // Text from # onwards is dropped even inside a word, so "/mnt/x#y" leaves two fields and the
    // line is refused. What remains is stripped, and the error message quotes that shortened text.
    // Tabs and blanks both separate, and lines left empty are skipped. Four to six fields are
    // accepted, with a missing freq or passno read as 0: "defaults 1" gives 1 0. Three or seven
    // fields are refused.
    const std::vector<fstab_case> cases = {
        {"# comment\n\n   \n/dev/a / ext4 defaults 0 1 # root\n",
         "[/dev/a][/][ext4][defaults] 0 1;"},
        {"/dev/a\t/\text4\tdefaults\t0\t1\n", "[/dev/a][/][ext4][defaults] 0 1;"},
        {"/dev/a / ext4 defaults\n", "[/dev/a][/][ext4][defaults] 0 0;"},
        {"/dev/a / ext4 defaults 1\n", "[/dev/a][/][ext4][defaults] 1 0;"},
        {"/dev/a / ext4\n", "(Failure\"Mount.of_string: unsupported format: /dev/a / ext4\")"},
        {"\t/dev/a / ext4 a,b 0 1 2 # seven\n",
         "(Failure\"Mount.of_string: unsupported format: /dev/a / ext4 a,b 0 1 2\")"},
        {"/dev/a /mnt/x#y ext4 defaults 0 0\n",
         "(Failure\"Mount.of_string: unsupported format: /dev/a /mnt/x\")"},
        {"LABEL=a /mnt/my\\040disk ext4 rw,,noatime 0 2\n",
         "[LABEL=a][/mnt/my\\040disk][ext4][rw||noatime] 0 2;"},
        {"", ""},
        {procfs_kernel_files::fstab,
         "[UUID=3f1c0a2e-77b5-4a0e-9d6c-1f2e3d4c5b6a][/][ext4][errors=remount-ro] 0 1;"
         "[UUID=9A4B-1C2D][/boot/efi][vfat][umask=0077] 0 1;"
         "[/swapfile][none][swap][sw] 0 0;"
         "[tmpfs][/tmp][tmpfs][defaults|size=2G] 0 0;"},
    };
    for (const fstab_case& c : cases) {
        EXPECT_EQ(mounts_outcome("fstab", c.text,
                                 [](const std::string& r) {
                                     // This reader takes the path of the file itself, unlike the
                                     // mounts reader, which takes the root and adds the name.
                                     return Procfs::detail::mounts_of_fstab(r + "/fstab");
                                 }),
                  c.expected)
            << c.text;
    }
}

TEST(ProcfsMounts, SupportedFilesystems) {
    const scratch_root root("filesystems");
    // Rewrites the same file on each call, so the expectations below also show that the list is
    // read afresh and not kept from an earlier call.
    auto names = [&](const std::string& text) {
        root.with("filesystems", text);
        return plinth::String::concat(Procfs::detail::supported_filesystems(root.path()),
                                      {.sep = "|"});
    };
    // The name is what follows the tab. The first column, nodev or empty, is dropped, so "\text4"
    // gives ext4.
    EXPECT_EQ(names("\text4\nnodev\tproc\n"), "ext4|proc");
    // A line without a tab is taken whole, an empty line gives an empty name, and duplicates are
    // kept, hence the two adjacent bars and proc twice.
    EXPECT_EQ(names("ext4\n\nnodev\tproc\nnodev\tproc\n"), "ext4||proc|proc");
    EXPECT_EQ(names(""), "");
    EXPECT_EQ(names(procfs_kernel_files::filesystems), "sysfs|tmpfs|proc|ext3|ext4|cgroup2|vfat");
    // A missing file raises an error here; it is not treated as an empty list.
    EXPECT_EQ(raised_text([] { Procfs::detail::supported_filesystems("/nonexistent"); }),
              "(Sys_error\"/nonexistent/filesystems: No such file or directory\")");
}

TEST(ProcfsMounts, Fields) {
    EXPECT_EQ(Procfs::Mount::Fields::field_names(),
              (std::vector<std::string>{"spec", "file", "vfstype", "mntops", "freq", "passno"}));
}

}  // namespace procfs_mounts_test
