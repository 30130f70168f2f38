/*
 * Creates descriptor records in the scheduler's table, waits for their readiness and closes them.
 * Both kinds of wait begin in `start_watching`, which gives either an immediate answer or an ivar
 * to be filled later. `close` marks the record, ends its watches and leaves the real work to a
 * function stored in the record's state, run once nothing uses the descriptor. The end of that
 * work is seen through the record's `close_finished` ivar, which every call to `close` returns.
 */
#include "concurrency/unix/scheduler/fd.hpp"

#include <cassert>
#include <optional>

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic {

namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::list;
using plinth::unit;

namespace {

// Blocks in `fstat`, so `infer_using_stat` runs it on a helper thread, while `standard_fd` calls
// it directly. A listening socket is Passive, any other socket Active. Whatever is not a character
// device, FIFO or socket, such as a directory, counts as File.
Raw_fd::Kind::t kind_of_stat(Raw_fd::File_descr fd) {
    namespace Kind = Raw_fd::Kind;
    switch (Unix::fstat(fd).st_kind) {
    case Unix::file_kind::S_CHR:
        return Kind::Char{};
    case Unix::file_kind::S_FIFO:
        return Kind::Fifo{};
    case Unix::file_kind::S_SOCK:
        return Kind::Socket{Unix::getsockopt(fd, Unix::socket_bool_option::SO_ACCEPTCONN_)
                                ? Kind::socket_state::Passive
                                : Kind::socket_state::Active};
    default:
        return Kind::File{};
    }
}

template <typename V, typename F>
void debug(const char* message, const V& value, F sexp_of) {
    // With debugging off, the value is never converted to an S-expression.
    if (Debug::fd()) {
        Debug::log(message, value, sexp_of);
    }
}

parenlib::Sexp::t sexp_of_fd_key(const std::pair<Fd::t, Read_write::Key::t>& p) {
    return list({Raw_fd::sexp_of_t(p.first), Read_write::Key::sexp_of_t(p.second)});
}

// The close of a record with no use left: an active socket is shut down first, then the
// descriptor is closed, both on helper threads. Errors go to `monitor`.
std::function<Deferred::t<unit>()> close_function(Raw_fd::File_descr d, Raw_fd::Kind::t kind,
                                                  Monitor::t monitor) {
    const auto* socket = std::get_if<Raw_fd::Kind::Socket>(&kind);
    // Worked out when the close is requested, so a kind set earlier by `Fd::replace` counts. The
    // returned function holds the descriptor, this flag and the monitor, not the record whose
    // state stores it.
    bool active_socket = socket != nullptr && socket->state == Raw_fd::Kind::socket_state::Active;
    return [d, active_socket, monitor] {
        auto shutdown = [d, active_socket] {
            if (!active_socket) {
                return Deferred::unit_();
            }
            return In_thread::syscall_exn("shutdown", [d] {
                Unix::shutdown(d, Unix::shutdown_command::SHUTDOWN_ALL);
                return unit{};
            });
        };
        // Never retried: after an interrupted close the descriptor is gone already.
        auto close = [d] {
            // Uses `run` and not `syscall_exn`, which retries on interruption: by then the number
            // may belong to a newly opened file, and a second close would hit that one.
            return In_thread::run(
                [d] {
                    Unix::close(d);
                    return unit{};
                },
                {.name = "close"});
        };
        // `protect` runs the close even when the shutdown fails, and `try_with` turns an error
        // into a value. The result is therefore determined on failure too, and whoever waits for
        // the close is not left hanging.
        return Deferred::map(
            Monitor::try_with([shutdown, close] { return Monitor::protect(shutdown, close); },
                              {.name = "Fd.close"}),
            [monitor](const Monitor::detail::outcome<unit>& r) {
                if (r.is_error()) {
                    Monitor::send_exn(monitor, Monitor::extract_exn(r.error_value()));
                }
                return unit{};
            });
    };
}

struct standard {
    int descr;
    const char* info;
};

Fd::t standard_fd(standard which) {
    Raw_fd::File_descr d = Unix::File_descr::of_int(which.descr);
    return Fd::create(kind_of_stat(d), d, plinth::Info::of_string(which.info));
}

Fd::t of_channel(Raw_fd::File_descr d, Raw_fd::Kind::t kind, const char* info) {
    return Fd::create(std::move(kind), d, plinth::Info::of_string(info));
}

Deferred::t<Fd::t> of_channel_auto(Raw_fd::File_descr d, const char* info) {
    // The record is made only after `fstat` answers, so the descriptor has to stay open until
    // then. `info` is captured as a bare pointer and must live as long; the callers pass string
    // literals.
    return Deferred::map(Raw_fd::Kind::infer_using_stat(d),
                         [d, info](const Raw_fd::Kind::t& k) { return of_channel(d, k, info); });
}

// What a watch request answered: a result now, or the ivar the main loop fills.
using started = std::variant<Raw_fd::ready_to_result, Ivar::t<Raw_fd::ready_to_result>>;

// Asks the scheduler to watch one direction and reduces its reply to a result or an ivar. A
// direction has room for one waiter, so a second request raises.
started start_watching(const Fd::t& fd, Read_write::Key::t k) {
    debug("Fd.start_watching", std::pair(fd, k), sexp_of_fd_key);
    Unix_scheduler::t& s = Fd::detail::scheduler();
    namespace Start = Unix_scheduler::Start_watching;
    Start::t r = Unix_scheduler::request_start_watching(s, fd, k);
    if (std::holds_alternative<Start::Already_watching>(r)) {
        Sexp_failure::raise("cannot watch an fd already being watched",
                            list({Raw_fd::sexp_of_t(fd), Unix_scheduler::sexp_of_t(s)}));
    }
    if (std::holds_alternative<Start::Already_closed>(r)) {
        return Raw_fd::ready_to_result::Closed;
    }
    if (std::holds_alternative<Start::Unsupported>(r)) {
        // A descriptor that cannot be polled is reported ready at once, so the caller goes
        // straight on to its system call.
        return Raw_fd::ready_to_result::Ready;
    }
    return std::get<Start::Watching>(r).ready;
}

}  // namespace

Deferred::t<Raw_fd::Kind::t> Raw_fd::Kind::infer_using_stat(File_descr fd) {
    return In_thread::syscall_exn("fstat", [fd] { return kind_of_stat(fd); });
}

namespace Fd {

Unix_scheduler::t& detail::scheduler() {
    return Unix_scheduler::the_one_and_only(false);
}

void detail::syscall_in_thread_closed(const t& fd) {
    Sexp_failure::raise("Fd.syscall_in_thread_exn of a closed fd", sexp_of_t(fd));
}

// The call's own errors come back inside the `In_thread::syscall` result. An exception around that
// result means that the helper-thread machinery itself raised, which `syscall_in_thread` treats as
// a bug.
void detail::syscall_in_thread_bug(const std::exception_ptr& e) {
    Sexp_failure::raise("Fd.syscall_in_thread bug -- should be impossible",
                        Sexp_failure::sexp_of_exn(e));
}

std::string to_string(const t& fd) {
    return parenlib::Sexp::to_string_hum(sexp_of_t(fd));
}

t create(Kind::t kind, File_descr fd, plinth::Info::t info) {
    return Unix_scheduler::create_fd(detail::scheduler(), std::move(kind), fd, std::move(info));
}

Deferred::t<unit> close(const t& fd) {
    debug("Fd.close", fd, sexp_of_t);
    // A repeated close skips all this and merely waits for the first one, whose monitor keeps
    // receiving the errors.
    if (is_open(fd)) {
        // The state changes before the watches are stopped, so a new wait made from now on is
        // answered Closed.
        Raw_fd::set_state(fd, State::Close_requested{
                                  close_function(fd->file_descr, fd->kind, Monitor::current())});
        Unix_scheduler::t& s = detail::scheduler();
        for (Read_write::Key::t k : {Read_write::Key::t::Read, Read_write::Key::t::Write}) {
            // Waiters in either direction are answered Closed instead of waiting on a descriptor
            // about to disappear.
            Unix_scheduler::request_stop_watching(s, fd, k, ready_to_result::Closed);
        }
        // Closing may have to wait for system calls still in progress, such as those counted by
        // `with_file_descr_deferred`; their end brings the count down through
        // `dec_num_active_syscalls_fd`.
        Unix_scheduler::maybe_start_closing_fd(s, fd);
    }
    return close_finished(fd);
}

Deferred::t<unit> close_finished(const t& fd) {
    return Ivar::read(fd->close_finished);
}

const t& stdin_() {
    // Kept in a static because `create` fails while descriptor 0 already has a record in the
    // table; the same holds for the two functions below.
    static const t fd = standard_fd({0, "<stdin>"});
    return fd;
}
const t& stdout_() {
    static const t fd = standard_fd({1, "<stdout>"});
    return fd;
}
const t& stderr_() {
    static const t fd = standard_fd({2, "<stderr>"});
    return fd;
}

Deferred::t<ready_to_result> ready_to(const t& fd, Read_write::Key::t k) {
    debug("Fd.ready_to", std::pair(fd, k), sexp_of_fd_key);
    started w = start_watching(fd, k);
    if (const auto* now = std::get_if<ready_to_result>(&w)) {
        return Deferred::return_(*now);
    }
    return Deferred::map(Ivar::read(std::get<1>(w)), [](ready_to_result r) {
        // Interrupted is only requested by `ready_to_interruptible`, and it cannot share a
        // direction with this wait.
        assert(r != ready_to_result::Interrupted);
        return r;
    });
}

Deferred::t<ready_to_result> ready_to_interruptible(const t& fd, Read_write::Key::t k,
                                                    Deferred::t<unit> interrupt) {
    debug("Fd.ready_to_interruptible", std::pair(fd, k), sexp_of_fd_key);
    started w = start_watching(fd, k);
    // An immediate answer wins even if `interrupt` is already determined.
    if (const auto* now = std::get_if<ready_to_result>(&w)) {
        return Deferred::return_(*now);
    }
    Ivar::t<ready_to_result> ready = std::get<1>(w);
    std::vector<Deferred::choice<bool>> cs;
    cs.push_back(Deferred::make_choice(interrupt, [](unit) { return true; }));
    cs.push_back(Deferred::make_choice(Ivar::read(ready), [](ready_to_result) { return false; }));
    return Deferred::bind(Deferred::choose(cs), [fd, k, ready](bool interrupted) {
        // Readiness may arrive between the choice and this callback. The ivar is then full, and
        // its result is kept instead of asking for an interruption.
        if (interrupted && Ivar::is_empty(ready)) {
            Unix_scheduler::request_stop_watching(detail::scheduler(), fd, k,
                                                  ready_to_result::Interrupted);
        }
        // Answers from the ivar, not with Interrupted directly, so the caller hears what the
        // scheduler actually recorded for this watch.
        return Ivar::read(ready);
    });
}

// The record refers to the channel's own descriptor, not a duplicate, so closing the record also
// closes it under the channel.
t of_in_channel(const plinth::In_channel::t& c, Kind::t kind) {
    return of_channel(Unix::fd_of_in_channel(c), std::move(kind), "<of_in_channel>");
}
t of_out_channel(const plinth::Out_channel::t& c, Kind::t kind) {
    return of_channel(Unix::fd_of_out_channel(c), std::move(kind), "<of_out_channel>");
}
Deferred::t<t> of_in_channel_auto(const plinth::In_channel::t& c) {
    return of_channel_auto(Unix::fd_of_in_channel(c), "<of_in_channel>");
}
Deferred::t<t> of_out_channel_auto(const plinth::Out_channel::t& c) {
    return of_channel_auto(Unix::fd_of_out_channel(c), "<of_out_channel>");
}

// The descriptor is handed out without counting a use, so a later `close` does not wait for the
// caller. `with_file_descr_deferred` is the way to hold it open across a deferred.
File_descr file_descr_exn(const t& fd) {
    if (!is_open(fd)) {
        Sexp_failure::raise("Fd.file_descr_exn on already closed fd", sexp_of_t(fd));
    }
    return fd->file_descr;
}

int64_t to_int_exn(const t& fd) {
    return Unix::File_descr::to_int(file_descr_exn(fd));
}

void replace(const t& fd, Kind::t kind, plinth::Info::t info) {
    if (!is_open(fd)) {
        Sexp_failure::raise("Fd.replace got closed fd",
                            list({sexp_of_t(fd), Kind::sexp_of_t(kind),
                                  Unix_scheduler::sexp_of_t(detail::scheduler())}));
    }
    // Changed in place, so every holder of the record sees the new kind, and `close` uses it to
    // decide whether to shut the socket down.
    fd->kind = std::move(kind);
    // Replacements nest: an info a replaced by b and then by c shows c, with b under
    // "previously_was" and a one level further down.
    fd->info = plinth::Info::create("replaced", std::pair(std::move(info), fd->info),
                                    [](const std::pair<plinth::Info::t, plinth::Info::t>& p) {
                                        return list({plinth::Info::sexp_of_t(p.first),
                                                     list({parenlib::Sexp::atom("previously_was"),
                                                           plinth::Info::sexp_of_t(p.second)})});
                                    });
}

}  // namespace Fd
}  // namespace nimbic
