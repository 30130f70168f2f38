#pragma once

// File operations with the familiar command-line names. All but `cp` run the system's own
// tool through `Shell::run` with "--" before the operands, so that a name beginning with "-"
// is a name; a non-zero exit raises `Shell::Process::Failed`. `cp` copies in-process.

#include <cstdint>
#include <optional>
#include <string>

namespace plinth_extended::Shell {

struct mkdir_options {
    bool p = false;
    std::optional<int64_t> perm = std::nullopt;
};
void mkdir(const std::string& path, mkdir_options o = {});

struct ln_options {
    bool s = false;
    bool f = false;
};
void ln(const std::string& src, const std::string& dst, ln_options o = {});

struct rm_options {
    bool r = false;
    bool f = false;
};
void rm(const std::string& path, rm_options o = {});

void mv(const std::string& src, const std::string& dst);

struct scp_options {
    bool compress = false;
    bool recurse = false;
    std::optional<std::string> user = std::nullopt;
};
// Copies the local `src` to `dst` on `host`; scp is found through the search path.
// Invalid_argument for a host or user that ssh would read as an option, or an empty one.
void scp(const std::string& host, const std::string& src, const std::string& dst,
         scp_options o = {});

struct cp_options {
    bool overwrite = true;
    // The mode of a newly made copy (under the umask); unset: that of `src`, links followed
    // as the copy itself follows them.
    std::optional<int64_t> perm = std::nullopt;
};
// Copies `src` to `dst`, or into `dst` under its last name when `dst` is a directory. Without
// `overwrite` an existing target fails with EEXIST; an existing target keeps its mode. A target
// that is the source's own file, under any name or link, is left whole: Failure "Same file:
// source SRC and target TARGET are one file". Failure "Short write: tried to write N bytes, only
// wrote M bytes".
void cp(const std::string& src, const std::string& dst, cp_options o = {});

}  // namespace plinth_extended::Shell
