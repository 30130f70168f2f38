#pragma once

// The scheduler's record of one open descriptor: what it refers to, whether it may be made
// non-blocking, its open/closing/closed state, what each direction is watched for, and how
// many uses are in progress, so that it is closed only when nothing uses it. Records are read
// and written only by the thread holding the scheduler lock.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/scheduler/read_write.hpp"
#include "concurrency/unix/scheduler/syscall.hpp"

namespace nimbic::Raw_fd {

using File_descr = plinth::Plinth_unix::File_descr::t;
using plinth::unit;

namespace Kind {
enum class socket_state { Unconnected, Bound, Passive, Active };
struct Char {};
struct Fifo {};
// A regular file, or anything that is always ready.
struct File {};
struct Socket {
    socket_state state;
};
using t = std::variant<Char, Fifo, File, Socket>;
// Char, Fifo, File or (Socket <state>).
parenlib::Sexp::t sexp_of_t(const t& k);
}  // namespace Kind

namespace State {
struct Open {};
struct Close_requested {
    // Performs the actual close.
    std::function<Deferred::t<unit>()> close;
};
struct Closed {};
using t = std::variant<Open, Close_requested, Closed>;
parenlib::Sexp::t sexp_of_t(const t& s);
bool is_open(const t& s);
// Only Open to Close_requested and Close_requested to Closed.
bool transition_is_allowed(const t& from, const t& to);
}  // namespace State

// How a wait for one direction ended.
enum class ready_to_result { Ready, Bad_fd, Closed, Interrupted };
parenlib::Sexp::t sexp_of_ready_to_result(ready_to_result r);

namespace Watching {
struct Not_watching {};
struct Watching {
    Ivar::t<ready_to_result> ready;
};
// The wait has ended or been cancelled; the watcher has not been told yet.
struct Stop_requested {};
using t = std::variant<Not_watching, Watching, Stop_requested>;
parenlib::Sexp::t sexp_of_t(const t& w);
void invariant(const t& w);
}  // namespace Watching

struct record {
    const File_descr file_descr;
    plinth::Info::t info;
    Kind::t kind;
    const bool supports_nonblock;
    bool have_set_nonblock = false;
    State::t state = State::Open{};
    Read_write::Mutable::t<Watching::t> watching = {Watching::Not_watching{},
                                                    Watching::Not_watching{}};
    bool watching_has_changed = false;
    int64_t num_active_syscalls = 0;
    const Ivar::t<unit> close_finished = Ivar::create<unit>();
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    return parenlib::record<record>(
        "raw_fd.t", field("file_descr", &record::file_descr),
        field("info", &record::info).mutable_(), field("kind", &record::kind).mutable_(),
        field("supports_nonblock", &record::supports_nonblock),
        field("have_set_nonblock", &record::have_set_nonblock).mutable_(),
        field("state", &record::state).mutable_(), field("watching", &record::watching),
        field("watching_has_changed", &record::watching_has_changed).mutable_(),
        field("num_active_syscalls", &record::num_active_syscalls).mutable_(),
        field("close_finished", &record::close_finished));
}
using Fields = parenlib::Fields<record>;
// Copies name the same record.
using t = std::shared_ptr<record>;

// A new record, registered nowhere; `supports_nonblock` is false for terminals, files and
// bound sockets.
t create(Kind::t kind, File_descr fd, plinth::Info::t info);
bool equal(const t& a, const t& b);
int64_t to_int(const t& fd);
bool is_open(const t& fd);
// True as soon as a close has been requested.
bool is_closed(const t& fd);
// Fails with "Fd.set_state attempted disallowed state transition".
void set_state(const t& fd, State::t s);
template <typename A = unit>
struct Ok {
    A value;
};
struct Already_closed {};
struct Error {
    std::exception_ptr exn;
};
std::variant<Ok<>, Already_closed> inc_num_active_syscalls(const t& fd);
bool watching(const t& fd, Read_write::Key::t k);
// Switches the descriptor to non-blocking mode once; fails for one that does not support it.
void set_nonblock_if_necessary(const t& fd);
void invariant(const t& fd);
parenlib::Sexp::t sexp_of_t(const t& fd);

struct with_options {
    bool nonblocking = false;
};

template <typename A>
using with_result = std::variant<Ok<A>, Error, Already_closed>;

[[noreturn]] void already_closed(const t& fd);

namespace detail {
template <typename F, typename Run>
auto run_on_open(const t& fd, with_options o, F&& f, Run&& run)
    -> with_result<std::invoke_result_t<F&, File_descr>> {
    using A = std::invoke_result_t<F&, File_descr>;
    if (!is_open(fd)) {
        return Already_closed{};
    }
    try {
        if (o.nonblocking) {
            set_nonblock_if_necessary(fd);
        }
        return Ok<A>{run([&] { return f(fd->file_descr); })};
    } catch (...) {
        return Error{std::current_exception()};
    }
}
template <typename R>
auto value_exn(const t& fd, R r) {
    if (std::holds_alternative<Already_closed>(r)) {
        already_closed(fd);
    }
    if (auto* e = std::get_if<Error>(&r)) {
        std::rethrow_exception(e->exn);
    }
    return std::move(std::get<0>(r).value);
}
template <typename G>
auto restarted(G&& g) {
    auto r = Syscall::syscall(g);
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return std::move(r).ok_value();
}
}  // namespace detail

// Runs `f` on the descriptor, in the calling thread, unless a close has been requested.
template <typename F>
auto with_file_descr(const t& fd, F&& f, with_options o = {}) {
    return detail::run_on_open(fd, o, f, [](auto&& g) { return g(); });
}
// The value of `with_file_descr`; a closed descriptor fails with "already closed".
template <typename F>
auto with_file_descr_exn(const t& fd, F&& f, with_options o = {}) {
    return detail::value_exn(fd, with_file_descr(fd, f, o));
}
// As `with_file_descr`, retrying `f` while a signal interrupts it.
template <typename F>
auto syscall(const t& fd, F&& f, with_options o = {}) {
    return detail::run_on_open(fd, o, f, [](auto&& g) { return detail::restarted(g); });
}
template <typename F>
auto syscall_exn(const t& fd, F&& f, with_options o = {}) {
    return detail::value_exn(fd, syscall(fd, f, o));
}

}  // namespace nimbic::Raw_fd
