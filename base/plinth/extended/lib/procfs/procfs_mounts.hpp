#pragma once

// The filesystems mounted now (/proc/mounts), the static table (/etc/fstab) and the
// filesystem types the kernel supports (/proc/filesystems).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

namespace plinth_extended::Procfs::Mount {

// One mount line. Texts are kept as written: escapes such as "\040" are not decoded.
struct t {
    std::string spec;
    std::string file;
    std::string vfstype;
    std::vector<std::string> mntops;  // cut at every comma, empty options kept
    int64_t freq = 0;
    int64_t passno = 0;
    bool operator==(const t&) const = default;
};

PLINTH_EXTENDED_DESCRIBE(t, "procfs.Mount.t", spec, file, vfstype, mntops, freq, passno)
using Fields = Procfs::Fields<t>;

namespace detail {
// One line cut at runs of blanks (a tab stays inside its field) into exactly six fields, else
// Failure "Mount.of_string: unsupported format: <line>"; `passno`, then `freq`, read by the
// native int's reader.
t of_string(std::string_view line);
}  // namespace detail

}  // namespace plinth_extended::Procfs::Mount

namespace plinth_extended::Procfs {

// Every line of /proc/mounts, read afresh, in file order; the first line that fails stops the
// read. Sys_error when the file cannot be read.
std::vector<Mount::t> mounts();
// Every entry of /etc/fstab, read afresh: each line's text before its first '#', tabs made
// blanks, stripped; empty lines dropped. An entry without its dump frequency and check pass
// (four or five fields) reads the missing ones as 0. Failures quote the processed line.
std::vector<Mount::t> mounts_of_fstab();
// The type names of /proc/filesystems (each line's last tab-separated piece, without the
// "nodev" marker), in file order.
std::vector<std::string> supported_filesystems();

namespace detail {
// The three under another root than "/proc", or another table than "/etc/fstab".
std::vector<Mount::t> mounts(const std::string& root);
std::vector<Mount::t> mounts_of_fstab(const std::string& fstab);
std::vector<std::string> supported_filesystems(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs
