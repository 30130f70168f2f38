/*
 * Keeps the rules for one descriptor's record: `create` settles whether it may be non-blocking,
 * `set_state` moves it one way from open to close requested to closed, and
 * `inc_num_active_syscalls` admits new uses only while it is open. The state, the watched
 * directions and the count of active uses are tied together, and `invariant` spells out those
 * ties. Failures carry the record rendered by `sexp_of_t`, so the converters here serve both the
 * debug log and the error reports.
 */
#include "concurrency/unix/scheduler/raw_fd.hpp"

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Raw_fd {

namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

bool kind_supports_nonblock(const Kind::t& k) {
    if (const auto* s = std::get_if<Kind::Socket>(&k)) {
        return s->state != Kind::socket_state::Bound;
    }
    return !std::holds_alternative<Kind::File>(k);
}

}  // namespace

parenlib::Sexp::t Kind::sexp_of_t(const t& k) {
    static const char* const states[] = {"Unconnected", "Bound", "Passive", "Active"};
    if (const auto* s = std::get_if<Socket>(&k)) {
        return list({atom("Socket"), atom(states[static_cast<int>(s->state)])});
    }
    // Indexed by position in the variant, so the order must match it; Socket, at index 3, has
    // already returned and needs no entry here.
    static const char* const names[] = {"Char", "Fifo", "File"};
    return atom(names[k.index()]);
}

parenlib::Sexp::t State::sexp_of_t(const t& s) {
    if (std::holds_alternative<Close_requested>(s)) {
        return list({atom("Close_requested"), atom("<fun>")});
    }
    return atom(std::holds_alternative<Open>(s) ? "Open" : "Closed");
}

bool State::is_open(const t& s) {
    return std::holds_alternative<Open>(s);
}

// Open straight to Closed is refused, and so is a second Close_requested, so a caller has to check
// the state before asking for a close again.
bool State::transition_is_allowed(const t& from, const t& to) {
    return (std::holds_alternative<Open>(from) && std::holds_alternative<Close_requested>(to)) ||
           (std::holds_alternative<Close_requested>(from) && std::holds_alternative<Closed>(to));
}

parenlib::Sexp::t sexp_of_ready_to_result(ready_to_result r) {
    static const char* const names[] = {"Ready", "Bad_fd", "Closed", "Interrupted"};
    return atom(names[static_cast<int>(r)]);
}

parenlib::Sexp::t Watching::sexp_of_t(const t& w) {
    if (const auto* x = std::get_if<Watching>(&w)) {
        return list({atom("Watching"), Ivar::sexp_of_t(sexp_of_ready_to_result, x->ready)});
    }
    return atom(std::holds_alternative<Not_watching>(w) ? "Not_watching" : "Stop_requested");
}

// A wait still marked Watching must have an empty `ready`: whoever fills it has to move the
// direction out of Watching as well.
void Watching::invariant(const t& w) {
    try {
        if (const auto* x = std::get_if<Watching>(&w); x != nullptr && Ivar::is_full(x->ready)) {
            throw parenlib::Assert_failure("raw_fd", __LINE__, 0);
        }
    } catch (...) {
        Sexp_failure::raise_current("Watching.invariant failed", sexp_of_t(w));
    }
}

t create(Kind::t kind, File_descr fd, plinth::Info::t info) {
    // Settled once, since the field is const: a later change of `kind` does not revise it. A
    // terminal is refused whatever its kind.
    bool nonblock = !Unix::isatty(fd) && kind_supports_nonblock(kind);
    auto r = std::make_shared<record>(record{
        .file_descr = fd, .info = std::move(info), .kind = kind, .supports_nonblock = nonblock});
    if (Debug::fd()) {
        Debug::log_sexp("Fd.create", sexp_of_t(r));
    }
    return r;
}

// Compares record identity, not descriptor numbers: the system reuses a number after a close, so
// two records may hold the same one.
bool equal(const t& a, const t& b) {
    return a == b;
}

int64_t to_int(const t& fd) {
    return Unix::File_descr::to_int(fd->file_descr);
}

bool is_open(const t& fd) {
    return State::is_open(fd->state);
}

bool is_closed(const t& fd) {
    return !is_open(fd);
}

void set_state(const t& fd, State::t s) {
    if (Debug::fd()) {
        Debug::log_sexp("Fd.set_state", list({State::sexp_of_t(s), sexp_of_t(fd)}));
    }
    if (!State::transition_is_allowed(fd->state, s)) {
        Sexp_failure::raise("Fd.set_state attempted disallowed state transition",
                            list({sexp_of_t(fd), State::sexp_of_t(s)}));
    }
    fd->state = std::move(s);
}

// Once a close is requested no new use is admitted here, and Already_closed leaves the count
// untouched.
std::variant<Ok<>, Already_closed> inc_num_active_syscalls(const t& fd) {
    if (!is_open(fd)) {
        return Already_closed{};
    }
    ++fd->num_active_syscalls;
    return Ok<>{};
}

// Stop_requested still counts as watching, because the watcher has not been told to stop yet.
bool watching(const t& fd, Read_write::Key::t k) {
    return !std::holds_alternative<Watching::Not_watching>(Read_write::get(fd->watching, k));
}

void set_nonblock_if_necessary(const t& fd) {
    if (!fd->supports_nonblock) {
        Sexp_failure::raise(
            "Fd.set_nonblock_if_necessary called on fd that does not support nonblock",
            sexp_of_t(fd));
    }
    // The flag is raised only after the call succeeds, so a failed switch is tried again next
    // time.
    if (!fd->have_set_nonblock) {
        Unix::set_nonblock(fd->file_descr);
        fd->have_set_nonblock = true;
    }
}

void already_closed(const t& fd) {
    Sexp_failure::raise("already closed", sexp_of_t(fd));
}

void invariant(const t& fd) {
    try {
        auto check = [](bool ok) {
            if (!ok) {
                throw parenlib::Assert_failure("raw_fd", __LINE__, 0);
            }
        };
        check(fd->supports_nonblock || !fd->have_set_nonblock);
        Read_write::iter(fd->watching, Watching::invariant);
        // Each watched direction must be covered by an active use: with both read and write
        // watched, a count of 1 fails and 2 passes.
        int64_t watched =
            Read_write::fold(fd->watching, int64_t{0}, [](int64_t n, const Watching::t& w) {
                return n + (std::holds_alternative<Watching::Not_watching>(w) ? 0 : 1);
            });
        check(fd->num_active_syscalls >= watched);
        bool closed = std::holds_alternative<State::Closed>(fd->state);
        // Nothing may be in progress once closed, and `close_finished` may be filled only in that
        // state; closed with it still empty is allowed.
        check(!closed || fd->num_active_syscalls == 0);
        check(closed || Ivar::is_empty(fd->close_finished));
    } catch (...) {
        Sexp_failure::raise_current("Fd.invariant failed", sexp_of_t(fd));
    }
}

parenlib::Sexp::t sexp_of_t(const t& fd) {
    using parenlib::Conv::sexp_of_bool;
    return list({field("file_descr", Unix::File_descr::sexp_of_t(fd->file_descr)),
                 field("info", plinth::Info::sexp_of_t(fd->info)),
                 field("kind", Kind::sexp_of_t(fd->kind)),
                 field("supports_nonblock", sexp_of_bool(fd->supports_nonblock)),
                 field("have_set_nonblock", sexp_of_bool(fd->have_set_nonblock)),
                 field("state", State::sexp_of_t(fd->state)),
                 field("watching", Read_write::sexp_of_t(Watching::sexp_of_t, fd->watching)),
                 field("watching_has_changed", sexp_of_bool(fd->watching_has_changed)),
                 field("num_active_syscalls", parenlib::Conv::sexp_of_int(fd->num_active_syscalls)),
                 field("close_finished",
                       Ivar::sexp_of_t([](unit) { return parenlib::Conv::sexp_of_unit(); },
                                       fd->close_finished))});
}

}  // namespace nimbic::Raw_fd
