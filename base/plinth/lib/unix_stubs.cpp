/*
 * Wraps C library calls for files, directories, waiting on descriptors, system figures, time and
 * clocks, turning platform structs into the library's own types and failed returns into
 * exceptions. select and pselect share one path: make_sets fills the descriptor sets, the system
 * overwrites them with what is ready, and results reads them back against the caller's lists.
 * Reads and writes pass through string_slice before a pointer into the buffer is formed. Where a
 * return value alone is ambiguous, errno is cleared just before the call, so nothing that may set
 * it belongs in between.
 */
#include "base/plinth/lib/unix_stubs.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "base/plinth/lib/unix_names.hpp"

namespace plinth::Plinth_unix::Stubs {

namespace {

file_kind kind_of_mode(mode_t mode) {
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
    // Regular files arrive here, and so does a type that none of the cases names.
    default:
        return file_kind::S_REG;
    }
}

}  // namespace

std::pair<int64_t, int64_t> gettimeofday_parts() {
    timeval tv{};
    if (::gettimeofday(&tv, nullptr) != 0) {
        raise_errno("gettimeofday");
    }
    return {tv.tv_sec, tv.tv_usec};
}

// The daylight saving value is reduced to a flag, and the zone name and offset are dropped, so
// to_platform_tm can give back only 0 or 1 and no zone.
tm of_platform_tm(const ::tm& c) {
    return tm{c.tm_sec,  c.tm_min,  c.tm_hour, c.tm_mday,      c.tm_mon,
              c.tm_year, c.tm_wday, c.tm_yday, c.tm_isdst != 0};
}

::tm to_platform_tm(const tm& t) {
    ::tm c{};
    c.tm_sec = static_cast<int>(t.tm_sec);
    c.tm_min = static_cast<int>(t.tm_min);
    c.tm_hour = static_cast<int>(t.tm_hour);
    c.tm_mday = static_cast<int>(t.tm_mday);
    c.tm_mon = static_cast<int>(t.tm_mon);
    c.tm_year = static_cast<int>(t.tm_year);
    c.tm_wday = static_cast<int>(t.tm_wday);
    c.tm_yday = static_cast<int>(t.tm_yday);
    c.tm_isdst = t.tm_isdst ? 1 : 0;
    return c;
}

// Mode 0104755 splits into the kind S_REG and the permissions 04755, as the mask keeps the setuid,
// setgid and sticky bits. The times keep whole seconds only. The ids pass through uint32_t so that
// a large one does not turn negative.
stats stats_of_platform(const struct ::stat& st) {
    return stats{
        .st_dev = static_cast<int64_t>(st.st_dev),
        .st_ino = static_cast<int64_t>(st.st_ino),
        .st_kind = kind_of_mode(st.st_mode),
        .st_perm = static_cast<file_perm>(st.st_mode & 07777),
        .st_nlink = static_cast<int64_t>(st.st_nlink),
        .st_uid = static_cast<int64_t>(static_cast<uint32_t>(st.st_uid)),
        .st_gid = static_cast<int64_t>(static_cast<uint32_t>(st.st_gid)),
        .st_rdev = static_cast<int64_t>(st.st_rdev),
        .st_size = static_cast<int64_t>(st.st_size),
        .st_atime_ = static_cast<double>(st.st_atim.tv_sec),
        .st_mtime_ = static_cast<double>(st.st_mtim.tv_sec),
        .st_ctime_ = static_cast<double>(st.st_ctim.tv_sec),
    };
}

stats stat(const std::string& path, bool follow_links) {
    struct ::stat st {};
    // Without follow_links a symbolic link is described itself, not its target.
    int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r == -1) {
        raise_errno(follow_links ? "stat" : "lstat");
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
    // A null result means either the end of the directory or a failure; errno stays 0 at the end.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
        if (errno != 0) {
            raise_errno(call);
        }
        return std::nullopt;
    }
    // The name is copied because a later readdir on the same stream may overwrite the entry.
    return std::pair{std::string(e->d_name), static_cast<int64_t>(e->d_ino)};
}

namespace {

// The template of a temporary name: the prefix and six "X".
std::string temp_template(const std::string& prefix, const char* call) {
    // The longest template is therefore 4089 + 6 = 4095 characters.
    if (prefix.size() > 4089) {
        throw parenlib::Invalid_argument(call);
    }
    return prefix + "XXXXXX";
}

}  // namespace

std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkstemp");
    // The call replaces the six "X" inside name, which is why the string is returned afterwards.
    // O_CLOEXEC is set as the file is opened, so another thread's fork and exec cannot inherit the
    // descriptor in between.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd == -1) {
        raise_errno("mkstemp", prefix);
    }
    return {name, File_descr::of_int(fd)};
}

std::string mkdtemp(const std::string& prefix) {
    std::string name = temp_template(prefix, "mkdtemp");
    if (::mkdtemp(name.data()) == nullptr) {
        raise_errno("mkdtemp", prefix);
    }
    return name;
}

namespace {

// count is the highest descriptor in the three sets plus one, the bound that select expects.
// Reading {3, 7} and writing {5} gives 8; with no descriptors it stays 0.
struct fd_sets {
    fd_set read;
    fd_set write;
    fd_set except;
    int count = 0;
};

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
    // The sets start uninitialised; fill clears each one before adding to it, so it must run even
    // for an empty list.
    fd_sets s;
    fill(s.read, read, s.count, call);
    fill(s.write, write, s.count, call);
    fill(s.except, except, s.count, call);
    return s;
}

std::vector<File_descr::t> ready(const fd_set& set, const std::vector<File_descr::t>& fds) {
    std::vector<File_descr::t> out;
    // Walks backwards, so the result is in reverse order: from {3, 5, 7} with 3 and 7 ready comes
    // {7, 3}. A descriptor listed twice is returned twice.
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

}  // namespace

Select_result::t select(const std::vector<File_descr::t>& read,
                        const std::vector<File_descr::t>& write,
                        const std::vector<File_descr::t>& except, double timeout) {
    fd_sets s = make_sets(read, write, except, "select");
    timeval tv = split_seconds<timeval>(timeout, 1'000'000);
    // A negative timeout passes null and waits without limit, while 0 polls and returns at once.
    // The sets are both input and output, so s is good for one call.
    if (::select(s.count, &s.read, &s.write, &s.except, timeout < 0 ? nullptr : &tv) == -1) {
        raise_errno("select");
    }
    return results(s, read, write, except);
}

Select_result::t pselect(const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except, double timeout,
                         const std::vector<Signal::t>& signals) {
    // This mask replaces the thread's signal mask for the length of the wait and is not added to
    // it: an empty list leaves no signal blocked meanwhile. The system swaps the masks atomically
    // with the wait, so a signal cannot slip in between.
    sigset_t mask;
    sigemptyset(&mask);
    for (Signal::t sig : signals) {
        sigaddset(&mask, Signal::to_system_int(sig));
    }
    fd_sets s = make_sets(read, write, except, "pselect");
    timespec ts = split_seconds<timespec>(timeout, 1'000'000'000);
    if (::pselect(s.count, &s.read, &s.write, &s.except, timeout < 0 ? nullptr : &ts, &mask) ==
        -1) {
        raise_errno("pselect");
    }
    return results(s, read, write, except);
}

Resource_usage::t getrusage(bool children) {
    rusage ru{};
    // RUSAGE_CHILDREN counts only children that have ended and been waited for.
    if (::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &ru) == -1) {
        raise_errno("getrusage");
    }
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
    };
    return Resource_usage::t{
        seconds(ru.ru_utime), seconds(ru.ru_stime), ru.ru_maxrss,  ru.ru_ixrss,
        ru.ru_idrss,          ru.ru_isrss,          ru.ru_minflt,  ru.ru_majflt,
        ru.ru_nswap,          ru.ru_inblock,        ru.ru_oublock, ru.ru_msgsnd,
        ru.ru_msgrcv,         ru.ru_nsignals,       ru.ru_nvcsw,   ru.ru_nivcsw};
}

int64_t sysconf(sysconf_name name) {
    // Indexed by the value of the enumerator, so the order here must follow sysconf_name exactly.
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

std::pair<int64_t, int64_t> string_slice(const char* loc, size_t size, std::optional<int64_t> pos,
                                         std::optional<int64_t> len) {
    if (pos && *pos < 0) {
        throw parenlib::Invalid_argument(std::string("Unix_ext.") + loc + ": pos < 0");
    }
    // From here on p is not negative. With size 10, pos 4 gives the default len 6, and pos 12
    // gives -2, which the next test refuses.
    int64_t p = pos.value_or(0);
    int64_t l = len.value_or(static_cast<int64_t>(size) - p);
    if (l < 0) {
        throw parenlib::Invalid_argument(std::string(loc) + ": len < 0");
    }
    // The subtraction cannot overflow, whereas p + l could for a huge len. What is returned
    // satisfies p + l <= size.
    if (static_cast<int64_t>(size) - p < l) {
        throw parenlib::Invalid_argument(std::string("Unix_ext.") + loc +
                                         ": length(str) < pos + len");
    }
    return {p, l};
}

}  // namespace plinth::Plinth_unix::Stubs

namespace plinth::Plinth_unix {

void mknod(const std::string& path, mknod_options o) {
    // Indexed by the value of file_kind, so the order must match it. The two zeros hold the places
    // of the directory and the symbolic link, which are refused below.
    constexpr mode_t kind_bits[] = {S_IFREG, 0, S_IFCHR, S_IFBLK, 0, S_IFIFO, S_IFSOCK};
    if (o.kind == file_kind::S_DIR || o.kind == file_kind::S_LNK) {
        throw parenlib::Invalid_argument("mknod");
    }
    bool device = o.kind == file_kind::S_CHR || o.kind == file_kind::S_BLK;
    // major and minor matter only for character and block devices; for other kinds they are
    // ignored.
    dev_t dev =
        device ? makedev(static_cast<unsigned>(o.major), static_cast<unsigned>(o.minor)) : 0;
    if (::mknod(path.c_str(), kind_bits[static_cast<int>(o.kind)] | static_cast<mode_t>(o.perm),
                dev) == -1) {
        raise_errno("mknod", path);
    }
}

int64_t read_assume_fd_is_nonblocking(File_descr::t fd, std::string& buf, slice_options o) {
    auto [pos, len] =
        Stubs::string_slice("read_assume_fd_is_nonblocking", buf.size(), o.pos, o.len);
    // Fills the existing bytes from pos and does not resize buf. 0 means end of file or an empty
    // slice; with no data ready the call raises EAGAIN.
    ssize_t n = ::read(File_descr::to_int(fd), buf.data() + pos, static_cast<size_t>(len));
    if (n == -1) {
        raise_errno("unix_read_assume_fd_is_nonblocking");
    }
    return n;
}

int64_t write_assume_fd_is_nonblocking(File_descr::t fd, std::string_view buf, slice_options o) {
    auto [pos, len] =
        Stubs::string_slice("write_assume_fd_is_nonblocking", buf.size(), o.pos, o.len);
    // May write fewer than len bytes, so the caller advances by the result to send the rest.
    ssize_t n = ::write(File_descr::to_int(fd), buf.data() + pos, static_cast<size_t>(len));
    if (n == -1) {
        raise_errno("unix_write_assume_fd_is_nonblocking");
    }
    return n;
}

std::string strftime(const tm& t, const std::string& format) {
    ::tm c = Stubs::to_platform_tm(t);
    c.tm_gmtoff = 0;
    c.tm_zone = nullptr;
    size_t size = format.size() + 131072;
    // The nothrow form returns null when memory runs out, which the test below relies on; plain
    // new would throw std::bad_alloc.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf) {
        throw parenlib::Failure("unix_strftime: malloc failed");
    }
    // strftime returns 0 both for an empty result and for one that does not fit, so either gives
    // an empty string.
    size_t n = ::strftime(buf.get(), size, format.c_str(), &c);
    return std::string(buf.get(), n);
}

double nanosleep(double seconds) {
    double whole = std::floor(seconds);
    timespec req{};
    timespec rem{};
    // Written as a negation so that NaN is refused along with negative values. The upper bound
    // also stops infinity and must come before the cast, since converting a double outside the
    // range of time_t is undefined.
    if (!(seconds >= 0.0) || whole > 9.2e18) {
        unix_error(EINVAL, "nanosleep", "");
    }
    req.tv_sec = static_cast<time_t>(whole);
    // 1.5 seconds becomes tv_sec 1 and tv_nsec 500000000.
    req.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    int r = ::nanosleep(&req, &rem);
    if (r == 0) {
        return 0.0;
    }
    if (r == -1) {
        // A signal does not restart the sleep: the unslept time is returned, about 1.5 when 2.5
        // seconds are interrupted after one, and the caller may sleep again for it.
        if (errno == EINTR) {
            return static_cast<double>(rem.tv_sec) + static_cast<double>(rem.tv_nsec) / 1e9;
        }
        unix_error(errno, "nanosleep", "");
    }
    throw parenlib::Failure("unix_nanosleep: impossible return value from nanosleep(2)");
}

tm strptime(const std::string& fmt, const std::string& text) {
    ::tm c{};
    // Fields that the format does not set keep the zeros of c: "%H:%M" with "12:30" leaves the day
    // of the month at 0. Text left over after the match is not an error. The C function takes the
    // text first, the reverse of this one.
    if (::strptime(text.c_str(), fmt.c_str(), &c) == nullptr) {
        throw parenlib::Failure("unix_strptime: match failed");
    }
    return Stubs::of_platform_tm(c);
}

namespace {

double seconds_of(const timespec& ts) {
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

// Clock numbers are passed to the system unchanged, so these constants must equal the platform's.
static_assert(Clock::process_cpu == CLOCK_PROCESS_CPUTIME_ID);
static_assert(Clock::thread_cpu == CLOCK_THREAD_CPUTIME_ID);

double Clock::get_time(int64_t clock) {
    timespec ts{};
    if (::clock_gettime(static_cast<clockid_t>(clock), &ts) == -1) {
        raise_errno("clock_gettime");
    }
    // A double cannot hold full nanoseconds for large values: around 1.7e9 seconds its steps are
    // about 0.24 microseconds.
    return seconds_of(ts);
}

double Clock::get_resolution(int64_t clock) {
    timespec ts{};
    if (::clock_getres(static_cast<clockid_t>(clock), &ts) == -1) {
        raise_errno("clock_getres");
    }
    return seconds_of(ts);
}

void Clock::set_time(int64_t clock, double seconds) {
    timespec ts = Stubs::split_seconds<timespec>(seconds, 1'000'000'000);
    if (::clock_settime(static_cast<clockid_t>(clock), &ts) == -1) {
        raise_errno("clock_settime");
    }
}

int64_t Clock::get_thread_clock() {
    clockid_t id{};
    // pthread functions return the error code and do not set errno, so r itself is raised. The id
    // names the CPU clock of the calling thread and can be given to get_time, also from another
    // thread of the process while this one lives.
    int r = ::pthread_getcpuclockid(::pthread_self(), &id);
    if (r != 0) {
        unix_error(r, "pthread_getcpuclockid", "");
    }
    return id;
}

}  // namespace plinth::Plinth_unix
