/*
 * Keeps an epoll descriptor, a table of registered flags and a buffer of ready events in one
 * shared state that is either In_use or Closed. Registration changes go to the kernel first and to
 * the table second. A wait fills the buffer and records how many events it holds, and the ready
 * walks and the printer decode them by byte offset. The lookups, set, remove and wait reach the
 * state through detail::in_use, which raises on a closed set, while close, invariant and sexp_of_t
 * accept one.
 */
#include "base/plinth/lib/system/linux_ext_epoll.hpp"

#include <array>
#include <cmath>

#include <sys/epoll.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Linux_ext::Epoll {

namespace {

// The kernel's event record, 12 bytes on this platform, is what the ready buffer holds.
static_assert(sizeof(epoll_event) == 12);
// The largest count whose size in bytes still fits an int: 178956970 records take 2147483640
// bytes.
static_assert(static_cast<size_t>(max_ready_events_limit) == INT32_MAX / sizeof(epoll_event));

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
namespace File_descr = Plinth_unix::File_descr;

struct named_flag {
    Flags::t flag;
    const char* name;
};
constexpr std::array<named_flag, 7> known_flags = {{{Flags::in, "in"},
                                                    {Flags::out, "out"},
                                                    {Flags::pri, "pri"},
                                                    {Flags::err, "err"},
                                                    {Flags::hup, "hup"},
                                                    {Flags::et, "et"},
                                                    {Flags::oneshot, "oneshot"}}};

int raw(File_descr::t fd) {
    return File_descr::to_int(fd);
}

void ctl(int op, const In_use& l, File_descr::t fd, Flags::t flags) {
    epoll_event ev{};
    // The cast cuts off the sign extension of Flags::et, so -2147483648 reaches the kernel as
    // 0x80000000.
    ev.events = static_cast<uint32_t>(Flags::to_int(flags));
    // Zero-extended, the descriptor fills the low half of the data word. That half sits at byte 4
    // of the little-endian record, where the readers of the buffer look for it.
    ev.data.u64 = static_cast<uint32_t>(raw(fd));
    if (::epoll_ctl(raw(l.epollfd), op, raw(fd), &ev) == -1) {
        Plinth_unix::raise_errno("epoll_ctl");
    }
}

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

parenlib::Sexp::t sexp_of_live(const In_use& l) {
    std::vector<parenlib::Sexp::t> ready;
    for (int64_t i = 0; i < l.num_ready_events; ++i) {
        // Record i starts at byte 12 * i with its flags, and the descriptor follows 4 bytes on:
        // for i = 2 the flags are at 24 and the descriptor at 28.
        auto fd = File_descr::of_int(Bigstring::unsafe_get_int32_le(l.ready_events, 12 * i + 4));
        // Going through uint32_t keeps bit 31 from spreading into the upper half of the 64-bit
        // mask.
        auto flags = Flags::of_int(
            static_cast<uint32_t>(Bigstring::unsafe_get_int32_le(l.ready_events, 12 * i)));
        ready.push_back(list({field("file_descr", File_descr::sexp_of_t(fd)),
                              field("flags", Flags::sexp_of_t(flags))}));
    }
    return list({field("epollfd", File_descr::sexp_of_t(l.epollfd)),
                 field("flags_by_fd", Bounded_int_table::sexp_of_t(
                                          File_descr::sexp_of_t, Flags::sexp_of_t, l.flags_by_fd)),
                 field("max_ready_events", parenlib::Conv::sexp_of_int(l.max_ready_events)),
                 field("num_ready_events", parenlib::Conv::sexp_of_int(l.num_ready_events)),
                 field("ready_events", list(std::move(ready)))});
}

t create_set(int64_t num_file_descrs, int64_t max_ready_events) {
    if (max_ready_events <= 0) {
        Error::failwiths("Epoll.create got nonpositive max_ready_events", max_ready_events,
                         parenlib::Conv::sexp_of_int64);
    }
    if (max_ready_events > max_ready_events_limit) {
        Error::failwiths("Epoll.create got max_ready_events above the kernel's limit",
                         max_ready_events, parenlib::Conv::sexp_of_int64);
    }
    // The buffer and the table are made before the epoll descriptor, so an exception from either
    // leaves no descriptor open.
    Bigstring::t ready = Bigstring::create(12 * max_ready_events);
    auto table = Bounded_int_table::create<File_descr::t, Flags::t>(
        num_file_descrs, [](const File_descr::t& fd) { return int64_t{raw(fd)}; },
        File_descr::sexp_of_t);
    // Close-on-exec from the start, like every descriptor of the layer; the kernel has long
    // ignored the size hint of the older call.
    int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd == -1) {
        Plinth_unix::raise_errno("epoll_create");
    }
    return std::make_shared<std::variant<In_use, Closed>>(
        In_use{File_descr::of_int(fd), std::move(table), max_ready_events, 0, ready});
}

}  // namespace

parenlib::Sexp::t Flags::sexp_of_t(t a) {
    int64_t remaining = to_int(a);
    std::vector<parenlib::Sexp::t> names;
    // Walking backwards while inserting at the front yields the names in table order. For in + et
    // the mask is -2147483647: et matches and leaves 1, then in matches and leaves 0, giving (in
    // et). For 0x2001 only in matches, and 0x2000 is reported as unrecognized.
    for (auto it = known_flags.rbegin(); it != known_flags.rend(); ++it) {
        int64_t bits = to_int(it->flag);
        if ((remaining & bits) == bits) {
            remaining &= ~bits;
            names.insert(names.begin(), atom(it->name));
        }
    }
    if (remaining == 0) {
        return list(std::move(names));
    }
    return list({list(std::move(names)),
                 list({atom("unrecognized_bits"), atom(parenlib::format("0x%x", remaining))})});
}

Or_error::t<create_fn> create() {
    return Or_error::return_(static_cast<create_fn>(create_set));
}

// The reference points into the shared variant, so it must not be used after a close of any copy
// of the set.
In_use& detail::in_use(const t& s) {
    if (auto* l = std::get_if<In_use>(s.get())) {
        return *l;
    }
    throw parenlib::Failure("attempt to use closed epoll set");
}

void close(const t& s) {
    if (auto* l = std::get_if<In_use>(s.get())) {
        // Copied out first, because the assignment below destroys the In_use that l points to. The
        // set already counts as closed when the descriptor is closed, so a second call does
        // nothing even if that close raised.
        File_descr::t fd = l->epollfd;
        *s = Closed{};
        Plinth_unix::close(fd);
    }
}

void invariant(const t& s) {
    const auto* l = std::get_if<In_use>(s.get());
    if (l == nullptr) {
        return;
    }
    auto check = [](bool ok) {
        if (!ok) {
            throw parenlib::Assert_failure("linux_ext_epoll", __LINE__, 0);
        }
    };
    // The descriptor and the ready buffer have nothing to check.
    auto unchecked = [](const auto&, const In_use&, const auto&) {};
    try {
        // The callbacks are matched to the fields by position, in the order of describe(In_use); a
        // field added or moved there needs the same change here.
        Fields::With_values::iter(
            *l, unchecked /* epollfd */,
            [](const auto&, const In_use&, const auto& table) {
                Bounded_int_table::invariant(table);
            },
            [&](const auto&, const In_use&, int64_t n) { check(n > 0); },
            [&](const auto&, const In_use&, int64_t n) { check(n >= 0); },
            unchecked /* ready_events */);
    } catch (...) {
        Error::failwiths(
            "Epoll.invariant failed",
            list({parenlib::Conv::sexp_of_exn(std::current_exception()), sexp_of_live(*l)}),
            [](const parenlib::Sexp::t& x) { return x; });
    }
}

std::optional<Flags::t> find(const t& s, File_descr::t fd) {
    return Bounded_int_table::find(detail::in_use(s).flags_by_fd, fd);
}

Flags::t find_exn(const t& s, File_descr::t fd) {
    return Bounded_int_table::find_exn(detail::in_use(s).flags_by_fd, fd);
}

void set(const t& s, File_descr::t fd, Flags::t flags) {
    In_use& l = detail::in_use(s);
    // The kernel first: a refused registration leaves the table as the kernel has it.
    bool present = Bounded_int_table::mem(l.flags_by_fd, fd);
    // The table decides the operation, since the kernel refuses ADD for a registered descriptor
    // (EEXIST) and MOD for an unregistered one (ENOENT). A descriptor should therefore be removed
    // before it is closed: the kernel forgets it once its last duplicate is closed, but the table
    // does not.
    ctl(present ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, l, fd, flags);
    Bounded_int_table::set(l.flags_by_fd, fd, flags);
}

void remove(const t& s, File_descr::t fd) {
    In_use& l = detail::in_use(s);
    // Asking the kernel to delete an unknown descriptor would fail with ENOENT. If the deletion
    // raises, the table entry stays.
    if (Bounded_int_table::mem(l.flags_by_fd, fd)) {
        ctl(EPOLL_CTL_DEL, l, fd, Flags::empty);
    }
    Bounded_int_table::remove(l.flags_by_fd, fd);
}

// Turns the timeout into milliseconds: -1 blocks without limit, 0 (Immediately) only polls. Spans
// are rounded up, so 0.0001 s waits 1 ms instead of becoming a poll that a caller's loop would
// spin on. A bad span raises before the set is looked at, even when it is closed.
wait_result wait(const t& s, timeout to) {
    int ms = 0;
    if (std::holds_alternative<Never>(to)) {
        ms = -1;
    } else if (const auto* after = std::get_if<After>(&to)) {
        if (after->span < 0.0) {
            throw Plinth_unix::Unix_error(EINVAL, "negative timeout", Span::to_string(after->span));
        }
        // NaN passes the test above, because its comparison with 0.0 is false.
        if (std::isnan(after->span)) {
            throw Plinth_unix::Unix_error(EINVAL, "epoll_wait", Span::to_string(after->span));
        }
        // Spans beyond the kernel's 32-bit count of milliseconds (+inf among them) wait as long
        // as it allows.
        ms = Plinth_unix::System_value::of_float<int>(std::ceil(after->span * 1000.0))
                 .value_or(INT32_MAX);
    }
    In_use& l = detail::in_use(s);
    // Reset before the call, so that a failed wait, for instance one interrupted by a signal, does
    // not leave the previous events to be walked again.
    l.num_ready_events = 0;
    int n = ::epoll_wait(raw(l.epollfd), reinterpret_cast<epoll_event*>(l.ready_events.data()),
                         static_cast<int>(l.ready_events.length() / 12), ms);
    if (n == -1) {
        Plinth_unix::raise_errno("epoll_wait");
    }
    l.num_ready_events = n;
    return n == 0 ? wait_result::Timeout : wait_result::Ok;
}

parenlib::Sexp::t sexp_of_t(const t& s) {
    if (const auto* l = std::get_if<In_use>(s.get())) {
        return list({atom("In_use"), sexp_of_live(*l)});
    }
    return atom("Closed");
}

}  // namespace plinth::Linux_ext::Epoll
