#pragma once

// One Linux epoll instance with the bookkeeping beside it: the flags registered for each
// watched descriptor, kept equal to the kernel's, and a fixed buffer of the events the last
// wait found ready. A set belongs to one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/utility/bounded_int_table.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth::Linux_ext::Epoll {

namespace Flags {
// A set of epoll event flags as a 63-bit mask; only the low 32 bits reach the kernel.
enum class t : int64_t {};
inline constexpr t of_int(int64_t n) {
    return static_cast<t>(n);
}
inline constexpr int64_t to_int(t a) {
    return static_cast<int64_t>(a);
}
inline constexpr bool equal(t a, t b) {
    return a == b;
}
inline constexpr t empty = of_int(0);
inline constexpr t in = of_int(1);
inline constexpr t out = of_int(4);
inline constexpr t pri = of_int(2);
inline constexpr t err = of_int(8);
inline constexpr t hup = of_int(16);
// Bit 31 of the kernel's word, sign-extended.
inline constexpr t et = of_int(-(int64_t{1} << 31));
inline constexpr t oneshot = of_int(int64_t{1} << 30);
inline constexpr t operator+(t a, t b) {
    return of_int(to_int(a) | to_int(b));
}
inline constexpr t operator-(t a, t b) {
    return of_int(to_int(a) & ~to_int(b));
}
inline constexpr t intersect(t a, t b) {
    return of_int(to_int(a) & to_int(b));
}
inline constexpr t complement(t a) {
    return of_int(~to_int(a));
}
// Whether every flag of b is in a.
inline constexpr bool do_intersect(t a, t b) {
    return intersect(a, b) == b;
}
inline constexpr bool are_disjoint(t a, t b) {
    return to_int(intersect(a, b)) == 0;
}
// (in out), or ((in) (unrecognized_bits 0x2000)) when unknown bits remain.
parenlib::Sexp::t sexp_of_t(t a);
}  // namespace Flags

// The live state of a set in use.
struct In_use {
    Plinth_unix::File_descr::t epollfd;
    Bounded_int_table::t<Plinth_unix::File_descr::t, Flags::t> flags_by_fd;
    int64_t max_ready_events;
    int64_t num_ready_events = 0;
    Bigstring::t ready_events;
};
// Only the count of ready events changes after creation.
constexpr auto describe(parenlib::tag<In_use>) {
    using parenlib::field;
    return parenlib::record<In_use>("linux_ext.Epoll.live", field("epollfd", &In_use::epollfd),
                                    field("flags_by_fd", &In_use::flags_by_fd),
                                    field("max_ready_events", &In_use::max_ready_events),
                                    field("num_ready_events", &In_use::num_ready_events).mutable_(),
                                    field("ready_events", &In_use::ready_events));
}
using Fields = parenlib::Fields<In_use>;
struct Closed {};
// A set; copies refer to the same one.
using t = std::shared_ptr<std::variant<In_use, Closed>>;

// The most events one wait can report: the kernel refuses a larger count.
inline constexpr int64_t max_ready_events_limit = INT32_MAX / 12;

using create_fn = t (*)(int64_t num_file_descrs, int64_t max_ready_events);
// The set's constructor; `Ok` on Linux. `max_ready_events` runs from 1 to
// `max_ready_events_limit`; another count is refused.
Or_error::t<create_fn> create();

void close(const t& s);
void invariant(const t& s);
std::optional<Flags::t> find(const t& s, Plinth_unix::File_descr::t fd);
Flags::t find_exn(const t& s, Plinth_unix::File_descr::t fd);
// Registers the descriptor or replaces its flags; when the kernel refuses, nothing changes.
void set(const t& s, Plinth_unix::File_descr::t fd, Flags::t flags);
// Stops watching the descriptor; one never registered is left alone.
void remove(const t& s, Plinth_unix::File_descr::t fd);
template <typename F>
void iter(const t& s, F&& f);

struct Never {};
struct Immediately {};
struct After {
    Span::t span;
};
using timeout = std::variant<Never, Immediately, After>;
enum class wait_result { Ok, Timeout };
wait_result wait(const t& s, timeout to);

// f(acc, fd, flags) over the events of the last wait.
template <typename A, typename F>
A fold_ready(const t& s, A init, F&& f);
template <typename F>
void iter_ready(const t& s, F&& f) {
    fold_ready(s, 0, [&](int acc, Plinth_unix::File_descr::t fd, Flags::t flags) {
        f(fd, flags);
        return acc;
    });
}

parenlib::Sexp::t sexp_of_t(const t& s);

namespace detail {
// The live state; a closed set raises Failure "attempt to use closed epoll set".
In_use& in_use(const t& s);
}  // namespace detail

// The walks hold the set and read its live state afresh at every step: a callback that closes
// the set (freeing the table and the buffer) ends the walk.
template <typename F>
void iter(const t& s, F&& f) {
    const t held = s;
    detail::in_use(held);
    for (int64_t i = 0;; ++i) {
        const auto* l = std::get_if<In_use>(held.get());
        if (l == nullptr || i >= l->flags_by_fd.length) {
            return;
        }
        const auto entry = l->flags_by_fd.defined_entries[static_cast<size_t>(i)];
        f(static_cast<const Plinth_unix::File_descr::t&>(entry->key),
          static_cast<const Flags::t&>(entry->data));
    }
}

template <typename A, typename F>
A fold_ready(const t& s, A init, F&& f) {
    const t held = s;
    detail::in_use(held);
    for (int64_t i = 0;; ++i) {
        const auto* l = std::get_if<In_use>(held.get());
        if (l == nullptr || i >= l->num_ready_events) {
            return init;
        }
        auto fd = Plinth_unix::File_descr::of_int(
            Bigstring::unsafe_get_int32_le(l->ready_events, 12 * i + 4));
        auto flags = Flags::of_int(
            static_cast<uint32_t>(Bigstring::unsafe_get_int32_le(l->ready_events, 12 * i)));
        init = f(std::move(init), fd, flags);
    }
}

}  // namespace plinth::Linux_ext::Epoll
