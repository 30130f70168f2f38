#pragma once

// A buffered reader over one descriptor. Every read answers a deferred and never blocks the
// scheduler thread: descriptors that can be made non-blocking are read on the scheduler thread
// when they are ready, the others on a pool thread. One public read runs at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/io_stats.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Reader {

using plinth::unit;

struct id_tag {};
using Id = plinth::Unique_id::Int63<id_tag>;

namespace State {
enum class t { Not_in_use, In_use, Closed };
parenlib::Sexp::t sexp_of_t(t s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace State

namespace Read_result {
template <typename A>
struct Ok {
    A value;
    bool operator==(const Ok&) const = default;
};
struct Eof {
    bool operator==(const Eof&) const = default;
};
template <typename A>
using t = std::variant<Ok<A>, Eof>;

template <typename A>
t<std::decay_t<A>> return_(A&& v) {
    return Ok<std::decay_t<A>>{std::forward<A>(v)};
}
template <typename A, typename F>
auto bind(const t<A>& r, F f) -> std::invoke_result_t<F&, const A&> {
    if (const auto* ok = std::get_if<Ok<A>>(&r)) {
        return f(ok->value);
    }
    return Eof{};
}
template <typename A, typename F>
auto map(const t<A>& r, F f) -> t<std::invoke_result_t<F&, const A&>> {
    return bind(r, [&f](const A& v) { return return_(f(v)); });
}

namespace detail {
struct basis {
    template <typename A, typename F>
    static auto bind(const t<A>& r, F f) {
        return Read_result::bind(r, std::move(f));
    }
    template <typename A>
    static t<std::decay_t<A>> return_(A&& v) {
        return Read_result::return_(std::forward<A>(v));
    }
};
using monad = plinth::Monad::Make<t, basis>;
}  // namespace detail

template <typename A>
t<A> join(const t<t<A>>& r) {
    return detail::monad::join<A>(r);
}
template <typename A>
t<unit> ignore(const t<A>& r) {
    return detail::monad::ignore<A>(r);
}
// The values in order, or `Eof` at the first `Eof`.
template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& rs) {
    return detail::monad::all<A>(rs);
}
inline t<unit> all_ignore(const std::vector<t<unit>>& rs) {
    return detail::monad::all_ignore(rs);
}

// `r >>= f` is `bind(r, f)`, `r | f` is `map(r, f)`.
namespace Monad_infix {
template <typename A, typename F>
auto operator>>=(const t<A>& r, F f) {
    return Read_result::bind(r, std::move(f));
}
template <typename A, typename F>
auto operator|(const t<A>& r, F f) {
    return Read_result::map(r, std::move(f));
}
}  // namespace Monad_infix
using Monad_infix::operator>>=;
using Monad_infix::operator|;
// Eof, or (Ok <value>).
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& r) {
    if (const auto* ok = std::get_if<Ok<A>>(&r)) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("Ok"), sexp_of_a(ok->value)});
    }
    return parenlib::Sexp::atom("Eof");
}
namespace detail {
// Whether `s` is the Eof form; otherwise the argument of the (Ok <value>) form. Raises the
// conversion error located at the type for anything else.
std::optional<parenlib::Sexp::t> ok_argument(const parenlib::Sexp::t& s);
}  // namespace detail
template <typename A, typename F>
t<A> t_of_sexp(F&& a_of_sexp, const parenlib::Sexp::t& s) {
    if (std::optional<parenlib::Sexp::t> arg = detail::ok_argument(s)) {
        return Ok<A>{a_of_sexp(*arg)};
    }
    return Eof{};
}
}  // namespace Read_result

struct record {
    const Fd::t fd;
    const Id::t id;
    plinth::Bigstring::t buf;
    int64_t pos = 0;
    int64_t available = 0;
    const plinth::Bigstring::t wirepack_len_buf;
    plinth::Bigstring::t wirepack_buf;
    State::t state = State::t::Not_in_use;
    const Ivar::t<unit> close_finished = Ivar::create<unit>();
    plinth::Time::t last_read_time;
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    using R = record;
    return parenlib::record<R>(
        "reader.t", field("fd", &R::fd), field("id", &R::id), field("buf", &R::buf).mutable_(),
        field("pos", &R::pos).mutable_(), field("available", &R::available).mutable_(),
        field("wirepack_len_buf", &R::wirepack_len_buf),
        field("wirepack_buf", &R::wirepack_buf).mutable_(), field("state", &R::state).mutable_(),
        field("close_finished", &R::close_finished),
        field("last_read_time", &R::last_read_time).mutable_());
}
using Fields = parenlib::Fields<record>;
// Copies name the same reader.
using t = std::shared_ptr<record>;

// The byte counts of every reader of the process.
Io_stats::t& io_stats();

struct create_options {
    // Default: 32 KiB for character devices and files, 128 KiB for pipes and sockets.
    std::optional<int64_t> buf_len = std::nullopt;
};
// No system call. Fails with "Reader.create got non positive buf_len".
t create(const Fd::t& fd, create_options o = {});
// The reader of standard input, the same one on every call.
const t& stdin_();
t of_in_channel(const plinth::In_channel::t& ic, const Fd::Kind::t& kind);
// Opens the file read-only on a pool thread.
Deferred::t<t> open_file(const std::string& file, create_options o = {});

const Fd::t& fd(const t& r);
Id::t id(const t& r);
plinth::Time::t last_read_time(const t& r);
// Checks that the unconsumed bytes lie within the buffer.
void invariant(const t& r);
parenlib::Sexp::t sexp_of_t(const t& r);

// Starts closing the descriptor once; every call answers the same deferred.
Deferred::t<unit> close(const t& r);
Deferred::t<unit> close_finished(const t& r);
bool is_closed(const t& r);

// f(), then the reader closed (and its close awaited), whether f succeeded or not.
template <typename F>
auto with_close(const t& r, F f) -> std::invoke_result_t<F&> {
    return Monitor::protect(std::move(f), [r] { return close(r); });
}

namespace detail {
// Takes a shared lock from the current position to the end of the file, however far it grows.
Deferred::t<unit> lock_shared(const t& r);
// Gives the lock back when the descriptor is still open, without waiting.
void unlock(const t& r);
}  // namespace detail

// f() holding a shared lock on the file, which is given back afterwards.
template <typename F>
auto with_reader_exclusive(const t& r, F f) -> std::invoke_result_t<F&> {
    return Deferred::bind(detail::lock_shared(r), [r, f = std::move(f)](unit) mutable {
        return Monitor::protect(std::move(f), [r] {
            detail::unlock(r);
            return Deferred::unit_();
        });
    });
}

struct with_file_options {
    std::optional<int64_t> buf_len = std::nullopt;
    bool exclusive = false;
};
// f of a reader on `file`, closed whatever f does.
template <typename F>
auto with_file(const std::string& file, F f, with_file_options o = {})
    -> std::invoke_result_t<F&, const t&> {
    bool exclusive = o.exclusive;
    return Deferred::bind(open_file(file, {.buf_len = o.buf_len}), [f = std::move(f),
                                                                    exclusive](const t& r) mutable {
        return with_close(r, [r, f = std::move(f), exclusive]() mutable {
            if (exclusive) {
                return with_reader_exclusive(r, [r, f = std::move(f)]() mutable { return f(r); });
            }
            return f(r);
        });
    });
}

}  // namespace nimbic::Reader
