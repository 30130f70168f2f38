/*
 * Wraps Linux calls that move data through pipes, describe a file system, and read or set the
 * process's user ids. The inner functions with a trailing underscore check or convert arguments,
 * make the call, and raise the system error when it returns -1. The public functions of the same
 * names make no system call: they hand out the inner function's address inside an `Or_error`,
 * which the caller unwraps and then calls.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_linux.hpp"

#include <array>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth_extended::Extended_linux {

namespace {

using plinth::Plinth_unix::raise_errno;

int raw_fd(File_descr::t fd) {
    return static_cast<int>(File_descr::to_int(fd));
}

template <typename F>
plinth::Or_error::t<F> available(F f) {
    // Wraps the address as a success; `f` is not called here.
    return plinth::Or_error::return_(f);
}

// The byte count of a call, or its system error under `call`.
int64_t checked(ssize_t r, const char* call) {
    // Comes straight after the system call, while errno still belongs to it.
    if (r == -1) {
        raise_errno(call);
    }
    return r;
}

std::tuple<int64_t, int64_t, int64_t> splice_(File_descr::t fd_in, File_descr::t fd_out,
                                              int64_t len, Splice::flags fl,
                                              Splice::splice_options o) {
    // Refusing negative offsets also keeps -1 free to mean "no offset given" in the result.
    if (o.off_in && *o.off_in < 0) {
        throw parenlib::Invalid_argument("Splice.splice: off_in < 0");
    }
    if (o.off_out && *o.off_out < 0) {
        throw parenlib::Invalid_argument("Splice.splice: off_out < 0");
    }
    // Cast to size_t, a negative length would become an enormous count.
    if (len < 0) {
        throw parenlib::Invalid_argument("Splice.splice: len < 0");
    }
    // Local copies, because the call advances the offsets through the pointers it gets. An absent
    // offset must go as a null pointer, which means the descriptor's own position; a pointer to 0
    // would mean the start of the file.
    loff_t in = o.off_in.value_or(0);
    loff_t out = o.off_out.value_or(0);
    const int64_t moved = checked(::splice(raw_fd(fd_in), o.off_in ? &in : nullptr, raw_fd(fd_out),
                                           o.off_out ? &out : nullptr, static_cast<size_t>(len),
                                           static_cast<unsigned int>(fl.to_int())),
                                  "splice");
    // Returns the advanced offsets: with `off_in` 100, no `off_out` and 50 bytes moved, the result
    // is {50, 150, -1}.
    return {moved, o.off_in ? in : -1, o.off_out ? out : -1};
}

int64_t tee_(File_descr::t fd_in, File_descr::t fd_out, int64_t len, Splice::flags fl) {
    if (len < 0) {
        throw parenlib::Invalid_argument("Splice.tee: len < 0");
    }
    // `tee` duplicates the data without consuming it, so the same bytes can still be read from
    // `fd_in`.
    return checked(::tee(raw_fd(fd_in), raw_fd(fd_out), static_cast<size_t>(len),
                         static_cast<unsigned int>(fl.to_int())),
                   "tee");
}

int64_t vmsplice_(File_descr::t fd, const std::vector<Splice::bigstring_iovec>& iovecs,
                  Splice::flags fl, Splice::vmsplice_options o) {
    namespace IOVec = plinth::Plinth_unix::IOVec;
    // Bounds both the check of the slices and the table built from them; slices beyond it are
    // neither checked nor sent.
    const int64_t count =
        IOVec::checked_count("Splice.vmsplice", static_cast<int64_t>(iovecs.size()), o.count);
    // A vector built in code is checked as one made by `of_bigstring`: a slice past its
    // buffer would hand the neighbouring memory to the pipe.
    for (int64_t i = 0; i < count; ++i) {
        const Splice::bigstring_iovec& v = iovecs[static_cast<size_t>(i)];
        // Called for its checks alone; the result is dropped.
        IOVec::of_bigstring(v.buf, {.pos = v.pos, .len = v.len});
    }
    // The table points into the buffers instead of copying them, and the pipe may go on referring
    // to their pages after the call returns. A buffer changed before the reader has drained the
    // pipe can change what is read.
    std::vector<::iovec> table = IOVec::system_table(
        iovecs, count, [](const parenlib::Bigstring::t& b) { return b.data(); });
    return checked(
        ::vmsplice(raw_fd(fd), table.data(), table.size(), static_cast<unsigned int>(fl.to_int())),
        "vmsplice");
}

// The magic numbers of the known kinds, in the order of `known_kind`.
constexpr std::array<uint32_t, 27> known_magics = {
    0xADF5,     0xADFF,     0x42465331, 0x1BADFACE, 0xFF534D42, 0x73757245, 0x012FF7B7,
    0x28CD3D45, 0x1373,     0x00414A53, 0x137D,     0xEF51,     0xEF53,     0x4244,
    0xF995E849, 0x958458F6, 0x9660,     0x72B6,     0x3153464A, 0x137F,     0x138F,
    0x2468,     0x2478,     0x4D44,     0x564C,     0x6969,     0x5346544E,
};

Statfs::t statfs_(const std::string& path) {
    struct ::statfs b;
    std::memset(&b, 0, sizeof b);
    if (::statfs(plinth::Plinth_unix::System_value::path(path, "statfs"), &b) == -1) {
        raise_errno("statfs");
    }
    auto i = [](auto x) { return static_cast<int64_t>(x); };
    // The type is cut to 32 bits and keeps its bit pattern when made signed: 0xFF534D42 becomes
    // -11317950. `kind_of_magic` casts back to unsigned before comparing.
    return Statfs::of_rawstatfs({static_cast<int32_t>(static_cast<uint32_t>(b.f_type)),
                                 i(b.f_bsize), i(b.f_blocks), i(b.f_bfree), i(b.f_bavail),
                                 i(b.f_files), i(b.f_ffree), i(b.f_namelen)});
}

void setresuid_(setresuid_options o) {
    // An absent id becomes -1, which the system call takes as "leave this one unchanged", so a
    // caller can set one id without knowing the others.
    auto id = [](const std::optional<int64_t>& x) {
        return plinth::Plinth_unix::System_value::id_or_unchanged_exn<uid_t>(x.value_or(-1),
                                                                             "setresuid");
    };
    if (::setresuid(id(o.ruid), id(o.euid), id(o.suid)) == -1) {
        raise_errno("setresuid");
    }
}

uids getresuid_() {
    uid_t r = 0;
    uid_t e = 0;
    uid_t s = 0;
    if (::getresuid(&r, &e, &s) == -1) {
        raise_errno("getresuid");
    }
    // Real, effective and saved id, in that order. Widening from an unsigned type keeps large ids
    // positive.
    return {static_cast<int64_t>(r), static_cast<int64_t>(e), static_cast<int64_t>(s)};
}

}  // namespace

parenlib::Sexp::t Splice::sexp_of_flag(flag f) {
    return parenlib::derived_sexp_of(f);
}

Splice::flag Splice::flag_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<flag>(s);
}

Splice::flags Splice::make_flags(const std::vector<flag>& fs) {
    int32_t bits = 0;
    for (flag f : fs) {
        // The enumerator is a bit position, not a mask: one with value 2 sets the bit worth 4.
        // Repeated flags change nothing, and an empty list gives 0.
        bits |= int32_t{1} << static_cast<int>(f);
    }
    return flags(bits);
}

plinth::Or_error::t<std::tuple<int64_t, int64_t, int64_t> (*)(
    File_descr::t, File_descr::t, int64_t, Splice::flags, Splice::splice_options)>
Splice::splice() {
    return available(&splice_);
}

plinth::Or_error::t<int64_t (*)(File_descr::t, File_descr::t, int64_t, Splice::flags)>
Splice::tee() {
    return available(&tee_);
}

plinth::Or_error::t<int64_t (*)(File_descr::t, const std::vector<Splice::bigstring_iovec>&,
                                Splice::flags, Splice::vmsplice_options)>
Splice::vmsplice() {
    return available(&vmsplice_);
}

Statfs::kind Statfs::kind_of_magic(int32_t magic) {
    // The index found is itself the enumerator, so table and enum must keep the same order: 0xEF53
    // stands at index 12 and gives the `known_kind` of value 12. A number not in the table is kept
    // inside UNKNOWN_SUPER_MAGIC.
    for (size_t k = 0; k < known_magics.size(); ++k) {
        if (known_magics[k] == static_cast<uint32_t>(magic)) {
            return static_cast<known_kind>(k);
        }
    }
    return UNKNOWN_SUPER_MAGIC{magic};
}

Statfs::t Statfs::of_rawstatfs(const raw& r) {
    // The names bind by position, so they must follow the field order of `raw`; two counts swapped
    // here would still compile.
    const auto& [magic, bsize, blocks, bfree, bavail, files, ffree, namelen] = r;
    return {kind_of_magic(magic), bsize, blocks, bfree, bavail, files, ffree, namelen};
}

plinth::Or_error::t<Statfs::t (*)(const std::string&)> statfs() {
    return available(&statfs_);
}

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(uids)

plinth::Or_error::t<void (*)(setresuid_options)> setresuid() {
    return available(&setresuid_);
}

plinth::Or_error::t<uids (*)()> getresuid() {
    return available(&getresuid_);
}

}  // namespace plinth_extended::Extended_linux
