#pragma once

// A file's status, a descriptor's position and a file's length.

#include <cstdint>
#include <string>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

enum class file_kind { S_REG, S_DIR, S_CHR, S_BLK, S_LNK, S_FIFO, S_SOCK };
constexpr auto describe(parenlib::tag<file_kind>) {
    return parenlib::enumeration<file_kind>("plinth_unix.file_kind", "S_REG", "S_DIR", "S_CHR",
                                            "S_BLK", "S_LNK", "S_FIFO", "S_SOCK");
}
PARENLIB_SEXP_CONVERTERS_OF(file_kind);

// The converter of permissions inside records.
struct file_perm_conv {
    static parenlib::Sexp::t sexp_of(file_perm p) { return sexp_of_file_perm(p); }
    static file_perm of_sexp(const parenlib::Sexp::t& s) { return file_perm_of_sexp(s); }
};

// The status of a file. Times are whole seconds.
struct stats {
    int64_t st_dev = 0;
    int64_t st_ino = 0;
    file_kind st_kind = file_kind::S_REG;
    file_perm st_perm = 0;
    int64_t st_nlink = 0;
    int64_t st_uid = 0;
    int64_t st_gid = 0;
    int64_t st_rdev = 0;
    int64_t st_size = 0;
    double st_atime_ = 0;
    double st_mtime_ = 0;
    double st_ctime_ = 0;
    bool operator==(const stats&) const = default;
};
constexpr auto describe(parenlib::tag<stats>) {
    using parenlib::field;
    return parenlib::record<stats>(
        "plinth_unix.stats", field("st_dev", &stats::st_dev), field("st_ino", &stats::st_ino),
        field("st_kind", &stats::st_kind), field("st_perm", &stats::st_perm).conv<file_perm_conv>(),
        field("st_nlink", &stats::st_nlink), field("st_uid", &stats::st_uid),
        field("st_gid", &stats::st_gid), field("st_rdev", &stats::st_rdev),
        field("st_size", &stats::st_size).conv<parenlib::Conv::int64>(),
        field("st_atime", &stats::st_atime_), field("st_mtime", &stats::st_mtime_),
        field("st_ctime", &stats::st_ctime_));
}
parenlib::Sexp::t sexp_of_stats(const stats& s);
stats stats_of_sexp(const parenlib::Sexp::t& s);

enum class seek_command { SEEK_SET_, SEEK_CUR_, SEEK_END_ };
constexpr auto describe(parenlib::tag<seek_command>) {
    return parenlib::enumeration<seek_command>("plinth_unix.seek_command", "SEEK_SET", "SEEK_CUR",
                                               "SEEK_END");
}
PARENLIB_SEXP_CONVERTERS_OF(seek_command);

// The status of the file at `path` (following symbolic links), of the link itself, or of the
// open file.
stats stat(const std::string& path);
stats lstat(const std::string& path);
stats fstat(File_descr::t fd);
// The new offset from the start of the file.
int64_t lseek(File_descr::t fd, int64_t pos, seek_command mode);
void truncate(const std::string& path, int64_t len);
void ftruncate(File_descr::t fd, int64_t len);
bool isatty(File_descr::t fd);

// The same calls over native integers: a size or offset beyond 2^62 - 1 raises EOVERFLOW.
namespace Native_file {
// Native integers are 64-bit here, so the record is the same one.
using stats = Plinth_unix::stats;
// The record form of `stats`; reading errors name "Native_file.stats".
parenlib::Sexp::t sexp_of_stats(const stats& s);
stats stats_of_sexp(const parenlib::Sexp::t& s);
stats stat(const std::string& path);
stats lstat(const std::string& path);
stats fstat(File_descr::t fd);
int64_t lseek(File_descr::t fd, int64_t pos, seek_command mode);
using Plinth_unix::ftruncate;
using Plinth_unix::truncate;
}  // namespace Native_file

}  // namespace plinth::Plinth_unix
