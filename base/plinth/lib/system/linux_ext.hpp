#pragma once

// Calls that exist on Linux only, each published as an availability value: `Ok` of the
// function here. System failures raise `Unix_error` (code, the call's fixed name, "").

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/files/unix_iovec.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Linux_ext {

namespace Sysinfo {
struct span_conv {
    static parenlib::Sexp::t sexp_of(Span::t s) { return Span::sexp_of_t(s); }
    static Span::t of_sexp(const parenlib::Sexp::t& s) { return Span::t_of_sexp(s); }
};
// The kernel's answer; sizes in units of `mem_unit` bytes, loads with 16 fractional bits.
struct t {
    Span::t uptime = 0.0;
    int64_t load1 = 0;
    int64_t load5 = 0;
    int64_t load15 = 0;
    int64_t total_ram = 0;
    int64_t free_ram = 0;
    int64_t shared_ram = 0;
    int64_t buffer_ram = 0;
    int64_t total_swap = 0;
    int64_t free_swap = 0;
    int64_t procs = 0;
    int64_t totalhigh = 0;
    int64_t freehigh = 0;
    int64_t mem_unit = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "linux_ext.Sysinfo0.t", field("uptime", &t::uptime).conv<span_conv>(),
        field("load1", &t::load1), field("load5", &t::load5), field("load15", &t::load15),
        field("total_ram", &t::total_ram), field("free_ram", &t::free_ram),
        field("shared_ram", &t::shared_ram), field("buffer_ram", &t::buffer_ram),
        field("total_swap", &t::total_swap), field("free_swap", &t::free_swap),
        field("procs", &t::procs), field("totalhigh", &t::totalhigh),
        field("freehigh", &t::freehigh), field("mem_unit", &t::mem_unit));
}
parenlib::Sexp::t sexp_of_t(const t& v);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
Or_error::t<t (*)()> sysinfo();
}  // namespace Sysinfo

// A thread's nice value; lower is more urgent.
namespace Priority {
enum class t : int64_t {};
inline constexpr t of_int(int64_t n) {
    return static_cast<t>(n);
}
inline constexpr int64_t to_int(t p) {
    return static_cast<int64_t>(p);
}
inline constexpr bool equal(t a, t b) {
    return a == b;
}
// One step more urgent.
inline constexpr t incr(t p) {
    return of_int(to_int(p) - 1);
}
// One step less urgent.
inline constexpr t decr(t p) {
    return of_int(to_int(p) + 1);
}
parenlib::Sexp::t sexp_of_t(t p);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Priority

// A POSIX clock id.
namespace Clock {
using t = int64_t;
// The calling thread's CPU-time clock; the argument does not select another thread.
Or_error::t<t (*)()> get();
Or_error::t<Span::t (*)(t)> get_time();
Or_error::t<void (*)(t, Span::t)> set_time();
Or_error::t<Span::t (*)(t)> get_resolution();
Or_error::t<t (*)()> get_process_clock();
Or_error::t<t (*)()> get_thread_clock();
}  // namespace Clock

// The kernel thread id of the calling thread.
Or_error::t<int64_t (*)()> gettid();
// The calling thread's nice value.
Or_error::t<Priority::t (*)()> getpriority();
Or_error::t<void (*)(Priority::t)> setpriority();
// The calling thread's name; the kernel keeps its first 15 bytes.
Or_error::t<void (*)(const std::string&)> pr_set_name();
Or_error::t<std::string (*)()> pr_get_name();
// The signal the kernel sends this process when its parent dies.
Or_error::t<void (*)(Signal::t)> pr_set_pdeathsig();
Or_error::t<Signal::t (*)()> pr_get_pdeathsig();
// The canonical path behind the descriptor.
Or_error::t<std::string (*)(Plinth_unix::File_descr::t)> file_descr_realpath();
// The same for the descriptor under a channel.
Or_error::t<std::string (*)(const Out_channel::t&)> out_channel_realpath();
Or_error::t<std::string (*)(const In_channel::t&)> in_channel_realpath();
// Restricts a thread or process (the calling thread when absent) to the CPUs listed, numbers
// 0 to 1023; a number outside raises Invalid_argument before the call.
Or_error::t<void (*)(std::optional<Pid::t>, const std::vector<int64_t>&)> sched_setaffinity();
Or_error::t<void (*)(const std::vector<int64_t>&)> sched_setaffinity_this_thread();
// The number of "processor" lines of /proc/cpuinfo, read once per process.
Or_error::t<int64_t (*)()> cores();
// (rows, columns) of the controlling terminal.
Or_error::t<std::pair<int64_t, int64_t> (*)()> get_terminal_size();
// The dotted-quad IPv4 address of the interface.
Or_error::t<std::string (*)(const std::string&)> get_ipv4_address_for_interface();

// ---- sends on sockets without SIGPIPE, sendfile, TCP boolean options ----

struct sendfile_options {
    int64_t pos = 0;
    // The file's size minus `pos` when absent.
    std::optional<int64_t> len = std::nullopt;
};
// Copies the file range to the socket inside the kernel; the count may be short.
Or_error::t<int64_t (*)(Plinth_unix::File_descr::t file, Plinth_unix::File_descr::t socket,
                        sendfile_options)>
sendfile();

struct send_range {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// None when the send would block.
Or_error::t<std::optional<int64_t> (*)(Plinth_unix::File_descr::t, std::string_view, send_range)>
send_nonblocking_no_sigpipe();
Or_error::t<int64_t (*)(Plinth_unix::File_descr::t, std::string_view, send_range)>
send_no_sigpipe();
using string_iovec = Plinth_unix::IOVec::string_t;
Or_error::t<std::optional<int64_t> (*)(Plinth_unix::File_descr::t, const std::vector<string_iovec>&,
                                       std::optional<int64_t>)>
sendmsg_nonblocking_no_sigpipe();

enum class tcp_bool_option { TCP_CORK_ };
constexpr auto describe(parenlib::tag<tcp_bool_option>) {
    return parenlib::enumeration<tcp_bool_option>("linux_ext.tcp_bool_option", "TCP_CORK");
}
parenlib::Sexp::t sexp_of_tcp_bool_option(tcp_bool_option o);
tcp_bool_option tcp_bool_option_of_sexp(const parenlib::Sexp::t& s);
Or_error::t<bool (*)(Plinth_unix::File_descr::t, tcp_bool_option)> gettcpopt_bool();
Or_error::t<void (*)(Plinth_unix::File_descr::t, tcp_bool_option, bool)> settcpopt_bool();

}  // namespace plinth::Linux_ext
