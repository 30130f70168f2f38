/*
 * Makes the system calls for file status, temporary names, waiting, locks, socket options, clocks,
 * timers and sleeping. The usual path is to convert wide arguments to the system's types, refuse
 * what does not fit, make the call, raise its error and convert the result back. Enumerators are
 * turned into system constants by tables indexed with their value, so table and enum must keep one
 * order. The part in `Stubs` holds plain calls and helpers; the part in `Plinth_unix` implements
 * public functions and uses those helpers to split seconds and check slices.
 */
#include "base/plinth/lib/os/files/unix_stubs.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_unix::Stubs {

namespace {

file_kind kind_of_mode(mode_t mode) {
    // The type bits form a number, not separate flags: S_IFSOCK contains the bit of S_IFREG. They
    // must be masked out and compared as a whole.
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return file_kind::S_DIR;
    case S_IFCHR:
        return file_kind::S_CHR;
    case S_IFBLK:
        return file_kind::S_BLK;
    case S_IFLNK:
        return file_kind::S_LNK;
    case S_IFIFO:
        return file_kind::S_FIFO;
    case S_IFSOCK:
        return file_kind::S_SOCK;
    default:
        return file_kind::S_REG;
    }
}

}  // namespace

// Seconds and microseconds are returned apart, so neither is rounded as it could be in one double.
std::pair<int64_t, int64_t> gettimeofday_parts() {
    timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0) {
        raise_errno("gettimeofday");
    }
    return {tv.tv_sec, tv.tv_usec};
}

tm of_platform_tm(const ::tm& c) {
    return tm{c.tm_sec,  c.tm_min,  c.tm_hour, c.tm_mday,      c.tm_mon,
              c.tm_year, c.tm_wday, c.tm_yday, c.tm_isdst != 0};
}

// Gives nothing when a field does not fit `int`, so the caller can refuse it. Cut to 32 bits, a
// year of 2^32 would turn into 0.
std::optional<::tm> to_platform_tm(const tm& t) {
    ::tm c{};
    const std::pair<int64_t, int*> fields[] = {
        {t.tm_sec, &c.tm_sec},   {t.tm_min, &c.tm_min},   {t.tm_hour, &c.tm_hour},
        {t.tm_mday, &c.tm_mday}, {t.tm_mon, &c.tm_mon},   {t.tm_year, &c.tm_year},
        {t.tm_wday, &c.tm_wday}, {t.tm_yday, &c.tm_yday},
    };
    for (const auto& [value, field] : fields) {
        const std::optional<int> v = System_value::of_int<int>(value);
        if (!v) {
            return std::nullopt;
        }
        *field = *v;
    }
    c.tm_isdst = t.tm_isdst ? 1 : 0;
    return c;
}

// `st_mode` is split into kind and permissions: 0104755 gives S_REG and 04755, as the mask 07777
// keeps the set-id and sticky bits. User and group ids pass through `uint32_t`, so large ones such
// as 4294967294 stay positive.
stats stats_of_platform(const struct ::stat& st) {
    // Device and inode numbers are patterns of 64 bits (an overlay puts its layer in the top
    // ones); each is handed out as the native int of its low 63 bits, which the readers take.
    return stats{
        .st_dev = Int::of_bits(st.st_dev),
        .st_ino = Int::of_bits(st.st_ino),
        .st_kind = kind_of_mode(st.st_mode),
        .st_perm = static_cast<file_perm>(st.st_mode & 07777),
        .st_nlink = static_cast<int64_t>(st.st_nlink),
        .st_uid = static_cast<int64_t>(static_cast<uint32_t>(st.st_uid)),
        .st_gid = static_cast<int64_t>(static_cast<uint32_t>(st.st_gid)),
        .st_rdev = Int::of_bits(st.st_rdev),
        .st_size = static_cast<int64_t>(st.st_size),
        .st_atime_ = static_cast<double>(st.st_atim.tv_sec),
        .st_mtime_ = static_cast<double>(st.st_mtim.tv_sec),
        .st_ctime_ = static_cast<double>(st.st_ctim.tv_sec),
    };
}

stats stat(const std::string& path, bool follow_links) {
    struct ::stat st {};
    // The name goes into errors of the path conversion and of the call alike, so either one tells
    // whether links were followed.
    const char* call = follow_links ? "stat" : "lstat";
    const char* name = System_value::path(path, call);
    int r = follow_links ? ::stat(name, &st) : ::lstat(name, &st);
    if (r == -1) {
        raise_errno(call);
    }
    return stats_of_platform(st);
}

stats fstat(File_descr::t fd) {
    struct ::stat st {};
    if (::fstat(File_descr::to_int(fd), &st) == -1) {
        raise_errno("fstat");
    }
    return stats_of_platform(st);
}

std::optional<std::pair<std::string, int64_t>> readdir(DIR* d, const char* call) {
    // `readdir` answers null both at the end and on failure, and only errno tells them apart. Not
    // cleared first, an older error would make the end look like a failure.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
        if (errno != 0) {
            raise_errno(call);
        }
        return std::nullopt;
    }
    // The entry belongs to the stream and may be overwritten by the next `readdir`, so the name is
    // copied into a string.
    return std::pair{std::string(e->d_name), static_cast<int64_t>(e->d_ino)};
}

namespace {

// The template of a temporary name: the prefix and six "X".
std::string temp_template(const std::string& prefix, const char* call) {
    // The longest accepted prefix gives a template of 4089 + 6 = 4095 bytes, or 4096 with the
    // closing NUL.
    if (prefix.size() > 4089) {
        throw parenlib::Invalid_argument(call);
    }
    return System_value::path(prefix, call) + std::string("XXXXXX");
}

}  // namespace

// `mkostemp` writes the chosen letters over the six "X" in place, so `name` afterwards holds the
// real name. It creates and opens the file in one step, and O_CLOEXEC applies from that moment, so
// a program started by another thread does not inherit the descriptor.
std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkstemp");
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd == -1) {
        // The error carries the prefix as the caller gave it, without the "X"s.
        raise_errno("mkstemp", prefix);
    }
    return {name, File_descr::of_int(fd)};
}

// The name is filled in within the buffer here too. The system makes the folder with mode 0700,
// open to its owner alone.
std::string mkdtemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkdtemp");
    if (::mkdtemp(name.data()) == nullptr) {
        raise_errno("mkdtemp", prefix);
    }
    return name;
}

namespace {

// The arguments of one wait. `count` is one more than the highest descriptor in the three sets, as
// the system expects. The system overwrites the sets with the ready descriptors, so they serve a
// single call.
struct fd_sets {
    fd_set read;
    fd_set write;
    fd_set except;
    int count = 0;
};

// Clears the set and adds each descriptor. `count` is carried through the three lists and only
// grows: 3 and 7 in one list and 5 in another give 8.
void fill(fd_set& set, const std::vector<File_descr::t>& fds, int& count, const char* call) {
    FD_ZERO(&set);
    for (File_descr::t fd : fds) {
        int n = File_descr::to_int(fd);
        // A number outside the fixed-size set would write past it.
        if (n < 0 || n >= FD_SETSIZE) {
            unix_error(EINVAL, call, "");
        }
        FD_SET(n, &set);
        count = std::max(count, n + 1);
    }
}

fd_sets make_sets(const std::vector<File_descr::t>& read, const std::vector<File_descr::t>& write,
                  const std::vector<File_descr::t>& except, const char* call) {
    // The sets start without a value; `fill` clears each of them, even for an empty list. With
    // three empty lists `count` stays 0 and the call only waits for time to pass.
    fd_sets s;
    fill(s.read, read, s.count, call);
    fill(s.write, write, s.count, call);
    fill(s.except, except, s.count, call);
    return s;
}

// Walks the caller's list and not the set, so a descriptor listed twice is returned twice. From 3,
// 5, 7 with 3 and 7 ready it gives 7, 3. `fill` has already refused numbers that `FD_ISSET` could
// not look up.
std::vector<File_descr::t> ready(const fd_set& set, const std::vector<File_descr::t>& fds) {
    std::vector<File_descr::t> out;
    for (auto it = fds.rbegin(); it != fds.rend(); ++it) {
        if (FD_ISSET(File_descr::to_int(*it), &set)) {
            out.push_back(*it);
        }
    }
    return out;
}

Select_result::t results(const fd_sets& s, const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except) {
    return {ready(s.read, read), ready(s.write, write), ready(s.except, except)};
}

// The limit of a wait, nothing for none: a negative time-out, and one too long for the
// system's seconds (the system itself stops counting well before that).
template <typename T>
std::optional<T> wait_limit(double timeout, long per_second, const char* call) {
    // NaN has to be caught first, because `timeout < 0` is false for it and it would go on to the
    // splitting.
    if (std::isnan(timeout)) {
        unix_error(EINVAL, call, "");
    }
    // The callers turn an empty result into a null pointer, which the system takes as no limit. A
    // time-out of 0 remains a value and only polls.
    return timeout < 0 ? std::nullopt : split_seconds<T>(timeout, per_second);
}

}  // namespace

Select_result::t select(const std::vector<File_descr::t>& read,
                        const std::vector<File_descr::t>& write,
                        const std::vector<File_descr::t>& except, double timeout) {
    fd_sets s = make_sets(read, write, except, "select");
    // Not const, unlike the time in `pselect`: Linux writes the time that was left into it.
    std::optional<timeval> tv = wait_limit<timeval>(timeout, 1'000'000, "select");
    if (::select(s.count, &s.read, &s.write, &s.except, tv ? &*tv : nullptr) == -1) {
        raise_errno("select");
    }
    return results(s, read, write, except);
}

Select_result::t pselect(const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except, double timeout,
                         const std::vector<Signal::t>& signals) {
    // During the wait this mask replaces the thread's own, it is not added to it: a signal blocked
    // before but absent from `signals` can be delivered. The system swaps the masks in one step
    // with the wait, and puts the old one back afterwards.
    sigset_t mask;
    sigemptyset(&mask);
    for (Signal::t sig : signals) {
        sigaddset(&mask, Signal::to_system_int(sig));
    }
    fd_sets s = make_sets(read, write, except, "pselect");
    const std::optional<timespec> ts = wait_limit<timespec>(timeout, 1'000'000'000, "pselect");
    if (::pselect(s.count, &s.read, &s.write, &s.except, ts ? &*ts : nullptr, &mask) == -1) {
        raise_errno("pselect");
    }
    return results(s, read, write, except);
}

Resource_usage::t getrusage(bool children) {
    rusage ru{};
    if (::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &ru) == -1) {
        raise_errno("getrusage");
    }
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
    };
    // Matched by position with the fields of `Resource_usage::t`. The two times become fractions
    // of seconds: 2 s and 500000 us give 2.5.
    return Resource_usage::t{
        seconds(ru.ru_utime), seconds(ru.ru_stime), ru.ru_maxrss,  ru.ru_ixrss,
        ru.ru_idrss,          ru.ru_isrss,          ru.ru_minflt,  ru.ru_majflt,
        ru.ru_nswap,          ru.ru_inblock,        ru.ru_oublock, ru.ru_msgsnd,
        ru.ru_msgrcv,         ru.ru_nsignals,       ru.ru_nvcsw,   ru.ru_nivcsw};
}

int64_t sysconf(sysconf_name name) {
    // Indexed by `sysconf_name`, so a new enumerator needs its constant at the same place here.
    constexpr int names[] = {
        _SC_ARG_MAX,    _SC_CHILD_MAX,  _SC_HOST_NAME_MAX, _SC_LOGIN_NAME_MAX, _SC_OPEN_MAX,
        _SC_PAGESIZE,   _SC_RE_DUP_MAX, _SC_STREAM_MAX,    _SC_SYMLOOP_MAX,    _SC_TTY_NAME_MAX,
        _SC_TZNAME_MAX, _SC_VERSION,    _SC_PHYS_PAGES,    _SC_AVPHYS_PAGES,   _SC_IOV_MAX};
    // A variable without a limit answers -1 and leaves errno alone.
    errno = 0;
    long r = ::sysconf(names[static_cast<int>(name)]);
    if (r == -1) {
        raise_errno("sysconf");
    }
    return r;
}

// Resolves an optional range against a string of `size` bytes. A missing `pos` is 0 and a missing
// `len` reaches to the end: size 10 with pos 4 gives (4, 6). What is returned satisfies 0 <= pos,
// 0 <= len and pos + len <= size, so callers can add `pos` to the data pointer.
std::pair<int64_t, int64_t> string_slice(const char* loc, size_t size, std::optional<int64_t> pos,
                                         std::optional<int64_t> len) {
    if (pos && *pos < 0) {
        throw parenlib::Invalid_argument(std::string("Unix_ext.") + loc + ": pos < 0");
    }
    int64_t p = pos.value_or(0);
    // A `pos` past the end without a `len` makes this negative, size 10 and pos 12 giving -2, and
    // is reported as a negative length.
    int64_t l = len.value_or(static_cast<int64_t>(size) - p);
    if (l < 0) {
        throw parenlib::Invalid_argument(std::string(loc) + ": len < 0");
    }
    // Compared by subtraction, since `p + l` could overflow for a huge `len`; `size - p` cannot,
    // as `p` is not negative.
    if (static_cast<int64_t>(size) - p < l) {
        throw parenlib::Invalid_argument(std::string("Unix_ext.") + loc +
                                         ": length(str) < pos + len");
    }
    return {p, l};
}

}  // namespace plinth::Plinth_unix::Stubs

namespace plinth::Plinth_unix {

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(lock_command)

void mknod(const std::string& path, mknod_options o) {
    // Indexed by `file_kind`. The zeros hold the places of the two kinds refused below, so they
    // are not reached.
    constexpr mode_t kind_bits[] = {S_IFREG, 0, S_IFCHR, S_IFBLK, 0, S_IFIFO, S_IFSOCK};
    if (o.kind == file_kind::S_DIR || o.kind == file_kind::S_LNK) {
        throw parenlib::Invalid_argument("mknod");
    }
    // Only device nodes have numbers. For other kinds `major` and `minor` are neither checked nor
    // used, and `dev` stays 0.
    bool device = o.kind == file_kind::S_CHR || o.kind == file_kind::S_BLK;
    dev_t dev = 0;
    if (device) {
        const std::optional<unsigned> major = System_value::of_int<unsigned>(o.major);
        const std::optional<unsigned> minor = System_value::of_int<unsigned>(o.minor);
        if (!major || !minor) {
            unix_error(EINVAL, "mknod", path);
        }
        dev = makedev(*major, *minor);
    }
    if (::mknod(System_value::path(path, "mknod"),
                kind_bits[static_cast<int>(o.kind)] | static_cast<mode_t>(o.perm), dev) == -1) {
        raise_errno("mknod", path);
    }
}

void lockf(File_descr::t fd, lock_command mode, int64_t len) {
    // The native int has 63 bits, so past this check negating `len` cannot overflow.
    if (len > Int::max_value || len < Int::min_value) {
        throw parenlib::Failure("~len passed to Unix.lockf too large to fit in native int");
    }
    detail::improve(
        [&] {
            struct row {
                short type;
                int command;
            };
            // Indexed by `lock_command`. F_SETLKW waits for a conflicting lock to go, F_SETLK
            // fails at once, and F_GETLK only asks.
            constexpr row rows[] = {{F_UNLCK, F_SETLK}, {F_WRLCK, F_SETLKW}, {F_WRLCK, F_SETLK},
                                    {F_WRLCK, F_GETLK}, {F_RDLCK, F_SETLKW}, {F_RDLCK, F_SETLK}};
            const row& r = rows[static_cast<int>(mode)];
            struct ::flock region {};
            region.l_type = r.type;
            region.l_whence = SEEK_CUR;
            // A negative length means the bytes before the file position. At position 100, a `len`
            // of 10 covers 100 to 109 and -10 covers 90 to 99. A `len` of 0 reaches to the end of
            // the file, however far it grows.
            region.l_start = len >= 0 ? 0 : len;
            region.l_len = len >= 0 ? len : -len;
            if (::fcntl(File_descr::to_int(fd), r.command, &region) == -1) {
                raise_errno("lockf");
            }
            // F_GETLK succeeds whether or not a lock is in the way. It sets the type to F_UNLCK if
            // the region is free and otherwise describes the conflicting lock, so that case is
            // raised here as EACCES.
            if (mode == lock_command::F_TEST_ && region.l_type != F_UNLCK) {
                unix_error(EACCES, "lockf", "");
            }
        },
        [&] {
            return args{fd_r(fd), {"mode", parenlib::sexp_of(mode)}, len_r(len)};
        });
}

// Tries an exclusive lock without waiting; false means that a conflicting lock is held. Such a
// lock belongs to the open file description and not to the process, so two separate opens conflict
// even within one process, and closing an unrelated descriptor of the file does not drop it.
bool ofd_lock(File_descr::t fd) {
    return detail::improve(
        [&] {
            // The braces zero the rest: start and length 0 cover the whole file, and F_OFD_SETLK
            // requires `l_pid` to be 0.
            struct ::flock region {};
            region.l_type = F_WRLCK;
            region.l_whence = SEEK_SET;
            if (::fcntl(File_descr::to_int(fd), F_OFD_SETLK, &region) == -1) {
                if (errno == EAGAIN || errno == EACCES) {
                    return false;
                }
                raise_errno("fcntl");
            }
            return true;
        },
        [&] { return args{fd_r(fd)}; });
}

// LOCK_NB goes with each operation, so a conflict returns false at once and the call does not wait
// for the holder.
bool flock(File_descr::t fd, Flock_op::t op) {
    constexpr int ops[] = {LOCK_SH, LOCK_EX, LOCK_UN};
    if (::flock(File_descr::to_int(fd), ops[static_cast<int>(op)] | LOCK_NB) == -1) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        raise_errno("plinth_unix_flock");
    }
    return true;
}

void fsync(File_descr::t fd) {
    if (::fsync(File_descr::to_int(fd)) == -1) {
        raise_errno("fsync");
    }
}
// Unlike `fsync`, this may leave out metadata that reading the data back does not need, such as
// the modification time.
void fdatasync(File_descr::t fd) {
    if (::fdatasync(File_descr::to_int(fd)) == -1) {
        raise_errno("fdatasync");
    }
}
void sync() {
    ::sync();
}

namespace {

// One option as the socket calls address it: the protocol level and the number within that level.
struct option_name {
    int level;
    int name;
};
// The value of the matching option enum picks the entry in this table and the three after it. An
// entry out of place would silently read or set another option.
constexpr option_name bool_options[] = {
    {SOL_SOCKET, SO_DEBUG},      {SOL_SOCKET, SO_BROADCAST}, {SOL_SOCKET, SO_REUSEADDR},
    {SOL_SOCKET, SO_KEEPALIVE},  {SOL_SOCKET, SO_DONTROUTE}, {SOL_SOCKET, SO_OOBINLINE},
    {SOL_SOCKET, SO_ACCEPTCONN}, {IPPROTO_TCP, TCP_NODELAY}, {IPPROTO_IPV6, IPV6_V6ONLY}};
constexpr option_name int_options[] = {{SOL_SOCKET, SO_SNDBUF},   {SOL_SOCKET, SO_RCVBUF},
                                       {SOL_SOCKET, SO_ERROR},    {SOL_SOCKET, SO_TYPE},
                                       {SOL_SOCKET, SO_RCVLOWAT}, {SOL_SOCKET, SO_SNDLOWAT}};
constexpr option_name optint_options[] = {{SOL_SOCKET, SO_LINGER}};
constexpr option_name float_options[] = {{SOL_SOCKET, SO_RCVTIMEO}, {SOL_SOCKET, SO_SNDTIMEO}};

// Reads the option's value area of type T under the getter's call name and record.
template <typename T, typename O>
T get_option(File_descr::t fd, O opt, const option_name* names, const char* call) {
    return detail::improve(
        [&] {
            // `T` must be the type the system uses for the option, here `int`, `linger` or
            // `timeval`, because `len` tells the system how many bytes it may write.
            T value{};
            socklen_t len = sizeof value;
            const option_name& n = names[static_cast<int>(opt)];
            if (::getsockopt(File_descr::to_int(fd), n.level, n.name, &value, &len) == -1) {
                raise_errno(call);
            }
            return value;
        },
        [&] {
            return args{fd_r(fd), {"opt", parenlib::sexp_of(opt)}};
        });
}

// Sets the option to the value area that `make_value` gives; its failure too carries the record.
template <typename O, typename Make>
void set_option(File_descr::t fd, O opt, const option_name* names, const char* call,
                Make make_value, parenlib::Sexp::t printed) {
    detail::improve(
        [&] {
            const auto value = make_value();
            const option_name& n = names[static_cast<int>(opt)];
            if (::setsockopt(File_descr::to_int(fd), n.level, n.name, &value, sizeof value) == -1) {
                raise_errno(call);
            }
        },
        [&] {
            return args{fd_r(fd), {"opt", parenlib::sexp_of(opt)}, {"val", printed}};
        });
}

// Joins or leaves an IPv4 group, as `option` says. Without `ifname` the system chooses the
// interface. With it, the interface's own IPv4 address is looked up first, because `ip_mreq` names
// an interface by address.
void membership(File_descr::t fd, const sockaddr& group, const std::optional<std::string>& ifname,
                int option, const char* call) {
    const auto* inet = std::get_if<ADDR_INET>(&group);
    // `ip_mreq` has room for IPv4 only, so other kinds of address are refused before a system call
    // is made.
    if (inet == nullptr || inet->addr.is_inet6()) {
        unix_error(EPROTONOSUPPORT, call, "");
    }
    ip_mreq request{};
    std::memcpy(&request.imr_multiaddr, inet->addr.bytes().data(), 4);
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (ifname) {
        // The field must also hold the closing NUL, so with IFNAMSIZ at 16, as on Linux, the
        // longest name has 15 bytes. The copy below takes size + 1 bytes and relies on this.
        if (ifname->size() >= IFNAMSIZ) {
            throw parenlib::Failure(std::string(call) + ": ifname string too long");
        }
        ifreq ifr{};
        std::memcpy(ifr.ifr_name, System_value::c_string(*ifname, call, ENODEV),
                    ifname->size() + 1);
        if (::ioctl(File_descr::to_int(fd), SIOCGIFADDR, &ifr) == -1) {
            raise_errno(call);
        }
        // The answer comes as a general socket address; for this request it holds an IPv4 one,
        // hence the cast.
        request.imr_interface = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr;
    }
    if (::setsockopt(File_descr::to_int(fd), IPPROTO_IP, option, &request, sizeof request) == -1) {
        raise_errno(call);
    }
}

}  // namespace

bool getsockopt(File_descr::t fd, socket_bool_option opt) {
    return get_option<int>(fd, opt, bool_options, "getsockopt") != 0;
}
void setsockopt(File_descr::t fd, socket_bool_option opt, bool value) {
    // The closure gives an `int` and not the `bool`: `set_option` passes on the size of the value,
    // and the system expects that of an `int`.
    set_option(
        fd, opt, bool_options, "setsockopt", [&] { return int{value ? 1 : 0}; },
        parenlib::Conv::sexp_of_bool(value));
}
int64_t getsockopt_int(File_descr::t fd, socket_int_option opt) {
    return get_option<int>(fd, opt, int_options, "getsockopt_int");
}
void setsockopt_int(File_descr::t fd, socket_int_option opt, int64_t value) {
    set_option(
        fd, opt, int_options, "setsockopt_int",
        [&] { return System_value::of_int_exn<int>(value, "setsockopt_int"); },
        parenlib::Conv::sexp_of_int64(value));
}
// The switch is kept apart from the time, so off gives nothing while on with 0 seconds gives 0.
// The two differ: on TCP the latter makes closing reset the connection.
std::optional<int64_t> getsockopt_optint(File_descr::t fd, socket_optint_option opt) {
    linger l = get_option<linger>(fd, opt, optint_options, "getsockopt_optint");
    return l.l_onoff == 0 ? std::nullopt : std::optional<int64_t>(l.l_linger);
}
void setsockopt_optint(File_descr::t fd, socket_optint_option opt, std::optional<int64_t> value) {
    set_option(
        fd, opt, optint_options, "setsockopt_optint",
        [&] {
            linger l{};
            // Without a value the switch is off and the zero left in `l_linger` has no effect.
            l.l_onoff = value ? 1 : 0;
            if (value) {
                l.l_linger = System_value::of_int_exn<int>(*value, "setsockopt_optint");
            }
            return l;
        },
        parenlib::Conv::sexp_of_option(parenlib::Conv::sexp_of_int64, value));
}
// A time-out of 0.0 means that none is set, so the socket call waits without limit.
double getsockopt_float(File_descr::t fd, socket_float_option opt) {
    timeval tv = get_option<timeval>(fd, opt, float_options, "getsockopt_float");
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
}
// The seconds are split into a `timeval`, so 0.5 is set as 0 s and 500000 us.
void setsockopt_float(File_descr::t fd, socket_float_option opt, double value) {
    set_option(
        fd, opt, float_options, "setsockopt_float",
        [&] { return Stubs::split_seconds_exn<timeval>(value, 1'000'000, "setsockopt_float"); },
        parenlib::Conv::sexp_of_float(value));
}

void mcast_join(File_descr::t fd, const sockaddr& group, const std::optional<std::string>& ifname) {
    membership(fd, group, ifname, IP_ADD_MEMBERSHIP, "mcast_join");
}
void mcast_leave(File_descr::t fd, const sockaddr& group,
                 const std::optional<std::string>& ifname) {
    membership(fd, group, ifname, IP_DROP_MEMBERSHIP, "mcast_leave");
}

std::string if_indextoname(int64_t index) {
    char name[IF_NAMESIZE];
    // No interface has an index `unsigned` cannot hold: ENXIO, as for any unknown index.
    const unsigned system_index =
        System_value::of_int_exn<unsigned>(index, "if_indextoname", ENXIO);
    if (::if_indextoname(system_index, name) == nullptr) {
        raise_errno("if_indextoname");
    }
    return name;
}

// Makes a single `read`, so the result may be less than the length asked for, and 0 at the end of
// the data. `buf` keeps its size and is overwritten from `pos` on. With nothing to read yet, a
// non-blocking descriptor raises EAGAIN.
int64_t read_assume_fd_is_nonblocking(File_descr::t fd, std::string& buf, slice_options o) {
    auto [pos, len] =
        Stubs::string_slice("read_assume_fd_is_nonblocking", buf.size(), o.pos, o.len);
    ssize_t n = ::read(File_descr::to_int(fd), buf.data() + pos, static_cast<size_t>(len));
    if (n == -1) {
        raise_errno("unix_read_assume_fd_is_nonblocking");
    }
    return n;
}

// Makes a single `write` too. If it takes only part, say 3 of 10 bytes, the caller must write the
// rest from `pos` + 3.
int64_t write_assume_fd_is_nonblocking(File_descr::t fd, std::string_view buf, slice_options o) {
    auto [pos, len] =
        Stubs::string_slice("write_assume_fd_is_nonblocking", buf.size(), o.pos, o.len);
    ssize_t n = ::write(File_descr::to_int(fd), buf.data() + pos, static_cast<size_t>(len));
    if (n == -1) {
        raise_errno("unix_write_assume_fd_is_nonblocking");
    }
    return n;
}

std::string strftime(const tm& t, const std::string& format) {
    std::optional<::tm> platform = Stubs::to_platform_tm(t);
    if (!platform) {
        unix_error(EINVAL, "strftime", "");
    }
    // Cut at a NUL, the format would lose what follows it.
    System_value::c_string(format, "strftime");
    ::tm c = *platform;
    // `tm` carries no time zone, so the platform's two extra fields are given offset 0 and no
    // name.
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    // The result can be much longer than the format, since a conversion of two characters may
    // expand to many; hence the 131072 bytes on top.
    size_t size = format.size() + 131072;
    // The non-throwing `new` gives null when memory runs out, which is raised as a `Failure` in
    // place of `std::bad_alloc`.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) {
        throw parenlib::Failure("unix_strftime: malloc failed");
    }
    size_t n = ::strftime(buf.get(), size, format.c_str(), &c);
    return std::string(buf.get(), n);
}

// Returns the time not slept: 0.0 after the full span, or the rest when a signal cut it short, so
// a caller can sleep again for that long.
double nanosleep(double seconds) {
    // The negated test also refuses NaN, for which each comparison is false.
    if (!(seconds >= 0.0)) {
        unix_error(EINVAL, "nanosleep", "");
    }
    const double whole = std::floor(seconds);
    timespec req{};
    timespec rem{};
    // A span beyond the system's seconds sleeps as long as the system can: without limit.
    if (std::optional<time_t> s = System_value::of_float<time_t>(whole)) {
        req.tv_sec = *s;
        // Taking off the floor leaves a fraction below 1, so the nanoseconds stay under the
        // billion that the system demands: 2.25 gives 2 s and 250000000 ns.
        req.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    } else {
        req.tv_sec = std::numeric_limits<time_t>::max();
    }
    int r = ::nanosleep(&req, &rem);
    if (r == 0) {
        return 0.0;
    }
    if (r == -1) {
        if (errno == EINTR) {
            return static_cast<double>(rem.tv_sec) + static_cast<double>(rem.tv_nsec) / 1e9;
        }
        unix_error(errno, "nanosleep", "");
    }
    throw parenlib::Failure("unix_nanosleep: impossible return value from nanosleep(2)");
}

tm strptime(const std::string& fmt, const std::string& text) {
    // Cut at a NUL, either would match less than was given.
    const char* format = System_value::c_string(fmt, "strptime");
    const char* input = System_value::c_string(text, "strptime");
    ::tm c{};
    // On a match the result points behind the text that was read, and that rest is not looked at;
    // only null is a failure. Fields that the format does not set keep the zeros of `c{}`.
    if (::strptime(input, format, &c) == nullptr) {
        throw parenlib::Failure("unix_strptime: match failed");
    }
    return Stubs::of_platform_tm(c);
}

namespace {

// The sum is rounded to a double. Near 1.7e9 seconds neighbouring doubles lie about 2.4e-7 apart,
// so single nanoseconds survive only in small values.
double seconds_of(const timespec& ts) {
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The system's id of `clock`; one no id holds names no clock, as the system says of others.
clockid_t clock_id(int64_t clock, const char* call) {
    if (std::optional<clockid_t> id = System_value::of_int<clockid_t>(clock)) {
        return *id;
    }
    unix_error(EINVAL, call, "");
}

}  // namespace

// The system counts a child only once it has ended and been waited for, so one still running adds
// nothing to the last two figures.
process_times times() {
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
    };
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return {seconds(self.ru_utime), seconds(self.ru_stime), seconds(children.ru_utime),
            seconds(children.ru_stime)};
}

namespace {

// Indexed by `interval_timer`, in this order: real time, CPU time in user mode, and CPU time in
// user and system mode.
constexpr int timer_values[] = {ITIMER_REAL, ITIMER_VIRTUAL, ITIMER_PROF};

interval_timer_status of_itimerval(const itimerval& v) {
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
    };
    // The interval comes first and the time to the next signal second, the order of `itimerval`
    // itself.
    return {seconds(v.it_interval), seconds(v.it_value)};
}

}  // namespace

interval_timer_status getitimer(interval_timer which) {
    itimerval v{};
    if (::getitimer(timer_values[static_cast<int>(which)], &v) == -1) {
        raise_errno("getitimer");
    }
    return of_itimerval(v);
}

// Replaces the timer and returns its former setting. Both spans are converted before the call, so
// a refused one leaves the running timer alone. An `it_value` of 0 stops the timer, and an
// `it_interval` of 0 lets it fire once only.
interval_timer_status setitimer(interval_timer which, const interval_timer_status& status) {
    itimerval v{Stubs::split_seconds_exn<timeval>(status.it_interval, 1'000'000, "setitimer"),
                Stubs::split_seconds_exn<timeval>(status.it_value, 1'000'000, "setitimer")};
    itimerval old{};
    if (::setitimer(timer_values[static_cast<int>(which)], &v, &old) == -1) {
        raise_errno("setitimer");
    }
    return of_itimerval(old);
}

// Returns the seconds that were left on the replaced alarm, or 0 if there was none. A count of 0
// cancels the pending alarm without setting another.
int64_t alarm(int64_t seconds) {
    // No alarm beyond the system's range is set: such a count is refused, and the pending
    // alarm stays as it was.
    return ::alarm(System_value::of_int_exn<unsigned>(seconds, "alarm"));
}

// A signal can end the sleep early; the seconds left are then dropped and the function returns as
// usual.
void sleep(int64_t seconds) {
    if (seconds < 0) {
        unix_error(EINVAL, "sleep", std::to_string(seconds));
    }
    if (std::optional<unsigned> s = System_value::of_int<unsigned>(seconds)) {
        ::sleep(*s);
        return;
    }
    // Beyond the system's range the sleep has no limit; only a signal ends it.
    pause();
}

// Waits for a signal under the mask the thread already has, so blocked signals stay blocked. With
// a null new set, `pthread_sigmask` only reads that mask. `sigsuspend` returns -1 with EINTR once
// a handler has run, which is the normal end here.
void pause() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    if (::sigsuspend(&mask) == -1 && errno != EINTR) {
        raise_errno("sigsuspend");
    }
}

void utimes(const std::string& path, double access, double modification) {
    const std::optional<timeval> a = Stubs::split_seconds<timeval>(access, 1'000'000);
    const std::optional<timeval> m = Stubs::split_seconds<timeval>(modification, 1'000'000);
    if (!a || !m) {
        unix_error(EINVAL, "utimes", path);
    }
    // `utimbuf` holds whole seconds, so only that part of the split times is used: 12.75 sets 12.
    utimbuf times{a->tv_sec, m->tv_sec};
    // Two times of 0.0 together pass null, which sets both to the present moment. If only one is
    // 0.0, both are taken as given.
    if (::utime(System_value::path(path, "utimes"),
                access == 0.0 && modification == 0.0 ? nullptr : &times) == -1) {
        raise_errno("utimes", path);
    }
}

// `clock_id` passes numbers on without a table, so these constants must equal the system's own; a
// platform where they differ does not compile.
static_assert(Clock::process_cpu == CLOCK_PROCESS_CPUTIME_ID);
static_assert(Clock::thread_cpu == CLOCK_THREAD_CPUTIME_ID);

double Clock::get_time(int64_t clock) {
    timespec ts{};
    if (::clock_gettime(clock_id(clock, "clock_gettime"), &ts) == -1) {
        raise_errno("clock_gettime");
    }
    return seconds_of(ts);
}

double Clock::get_resolution(int64_t clock) {
    timespec ts{};
    if (::clock_getres(clock_id(clock, "clock_getres"), &ts) == -1) {
        raise_errno("clock_getres");
    }
    return seconds_of(ts);
}

// The clock and the time are both converted before the call, so a refused value does not touch the
// clock. The system lets only privileged processes set the real-time clock and refuses others with
// EPERM.
void Clock::set_time(int64_t clock, double seconds) {
    const clockid_t id = clock_id(clock, "clock_settime");
    timespec ts = Stubs::split_seconds_exn<timespec>(seconds, 1'000'000'000, "clock_settime");
    if (::clock_settime(id, &ts) == -1) {
        raise_errno("clock_settime");
    }
}

// The id names the calling thread's CPU clock, so another thread that passes it to `get_time`
// reads this thread's time. `Clock::thread_cpu` instead means whichever thread asks.
int64_t Clock::get_thread_clock() {
    clockid_t id{};
    int r = ::pthread_getcpuclockid(::pthread_self(), &id);
    if (r != 0) {
        // The pthread functions return their error code and do not report it in errno, so `r`
        // itself is raised.
        unix_error(r, "pthread_getcpuclockid", "");
    }
    return id;
}

}  // namespace plinth::Plinth_unix
