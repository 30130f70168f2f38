/*
 * Implements the reader's life cycle and the refilling of its buffer. `use` claims a reader for
 * one read and `end_use` releases it; in between, `get_data` says whether bytes are at hand or
 * starts a refill, and `consume` advances past what was taken. A refill waits for readiness on the
 * scheduler thread or runs a blocking read on another thread, and both ways end in `finish`, which
 * turns the outcome into data, end of input or an exception. The unread bytes are the `available`
 * bytes from `pos`, and a refill overwrites the buffer from its start.
 */
#include "concurrency/unix/io/reader.hpp"

#include <cerrno>

#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/reader_refill.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"

namespace nimbic::Reader {

namespace Bigstring = plinth::Bigstring;
namespace Unix = plinth::Plinth_unix;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace State {
namespace {
// Indexed by the enumerator's value, so the order must match `State::t`, and the loop bound in
// `t_of_sexp` must match the length.
constexpr const char* names[] = {"Not_in_use", "In_use", "Closed"};
}  // namespace
parenlib::Sexp::t sexp_of_t(t s) {
    return atom(names[static_cast<int>(s)]);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_atom()) {
        for (int i = 0; i < 3; ++i) {
            if (s.text() == names[i]) {
                return static_cast<t>(i);
            }
        }
    }
    parenlib::Conv::of_sexp_error("reader.State.t_of_sexp: unexpected variant constructor", s);
}
}  // namespace State

namespace Read_result::detail {
std::optional<parenlib::Sexp::t> ok_argument(const parenlib::Sexp::t& s) {
    if (s.is_atom() && s.text() == "Eof") {
        return std::nullopt;
    }
    if (s.is_list() && s.items().size() == 2 && s.items()[0].is_atom() &&
        s.items()[0].text() == "Ok") {
        return s.items()[1];
    }
    parenlib::Conv::of_sexp_error("reader.Read_result.Z.t_of_sexp: no matching variant found", s);
}
}  // namespace Read_result::detail

Io_stats::t& io_stats() {
    static Io_stats::t stats = Io_stats::create();
    return stats;
}

namespace {
constexpr int64_t small_buf_len = 32 * 1024;
constexpr int64_t large_buf_len = 128 * 1024;
constexpr int64_t wirepack_len_len = 8;

int64_t default_buf_len(const Fd::Kind::t& kind) {
    return std::holds_alternative<Raw_fd::Kind::Char>(kind) ||
                   std::holds_alternative<Raw_fd::Kind::File>(kind)
               ? small_buf_len
               : large_buf_len;
}
}  // namespace

t create(const Fd::t& fd, create_options o) {
    int64_t buf_len = o.buf_len.value_or(default_buf_len(fd->kind));
    // Checked before any allocation. A buffer without room could never deliver data, and `finish`
    // takes a count of 0 as the end of input.
    if (buf_len <= 0) {
        Sexp_failure::raise("Reader.create got non positive buf_len",
                            list({parenlib::Conv::sexp_of_int64(buf_len), Raw_fd::sexp_of_t(fd)}));
    }
    // Until a refill brings bytes, `last_read_time` holds the start of the cycle in which the
    // reader was created.
    return std::make_shared<record>(record{
        .fd = fd,
        .id = Id::create(),
        .buf = Bigstring::t::allocate(buf_len),
        .wirepack_len_buf = Bigstring::t::allocate(wirepack_len_len),
        .wirepack_buf = Bigstring::t::allocate(Internal::initial_wirepack_buf_len),
        .last_read_time = Scheduler::cycle_start(Scheduler::t_()),
    });
}

const t& stdin_() {
    // Never destroyed: it lives as long as the process's standard input.
    static const t* r = new t(create(Fd::stdin_()));
    return *r;
}

t of_in_channel(const plinth::In_channel::t& ic, const Fd::Kind::t& kind) {
    return create(Fd::of_in_channel(ic, kind));
}

Deferred::t<t> open_file(const std::string& file, create_options o) {
    // The reader is created only once the open has succeeded. The flags do not ask for creation,
    // so the permission of 0 is never applied to a file.
    return Deferred::map(
        Unix_syscalls::openfile(file, {Unix_syscalls::open_flag::Rdonly}, {.perm = 0}),
        [o](const Fd::t& fd) { return create(fd, o); });
}

const Fd::t& fd(const t& r) {
    return r->fd;
}
Id::t id(const t& r) {
    return r->id;
}
plinth::Time::t last_read_time(const t& r) {
    return r->last_read_time;
}

void invariant(const t& r) {
    auto check = [](bool ok) {
        if (!ok) {
            throw parenlib::Assert_failure("reader", __LINE__, 0);
        }
    };
    check(r->pos >= 0);
    check(r->available >= 0);
    // With a buffer of 32768 and `pos` at 100, `available` may be at most 32668.
    check(r->pos + r->available <= r->buf.length());
}

parenlib::Sexp::t sexp_of_t(const t& r) {
    auto field = [](const char* name, parenlib::Sexp::t v) { return list({atom(name), v}); };
    // Stands in for the buffers, so the failure messages that embed this form do not carry input
    // bytes.
    parenlib::Sexp::t opaque = atom("<opaque>");
    return list(std::vector<parenlib::Sexp::t>{
        field("fd", Raw_fd::sexp_of_t(r->fd)),
        field("id", Id::sexp_of_t(r->id)),
        field("buf", opaque),
        field("pos", parenlib::Conv::sexp_of_int(r->pos)),
        field("available", parenlib::Conv::sexp_of_int(r->available)),
        field("wirepack_len_buf", opaque),
        field("wirepack_buf", opaque),
        field("state", State::sexp_of_t(r->state)),
        field("close_finished", Ivar::sexp_of_t([](unit) { return list({}); }, r->close_finished)),
        field("last_read_time", plinth::Time::sexp_of_t(r->last_read_time)),
    });
}

Deferred::t<unit> close(const t& r) {
    if (r->state != State::t::Closed) {
        // Set before the close starts, so a repeated call skips this branch and only reads the
        // ivar. The callback holds `r`, which keeps the record alive until the descriptor is
        // closed.
        r->state = State::t::Closed;
        Deferred::upon(Fd::close(r->fd), [r](unit) { Ivar::fill(r->close_finished, unit{}); });
    }
    return Ivar::read(r->close_finished);
}
Deferred::t<unit> close_finished(const t& r) {
    // Only observes: without a call to `close` this stays undetermined.
    return Ivar::read(r->close_finished);
}
bool is_closed(const t& r) {
    return r->state == State::t::Closed;
}

namespace detail {
Deferred::t<unit> lock_shared(const t& r) {
    return Unix_syscalls::lockf(r->fd, Unix_syscalls::lock_mode::Read);
}
void unlock(const t& r) {
    // `with_reader_exclusive` calls this after its function has ended, and that function may have
    // closed the reader already.
    if (Raw_fd::is_open(r->fd)) {
        Unix_syscalls::unlockf(r->fd);
    }
}
}  // namespace detail

namespace Internal {

namespace {

[[noreturn]] void unexpectedly_closed(const t& r) {
    Sexp_failure::raise("reader file descriptor was unexpectedly closed", sexp_of_t(r));
}

// The byte count and the time of the read.
using bytes_read = std::pair<int64_t, plinth::Time::t>;

// An `exception_ptr` can be examined only by rethrowing it, hence the local try block.
bool is_unix_error(const std::exception_ptr& e, int code) {
    try {
        std::rethrow_exception(e);
    } catch (const Unix::Unix_error& u) {
        return u.error() == code;
    } catch (...) {  // any other failure is not that code
        return false;
    }
}

bool is_end_of_file(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Bigstring::IOError& io) {
        // Bytes did arrive before the error, so this is not a plain end of input.
        if (io.transferred() != 0) {
            return false;
        }
        try {
            std::rethrow_exception(io.cause());
        } catch (const parenlib::End_of_file&) {
            return true;
        } catch (...) {  // a system error after no byte is a failure
            return false;
        }
    } catch (...) {  // only the buffer's transfer error carries end of file
        return false;
    }
}

// The end of every refill, on the scheduler thread.
fill finish(const t& r, const Raw_fd::with_result<bytes_read>& result) {
    if (std::holds_alternative<Raw_fd::Already_closed>(result)) {
        return fill::Eof;
    }
    if (const auto* e = std::get_if<Raw_fd::Error>(&result)) {
        // A connection reset by the peer counts as the end of input, not as a failure.
        if (is_end_of_file(e->exn) || is_unix_error(e->exn, ECONNRESET)) {
            return fill::Eof;
        }
        // The system no longer knows the descriptor although the reader did not close it through
        // `Fd`, so this is raised with the reader's state and not passed off as the end of input.
        if (is_unix_error(e->exn, EBADF)) {
            unexpectedly_closed(r);
        }
        std::rethrow_exception(e->exn);
    }
    const bytes_read& got = std::get<Raw_fd::Ok<bytes_read>>(result).value;
    Io_stats::update(io_stats(), r->fd->kind, got.first);
    // An empty read leaves `pos`, `available` and `last_read_time` as they were.
    if (got.first == 0) {
        return fill::Eof;
    }
    // The bytes were placed at the start of the buffer. Dropping the old position loses nothing,
    // because `get_data` refills only when `available` is 0.
    r->pos = 0;
    r->available = got.first;
    r->last_read_time = got.second;
    return fill::Ok;
}

// Waits for readiness, tries one read, and fills `done` with the outcome; when the read finds
// nothing, it starts over with the same `done`.
void refill_when_ready(const t& r, const Ivar::t<fill>& done) {
    Deferred::upon(
        Fd::ready_to(r->fd, Read_write::Key::t::Read), [r, done](Raw_fd::ready_to_result ready) {
            switch (ready) {
            case Raw_fd::ready_to_result::Ready:
                break;
            case Raw_fd::ready_to_result::Bad_fd:
                // Does not return, so control cannot fall into the cases below.
                unexpectedly_closed(r);
            case Raw_fd::ready_to_result::Closed:
            case Raw_fd::ready_to_result::Interrupted:
                // A wait cut short by closing or interruption looks to the caller like the end of
                // input.
                Ivar::fill(done, fill::Eof);
                return;
            }
            // A second handle on the same bytes: `finish` copies nothing back and only sets the
            // position and count.
            Bigstring::t buf = r->buf;
            Raw_fd::with_result<bytes_read> result =
                Raw_fd::syscall(r->fd,
                                [&buf](Unix::File_descr::t d) {
                                    return bytes_read{Bigstring::read_assume_fd_is_nonblocking(
                                                          d, buf, {0, buf.length()}),
                                                      Scheduler::cycle_start(Scheduler::t_())};
                                },
                                {.nonblocking = true});
            // Readiness can be reported with nothing left to read. `done` is still empty here, so
            // waiting again is invisible to the caller.
            if (const auto* e = std::get_if<Raw_fd::Error>(&result);
                e != nullptr && is_unix_error(e->exn, EAGAIN)) {
                refill_when_ready(r, done);
                return;
            }
            Ivar::fill(done, finish(r, result));
        });
}

Deferred::t<fill> refill(const t& r) {
    // Without non-blocking support a read could stall the scheduler, so the path below uses a
    // thread and only `finish` touches the reader's fields.
    if (r->fd->supports_nonblock) {
        Ivar::t<fill> done = Ivar::create<fill>();
        refill_when_ready(r, done);
        return Ivar::read(done);
    }
    Bigstring::t buf = r->buf;
    return Deferred::map(
        Fd::syscall_in_thread(r->fd, "read",
                              [buf](Unix::File_descr::t d) {
                                  // The captured handle is const inside this lambda, so a mutable
                                  // one is made for the read.
                                  Bigstring::t b = buf;
                                  int64_t n = Bigstring::read(d, b, {.pos = 0, .len = b.length()});
                                  // Takes the clock directly, whereas the path on the scheduler
                                  // thread records the start of its cycle.
                                  return bytes_read{n, plinth::Time::now()};
                              }),
        [r](const Raw_fd::with_result<bytes_read>& result) { return finish(r, result); });
}

[[noreturn]] void fail_use(const t& r, const char* why) {
    Sexp_failure::raise("can not read from reader", list({atom(why), sexp_of_t(r)}));
}

}  // namespace

std::optional<Deferred::t<fill>> get_data(const t& r) {
    // An empty optional means that bytes are at hand and no wait is needed.
    if (r->available > 0) {
        return std::nullopt;
    }
    return refill(r);
}

void consume(const t& r, int64_t n) {
    // After a refill of 500 bytes, consuming 200 leaves `pos` at 200 and `available` at 300;
    // consuming 301 next would fail here, before either field changes.
    if (n < 0 || n > r->available) {
        throw parenlib::Assert_failure("reader", __LINE__, 0);
    }
    r->pos += n;
    r->available -= n;
}

// Claims the reader, and raises if another read holds it or it is closed. Each successful claim
// needs one `end_use`.
void use(const t& r) {
    switch (r->state) {
    case State::t::In_use:
        fail_use(r, "in use");
    case State::t::Closed:
        fail_use(r, "closed");
    case State::t::Not_in_use:
        r->state = State::t::In_use;
    }
}

void end_use(const t& r) {
    switch (r->state) {
    case State::t::In_use:
        r->state = State::t::Not_in_use;
        return;
    // The reader was closed during the read; it must stay closed and not become usable again.
    case State::t::Closed:
        return;
    // A release without a matching claim is a programming error.
    case State::t::Not_in_use:
        throw parenlib::Assert_failure("reader", __LINE__, 0);
    }
}

}  // namespace Internal

}  // namespace nimbic::Reader
