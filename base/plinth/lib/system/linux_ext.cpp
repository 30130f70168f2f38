/*
 * Wraps Linux system calls for callers that first ask whether a call exists and then make it. The
 * getters do no system work themselves: they return a function pointer inside an Or_error, and the
 * call happens when that pointer is invoked. Inside those functions a failing call raises with the
 * errno and a name for the operation, mostly through `check`, while bad arguments to the send and
 * affinity functions raise before the kernel is reached. The core count is the one result kept
 * between calls.
 */
#include "base/plinth/lib/system/linux_ext.hpp"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/utility/memo.hpp"

namespace plinth::Linux_ext {

namespace {

namespace File_descr = Plinth_unix::File_descr;
using Plinth_unix::raise_errno;

// The availability value of a call that exists here.
template <typename F>
Or_error::t<F> available(F f) {
    // F is deduced from the argument, so callers put a unary plus before a lambda: it turns the
    // captureless closure into the plain function pointer that the getter's return type names.
    return Or_error::return_(f);
}

int raw(File_descr::t fd) {
    return File_descr::to_int(fd);
}

// The canonical path behind the descriptor's link in /proc.
std::string descr_realpath(File_descr::t fd) {
    // For descriptor 5 this resolves /proc/self/fd/5. The link exists only while the descriptor is
    // open, so it must stay open during the call.
    return Plinth_filename::realpath("/proc/self/fd/" + std::to_string(raw(fd)));
}

// Only -1 counts as failure, and errno is read here, so this must directly follow the system call.
// Functions that return their error number instead, as the pthread ones do, cannot use it.
void check(int r, const char* name) {
    if (r == -1) {
        raise_errno(name);
    }
}

// Closes, again while interrupted.
void close_durably(int fd, const char* name) {
    while (::close(fd) == -1) {
        if (errno != EINTR) {
            raise_errno(name);
        }
    }
}

int64_t gettid_() {
    return ::gettid();
}

int64_t count_cores() {
    std::string text = Plinth_unix::read_file("/proc/cpuinfo");
    int64_t count = 0;
    for (const std::string& line : String::split(text, '\n')) {
        // The key is padded before its colon, as in "processor : 0", hence the strip. Each such
        // line stands for one logical processor, so hardware threads count separately.
        if (auto kv = String::lsplit2(line, ':'); kv && String::rstrip(kv->first) == "processor") {
            ++count;
        }
    }
    // No matching line means the text has another layout; raising keeps a count of 0 from reaching
    // callers that divide by it or size pools with it.
    if (count == 0) {
        throw parenlib::Failure("Linux_ext.cores: failed to parse /proc/cpuinfo");
    }
    return count;
}

void setaffinity(std::optional<Pid::t> pid, const std::vector<int64_t>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int64_t cpu : cpus) {
        // Checked before CPU_SET because the set has a fixed size: with CPU_SETSIZE at 1024, cpu
        // 1023 is accepted while 1024 and -1 raise. One bad entry raises before the kernel is
        // called, so the old affinity stays whole.
        if (cpu < 0 || cpu >= CPU_SETSIZE) {
            Plinth_printf::invalid_argf("sched_setaffinity: cpu %d not in [0, %d]", cpu,
                                        CPU_SETSIZE - 1);
        }
        CPU_SET(static_cast<size_t>(cpu), &set);
    }
    // The kernel takes 0 as the calling thread. An empty `cpus` gives an empty mask, which the
    // kernel refuses, so that raises too.
    const pid_t target =
        pid ? Plinth_unix::System_value::pid_exn(Pid::to_int(*pid), "setaffinity") : 0;
    check(::sched_setaffinity(target, sizeof set, &set), "setaffinity");
}

// The checked range of a single-buffer send.
std::pair<int64_t, int64_t> send_range_of(std::string_view s, send_range r) {
    auto n = static_cast<int64_t>(s.size());
    int64_t pos = r.pos.value_or(0);
    if (pos < 0) {
        throw parenlib::Invalid_argument("send_nonblocking_no_sigpipe: pos < 0");
    }
    if (pos > n) {
        throw parenlib::Invalid_argument("send_nonblocking_no_sigpipe: pos > str_len");
    }
    int64_t len = r.len.value_or(n - pos);
    if (len < 0) {
        throw parenlib::Invalid_argument("send_nonblocking_no_sigpipe: len < 0");
    }
    // Compared with n - pos, which the checks above keep at 0 or more, so that a huge `len` cannot
    // overflow a sum. For 10 bytes and pos 4, a missing len gives {4, 6} and len 7 raises; pos 10
    // is allowed and gives {10, 0}.
    if (len > n - pos) {
        throw parenlib::Invalid_argument("send_nonblocking_no_sigpipe: pos + len > str_len");
    }
    return {pos, len};
}

// A non-blocking send's count, none on EAGAIN.
std::optional<int64_t> unless_would_block(ssize_t r, const char* name) {
    // A full socket buffer is an expected outcome here, not an error; every other errno still
    // raises below.
    if (r == -1 && errno == EAGAIN) {
        return std::nullopt;
    }
    // The count is reduced to -1 or 0 first, since `check` takes an int and a wide count could
    // narrow to -1, as 4294967295 would.
    check(static_cast<int>(r == -1 ? -1 : 0), name);
    return r;
}

// Indexed by the numeric value of a tcp_bool_option, so the entries must keep the enumerators'
// order and a new enumerator needs its entry here.
constexpr int tcp_options[] = {TCP_CORK};

}  // namespace

parenlib::Sexp::t Sysinfo::sexp_of_t(const t& v) {
    return parenlib::derived_sexp_of(v);
}
Sysinfo::t Sysinfo::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

Or_error::t<Sysinfo::t (*)()> Sysinfo::sysinfo() {
    return available(+[] {
        // The global qualifier is needed because the member function `sysinfo` hides the system's
        // name, and `struct` because the system uses that name for both a type and a function.
        struct ::sysinfo i {};
        check(::sysinfo(&i), "sysinfo");
        // The values are positional, so their order must match the fields of `t`. They stay in the
        // kernel's units: loads are fixed point with 16 fractional bits, so a load of 1.5 arrives
        // as 98304, and memory sizes are multiples of mem_unit bytes.
        return t{static_cast<double>(i.uptime),     static_cast<int64_t>(i.loads[0]),
                 static_cast<int64_t>(i.loads[1]),  static_cast<int64_t>(i.loads[2]),
                 static_cast<int64_t>(i.totalram),  static_cast<int64_t>(i.freeram),
                 static_cast<int64_t>(i.sharedram), static_cast<int64_t>(i.bufferram),
                 static_cast<int64_t>(i.totalswap), static_cast<int64_t>(i.freeswap),
                 static_cast<int64_t>(i.procs),     static_cast<int64_t>(i.totalhigh),
                 static_cast<int64_t>(i.freehigh),  static_cast<int64_t>(i.mem_unit)};
    });
}

parenlib::Sexp::t Priority::sexp_of_t(t p) {
    return parenlib::Conv::sexp_of_int(to_int(p));
}
Priority::t Priority::t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return of_int(parenlib::Conv::int_of_sexp(s));
}

Or_error::t<Clock::t (*)()> Clock::get() {
    return available(+[] {
        clockid_t c;
        int r = ::pthread_getcpuclockid(::pthread_self(), &c);
        // The error comes back as the result rather than in errno, so it is raised from `r`.
        if (r != 0) {
            Plinth_unix::unix_error(r, "pthread_getcpuclockid", "");
        }
        return static_cast<t>(c);
    });
}
Or_error::t<Span::t (*)(Clock::t)> Clock::get_time() {
    return available(+[](t c) { return Plinth_unix::Clock::get_time(c); });
}
Or_error::t<void (*)(Clock::t, Span::t)> Clock::set_time() {
    return available(+[](t c, Span::t s) { Plinth_unix::Clock::set_time(c, s); });
}
Or_error::t<Span::t (*)(Clock::t)> Clock::get_resolution() {
    return available(+[](t c) { return Plinth_unix::Clock::get_resolution(c); });
}
Or_error::t<Clock::t (*)()> Clock::get_process_clock() {
    return available(+[] { return t{CLOCK_PROCESS_CPUTIME_ID}; });
}
Or_error::t<Clock::t (*)()> Clock::get_thread_clock() {
    // This constant means whichever thread reads the clock, whereas the id from `get` stays tied
    // to the thread that asked for it.
    return available(+[] { return t{CLOCK_THREAD_CPUTIME_ID}; });
}

Or_error::t<int64_t (*)()> gettid() {
    return available(gettid_);
}

Or_error::t<Priority::t (*)()> getpriority() {
    return available(+[] {
        int saved = errno;
        // -1 is also a valid priority, so only errno can tell a failure; it is cleared before the
        // call and put back after a success.
        errno = 0;
        int p = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        if (errno != 0) {
            raise_errno("getpriority");
        }
        errno = saved;
        return Priority::of_int(p);
    });
}

Or_error::t<void (*)(Priority::t)> setpriority() {
    return available(+[](Priority::t p) {
        const int priority =
            Plinth_unix::System_value::of_int_exn<int>(Priority::to_int(p), "setpriority");
        // On Linux the nice value belongs to a thread, so passing the thread id changes the
        // calling thread alone. The kernel clamps values outside -20 to 19 without an error: 100
        // becomes 19.
        check(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), priority), "setpriority");
    });
}

Or_error::t<void (*)(const std::string&)> pr_set_name() {
    return available(+[](const std::string& name) {
        // Names the calling thread, not the whole process. The kernel keeps the first 15 bytes and
        // silently drops the rest.
        check(
            ::prctl(PR_SET_NAME, Plinth_unix::System_value::c_string(name, "pr_set_name"), 0, 0, 0),
            "pr_set_name");
    });
}

Or_error::t<std::string (*)()> pr_get_name() {
    return available(+[] {
        // The kernel writes at most 16 bytes including the terminator; the zeroed extra byte ends
        // the string in any case.
        char buf[17] = {};
        check(::prctl(PR_GET_NAME, buf, 0, 0, 0), "pr_get_name");
        return std::string(buf);
    });
}

Or_error::t<void (*)(Signal::t)> pr_set_pdeathsig() {
    return available(+[](Signal::t s) {
        // A forked child does not inherit this setting and has to make the call itself.
        check(::prctl(PR_SET_PDEATHSIG, Signal::to_system_int(s), 0, 0, 0), "pr_set_pdeathsig");
    });
}

Or_error::t<Signal::t (*)()> pr_get_pdeathsig() {
    return available(+[] {
        int s = 0;
        check(::prctl(PR_GET_PDEATHSIG, &s, 0, 0, 0), "pr_get_pdeathsig");
        // 0 means that no signal is set, so it is mapped apart from the real signal numbers.
        return s == 0 ? Signal::sigzero : Signal::of_system_int(s);
    });
}

Or_error::t<std::string (*)(File_descr::t)> file_descr_realpath() {
    return available(descr_realpath);
}

Or_error::t<std::string (*)(const Out_channel::t&)> out_channel_realpath() {
    return available(+[](const Out_channel::t& c) { return descr_realpath(c.descr()); });
}

Or_error::t<std::string (*)(const In_channel::t&)> in_channel_realpath() {
    return available(+[](const In_channel::t& c) { return descr_realpath(c.descr()); });
}

Or_error::t<void (*)(std::optional<Pid::t>, const std::vector<int64_t>&)> sched_setaffinity() {
    return available(setaffinity);
}

Or_error::t<void (*)(const std::vector<int64_t>&)> sched_setaffinity_this_thread() {
    return available(
        +[](const std::vector<int64_t>& cpus) { setaffinity(Pid::of_int(::gettid()), cpus); });
}

Or_error::t<int64_t (*)()> cores() {
    return available(+[] {
        // The first successful count is kept for the life of the process, so processors brought
        // online later do not show.
        static const std::function<int64_t()> once = Memo::unit(count_cores);
        return once();
    });
}

Or_error::t<std::pair<int64_t, int64_t> (*)()> get_terminal_size() {
    return available(+[] {
        // Opens the controlling terminal, so the size is found even when the standard streams are
        // redirected; a process without a terminal raises here.
        int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd == -1) {
            raise_errno("get_terminal_size__open");
        }
        winsize ws{};
        if (::ioctl(fd, TIOCGWINSZ, &ws) == -1) {
            // Saved because the close may overwrite errno before it is reported.
            int kept = errno;
            ::close(fd);
            Plinth_unix::unix_error(kept, "get_terminal_size__ioctl_close", "");
        }
        close_durably(fd, "get_terminal_size__close");
        // Rows come first: a terminal 80 columns wide and 24 rows high gives {24, 80}.
        return std::pair<int64_t, int64_t>{ws.ws_row, ws.ws_col};
    });
}

Or_error::t<std::string (*)(const std::string&)> get_ipv4_address_for_interface() {
    return available(+[](const std::string& name) {
        ifreq req{};
        // Copying at most one byte less than the field holds leaves its last zero in place, so the
        // name is terminated whatever its length.
        std::memcpy(req.ifr_name, name.data(), std::min(name.size(), sizeof req.ifr_name - 1));
        req.ifr_addr.sa_family = AF_INET;
        // The socket only gives the ioctl something to act on; nothing is sent through it.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd == -1) {
            raise_errno("linux_get_ipv4_address_for_interface: couldn't allocate socket");
        }
        if (::ioctl(fd, SIOCGIFADDR, &req) == -1) {
            int kept = errno;
            close_durably(fd, "close");
            Plinth_unix::unix_error(
                kept, "linux_get_ipv4_address_for_interface: ioctl(fd, SIOCGIFADDR, ...) failed",
                "");
        }
        close_durably(fd, "close");
        char text[INET_ADDRSTRLEN];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(&req.ifr_addr);
        // The buffer fits the longest dotted address with its terminator, so inet_ntop has no
        // reason to return null here.
        return std::string(::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text));
    });
}

Or_error::t<int64_t (*)(File_descr::t, File_descr::t, sendfile_options)> sendfile() {
    return available(+[](File_descr::t file, File_descr::t socket, sendfile_options o) {
        // Without a length, the rest of the file is sent: 1000 bytes from position 200 makes 800.
        int64_t len = o.len ? *o.len : Plinth_unix::Stubs::fstat(file).st_size - o.pos;
        off_t offset = static_cast<off_t>(o.pos);
        // The system call takes the destination first, the reverse of this function's order.
        // Because an offset is passed, the file's own position does not move. Fewer than `len`
        // bytes may go out, so callers continue from pos plus the returned count.
        ssize_t r = ::sendfile(raw(socket), raw(file), &offset, static_cast<size_t>(len));
        check(r == -1 ? -1 : 0, "sendfile");
        return static_cast<int64_t>(r);
    });
}

Or_error::t<std::optional<int64_t> (*)(File_descr::t, std::string_view, send_range)>
send_nonblocking_no_sigpipe() {
    return available(+[](File_descr::t fd, std::string_view s, send_range r) {
        auto [pos, len] = send_range_of(s, r);
        // MSG_DONTWAIT makes just this call non-blocking and leaves the descriptor's mode alone.
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which raises, instead of a SIGPIPE
        // that could end the process.
        return unless_would_block(
            ::send(raw(fd), s.data() + pos, static_cast<size_t>(len), MSG_DONTWAIT | MSG_NOSIGNAL),
            "send_nonblocking_no_sigpipe");
    });
}

Or_error::t<int64_t (*)(File_descr::t, std::string_view, send_range)> send_no_sigpipe() {
    return available(+[](File_descr::t fd, std::string_view s, send_range r) {
        auto [pos, len] = send_range_of(s, r);
        // Without MSG_DONTWAIT the descriptor's own mode decides: a blocking socket waits for
        // room, while a non-blocking one that is full raises EAGAIN rather than giving none.
        ssize_t n = ::send(raw(fd), s.data() + pos, static_cast<size_t>(len), MSG_NOSIGNAL);
        check(n == -1 ? -1 : 0, "send_no_sigpipe");
        return static_cast<int64_t>(n);
    });
}

Or_error::t<std::optional<int64_t> (*)(File_descr::t, const std::vector<string_iovec>&,
                                       std::optional<int64_t>)>
sendmsg_nonblocking_no_sigpipe() {
    return available(+[](File_descr::t fd, const std::vector<string_iovec>& iovecs,
                         std::optional<int64_t> count) {
        int64_t n = Plinth_unix::IOVec::checked_count("sendmsg_nonblocking_no_sigpipe",
                                                      static_cast<int64_t>(iovecs.size()), count);
        // The table points into the callers' strings without copying their bytes, so they must
        // stay alive and unchanged until sendmsg returns.
        std::vector<::iovec> v = Plinth_unix::IOVec::system_table(
            iovecs, n, [](std::string_view b) { return b.data(); });
        msghdr msg{};
        msg.msg_iov = v.data();
        msg.msg_iovlen = v.size();
        // The count runs across the buffers in order and may stop inside one: with buffers of 3
        // and 5 bytes, a result of 4 means the first and one byte of the second.
        return unless_would_block(::sendmsg(raw(fd), &msg, MSG_DONTWAIT | MSG_NOSIGNAL),
                                  "sendmsg_nonblocking_no_sigpipe");
    });
}

parenlib::Sexp::t sexp_of_tcp_bool_option(tcp_bool_option o) {
    return parenlib::derived_sexp_of(o);
}
tcp_bool_option tcp_bool_option_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<tcp_bool_option>(s);
}

Or_error::t<bool (*)(File_descr::t, tcp_bool_option)> gettcpopt_bool() {
    return available(+[](File_descr::t fd, tcp_bool_option o) {
        // The kernel exchanges these on/off options as an int, so a bool's storage would be too
        // small.
        int v = 0;
        socklen_t len = sizeof v;
        check(::getsockopt(raw(fd), IPPROTO_TCP, tcp_options[static_cast<int>(o)], &v, &len),
              "getsockopt");
        return v != 0;
    });
}

Or_error::t<void (*)(File_descr::t, tcp_bool_option, bool)> settcpopt_bool() {
    return available(+[](File_descr::t fd, tcp_bool_option o, bool value) {
        int v = value ? 1 : 0;
        check(::setsockopt(raw(fd), IPPROTO_TCP, tcp_options[static_cast<int>(o)], &v, sizeof v),
              "setsockopt");
    });
}

}  // namespace plinth::Linux_ext
