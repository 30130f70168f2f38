#pragma once

// Linux calls the base layer's Linux module lacks: moving bytes between descriptors and pipes
// inside the kernel (splice, tee, vmsplice), file-system statistics with the kind decoded
// (statfs), and the real, effective and saved user ids. Each call is an availability value,
// `Ok` here; arguments are checked before the call, and a failing call raises `Unix_error`
// with the call's name and an empty argument text.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/files/unix_iovec.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Extended_linux {

namespace File_descr = plinth::Plinth_unix::File_descr;

namespace Splice {

// SPLICE_F_MOVE, SPLICE_F_NONBLOCK, SPLICE_F_MORE, SPLICE_F_GIFT.
enum class flag { MOVE, NONBLOCK, MORE, GIFT };
constexpr auto describe(parenlib::tag<flag>) {
    return parenlib::enumeration<flag>("extended_linux.Splice.flag", "MOVE", "NONBLOCK", "MORE",
                                       "GIFT");
}
parenlib::Sexp::t sexp_of_flag(flag f);
flag flag_of_sexp(const parenlib::Sexp::t& s);

// The OR of the bits of a set of flags; only `make_flags` makes one.
class flags {
public:
    int32_t to_int() const noexcept { return bits_; }

private:
    friend flags make_flags(const std::vector<flag>& fs);
    explicit flags(int32_t bits) : bits_(bits) {}
    int32_t bits_;
};
flags make_flags(const std::vector<flag>& fs);

// There is no runtime lock to release around a call, so no call takes the flag that says
// whether a descriptor may block: every call simply blocks as the descriptor does.

struct splice_options {
    // Given offsets are passed by reference and come back changed; absent ones come back -1.
    std::optional<int64_t> off_in = std::nullopt;
    std::optional<int64_t> off_out = std::nullopt;
};
// (bytes moved, new off_in, new off_out). Invalid_argument "Splice.splice: off_in < 0",
// ": off_out < 0", ": len < 0", checked in that order.
plinth::Or_error::t<std::tuple<int64_t, int64_t, int64_t> (*)(
    File_descr::t fd_in, File_descr::t fd_out, int64_t len, flags, splice_options)>
splice();

// Bytes duplicated from one pipe to the other. Invalid_argument "Splice.tee: len < 0".
plinth::Or_error::t<int64_t (*)(File_descr::t fd_in, File_descr::t fd_out, int64_t len, flags)>
tee();

struct vmsplice_options {
    // How many leading vectors to pass; all when absent.
    std::optional<int64_t> count = std::nullopt;
};
using bigstring_iovec = plinth::Plinth_unix::IOVec::bigstring_t;
// Bytes moved into the pipe from the first `count` vectors. Invalid_argument
// "Splice.vmsplice: count < 0", "Splice.vmsplice: count > n_iovecs".
plinth::Or_error::t<int64_t (*)(File_descr::t fd, const std::vector<bigstring_iovec>& iovecs, flags,
                                vmsplice_options)>
vmsplice();

}  // namespace Splice

namespace Statfs {

// The file-system kinds named after the Linux constant of their magic number.
enum class known_kind {
    ADFS_SUPER_MAGIC,
    AFFS_SUPER_MAGIC,
    BEFS_SUPER_MAGIC,
    BFS_MAGIC,
    CIFS_MAGIC_NUMBER,
    CODA_SUPER_MAGIC,
    COH_SUPER_MAGIC,
    CRAMFS_MAGIC,
    DEVFS_SUPER_MAGIC,
    EFS_SUPER_MAGIC,
    EXT_SUPER_MAGIC,
    EXT2_OLD_SUPER_MAGIC,
    EXT2_SUPER_MAGIC,
    HFS_SUPER_MAGIC,
    HPFS_SUPER_MAGIC,
    HUGETLBFS_MAGIC,
    ISOFS_SUPER_MAGIC,
    JFFS2_SUPER_MAGIC,
    JFS_SUPER_MAGIC,
    MINIX_SUPER_MAGIC,
    MINIX_SUPER_MAGIC2,
    MINIX2_SUPER_MAGIC,
    MINIX2_SUPER_MAGIC2,
    MSDOS_SUPER_MAGIC,
    NCP_SUPER_MAGIC,
    NFS_SUPER_MAGIC,
    NTFS_SB_MAGIC,
};
// Any other magic number, kept as the system gave it.
struct UNKNOWN_SUPER_MAGIC {
    int32_t magic = 0;
    bool operator==(const UNKNOWN_SUPER_MAGIC&) const = default;
};
using kind = std::variant<known_kind, UNKNOWN_SUPER_MAGIC>;
// The kind of a magic number (the low 32 bits of f_type, signed).
kind kind_of_magic(int32_t magic);

struct t {
    kind f_type = UNKNOWN_SUPER_MAGIC{};
    int64_t f_bsize = 0;
    int64_t f_blocks = 0;
    int64_t f_bfree = 0;
    int64_t f_bavail = 0;
    int64_t f_files = 0;
    int64_t f_ffree = 0;
    int64_t f_namelen = 0;
    bool operator==(const t&) const = default;
};

// (magic, bsize, blocks, bfree, bavail, files, ffree, namelen).
using raw = std::tuple<int32_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;
t of_rawstatfs(const raw& r);

}  // namespace Statfs

// The statistics of the file system holding `path`.
plinth::Or_error::t<Statfs::t (*)(const std::string& path)> statfs();

PLINTH_EXTENDED_RECORD(uids, "extended_linux.uids", (int64_t, ruid, euid, suid))
parenlib::Sexp::t sexp_of_uids(const uids& u);
uids uids_of_sexp(const parenlib::Sexp::t& s);

// An absent id stays as it is (the system's -1).
struct setresuid_options {
    std::optional<int64_t> ruid = std::nullopt;
    std::optional<int64_t> euid = std::nullopt;
    std::optional<int64_t> suid = std::nullopt;
};
plinth::Or_error::t<void (*)(setresuid_options)> setresuid();
plinth::Or_error::t<uids (*)()> getresuid();

}  // namespace plinth_extended::Extended_linux
