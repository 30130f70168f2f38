/*
 * Reads file status, moves descriptor offsets and changes file lengths, describing the arguments
 * in the Unix_error of a failed call. The outer functions return 64-bit values as they come; those
 * in Native_file make the same calls, then pass the size or offset through native, which raises
 * EOVERFLOW when it is too large. Both sets share one stats type and write it alike, but name
 * different types in reading errors.
 */
#include "base/plinth/lib/os/files/unix_file_status.hpp"

#include <unistd.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"

namespace plinth::Plinth_unix {

namespace {

// Indexed by the numeric value of seek_command, so the order here must follow the order of its
// enumerators.
constexpr int whence_values[] = {SEEK_SET, SEEK_CUR, SEEK_END};

args lseek_args(File_descr::t fd, int64_t pos, seek_command mode) {
    return {fd_r(fd), int_r("pos", pos), {"mode", parenlib::sexp_of(mode)}};
}

// Raises EOVERFLOW for a value beyond the native range.
int64_t native(int64_t v, const char* call) {
    // The limit itself is accepted: 2^62 - 1 is returned and 2^62 raises.
    if (v > Int::max_value) {
        unix_error(EOVERFLOW, call, "");
    }
    return v;
}

stats native_stats(stats s, const char* call) {
    // The size is checked for regular files only; other kinds keep whatever st_size the system
    // reported. The value native returns is not needed, just its check.
    if (s.st_kind == file_kind::S_REG) {
        native(s.st_size, call);
    }
    return s;
}

}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(file_kind)
PARENLIB_DERIVED_SEXP_CONVERTERS_OF(seek_command)

parenlib::Sexp::t sexp_of_stats(const stats& s) {
    return parenlib::derived_sexp_of(s);
}
stats stats_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<stats>(s);
}

stats stat(const std::string& path) {
    // The flag selects whether a symbolic link is followed: true here, false in lstat.
    return detail::improve([&] { return Stubs::stat(path, true); },
                           [&] { return args{filename_r(path)}; });
}
stats lstat(const std::string& path) {
    return detail::improve([&] { return Stubs::stat(path, false); },
                           [&] { return args{filename_r(path)}; });
}
stats fstat(File_descr::t fd) {
    return detail::improve([&] { return Stubs::fstat(fd); }, [&] { return args{fd_r(fd)}; });
}

int64_t lseek(File_descr::t fd, int64_t pos, seek_command mode) {
    return detail::improve(
        [&]() -> int64_t {
            off_t r = ::lseek(File_descr::to_int(fd), pos, whence_values[static_cast<int>(mode)]);
            if (r == -1) {
                raise_errno("lseek");
            }
            return r;
        },
        [&] { return lseek_args(fd, pos, mode); });
}

void truncate(const std::string& path, int64_t len) {
    detail::improve(
        [&] { check_result(::truncate(System_value::path(path, "truncate"), len), "truncate"); },
        [&] {
            return args{filename_r(path), len_r(len)};
        });
}
// The descriptor's offset does not move. After cutting a 100-byte file to 10 with the offset at
// 100, a write without append mode lands at 100 and the gap reads as zeros.
void ftruncate(File_descr::t fd, int64_t len) {
    detail::improve([&] { check_result(::ftruncate(File_descr::to_int(fd), len), "ftruncate"); },
                    [&] {
                        return args{fd_r(fd), len_r(len)};
                    });
}

// A failed query, such as one on a closed descriptor, also answers false; errno is not turned into
// an exception.
bool isatty(File_descr::t fd) {
    return ::isatty(File_descr::to_int(fd)) == 1;
}

namespace Native_file {

parenlib::Sexp::t sexp_of_stats(const stats& s) {
    return Plinth_unix::sexp_of_stats(s);
}
stats stats_of_sexp(const parenlib::Sexp::t& s) {
    // Works on a local copy of the record description, so the outer stats_of_sexp still reports
    // "plinth_unix.stats".
    auto declaration = describe(parenlib::tag<stats>{});
    declaration.location = "Native_file.stats";
    return declaration.of_sexp(s);
}

stats stat(const std::string& path) {
    // The range check runs inside the improved call so that its EOVERFLOW is described with the
    // filename as well.
    return detail::improve([&] { return native_stats(Stubs::stat(path, true), "stat"); },
                           [&] { return args{filename_r(path)}; });
}
stats lstat(const std::string& path) {
    return detail::improve([&] { return native_stats(Stubs::stat(path, false), "lstat"); },
                           [&] { return args{filename_r(path)}; });
}
stats fstat(File_descr::t fd) {
    return detail::improve([&] { return native_stats(Stubs::fstat(fd), "fstat"); },
                           [&] { return args{fd_r(fd)}; });
}
int64_t lseek(File_descr::t fd, int64_t pos, seek_command mode) {
    // The range check follows a completed seek, so when EOVERFLOW is raised the descriptor's
    // offset has already moved.
    return detail::improve([&] { return native(Plinth_unix::lseek(fd, pos, mode), "lseek"); },
                           [&] { return lseek_args(fd, pos, mode); });
}
}  // namespace Native_file

}  // namespace plinth::Plinth_unix
