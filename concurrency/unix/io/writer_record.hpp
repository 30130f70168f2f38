#pragma once

// The writer record: a buffered output channel over one descriptor. Writing operations copy
// into `buf` or queue vectors and return at once; a background job drains the queue with
// vectored writes and keeps the byte counters from which flushes are decided. Everything here
// runs on the scheduler thread under the scheduler lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/containers/bag.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/common.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/raw_fd.hpp"

namespace nimbic::Writer {

using plinth::unit;
using Id = plinth::Unique_id::Int<struct writer_id_tag>;
using iovec = plinth::Bigstring::iovec;

namespace Background_writer_state {
enum class t { Not_running, Running, Stopped_permanently };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("writer.background_writer_state", "Not_running", "Running",
                                    "Stopped_permanently");
}
}  // namespace Background_writer_state
parenlib::Sexp::t sexp_of_background_writer_state(Background_writer_state::t s);

// When the next write may start after a partial drain.
struct Per_cycle {};
struct Periodic {
    plinth::Span::t span;
};
using syscall_t = std::variant<Per_cycle, Periodic>;

struct At_most {
    plinth::Span::t span;
};
struct Unlimited {};
using buffer_age_limit = std::variant<At_most, Unlimited>;
// Unlimited or (At_most <span>); the binary form is in writer_bin.hpp.
parenlib::Sexp::t sexp_of_buffer_age_limit(const buffer_age_limit& l);
buffer_age_limit buffer_age_limit_of_sexp(const parenlib::Sexp::t& s);

namespace Close_state {
enum class t { Open, Closed_and_flushing, Closed };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("writer.close_state", "Open", "Closed_and_flushing", "Closed");
}
}  // namespace Close_state
// What happens to a queued vector's buffer once the vector is completely written.
namespace Destroy_or_keep {
enum class t { Destroy, Keep };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("writer.destroy_or_keep", "Destroy", "Keep");
}
}  // namespace Destroy_or_keep

struct flush_request {
    Ivar::t<plinth::Time::t> written;
    int64_t target;
};

struct record;
using t = std::shared_ptr<record>;
namespace detail {
// The writer's buffer-age watchdog, writer_age.hpp.
struct check_record;
using check = std::shared_ptr<check_record>;
}  // namespace detail
using producer = std::function<Deferred::t<unit>()>;

struct record {
    record(Id::t id, Raw_fd::t fd, Monitor::t monitor, syscall_t syscall, plinth::Bigstring::t buf,
           bool raise_when_consumer_leaves)
        : id(id), fd(std::move(fd)), monitor(std::move(monitor)), syscall(std::move(syscall)),
          buf(std::move(buf)), raise_when_consumer_leaves(raise_when_consumer_leaves) {}
    const Id::t id;
    Raw_fd::t fd;
    const Monitor::t monitor;
    Background_writer_state::t background_writer_state = Background_writer_state::t::Not_running;
    const syscall_t syscall;
    int64_t bytes_received = 0;
    int64_t bytes_written = 0;
    std::deque<std::pair<iovec, Destroy_or_keep::t>> scheduled;
    int64_t scheduled_bytes = 0;
    plinth::Bigstring::t buf;
    // Bytes of `buf` before this position are covered by queued (or written) vectors.
    int64_t scheduled_back = 0;
    // Bytes from `scheduled_back` up to here are not queued yet; writes append here.
    int64_t back = 0;
    std::deque<flush_request> flushes;
    Close_state::t close_state = Close_state::t::Open;
    const Ivar::t<unit> close_finished = Ivar::create<unit>();
    plinth::Bag::t<producer> producers_to_flush_at_close = plinth::Bag::create<producer>();
    std::optional<plinth::Bag::Elt::t<t>> flush_at_shutdown_elt;
    std::optional<plinth::Bag::Elt::t<detail::check>> check_buffer_age;
    const Ivar::t<unit> consumer_left = Ivar::create<unit>();
    bool raise_when_consumer_leaves;
};
constexpr auto describe(parenlib::tag<record>) {
    using parenlib::field;
    using R = record;
    return parenlib::record<R>(
        "writer.t", field("id", &R::id), field("fd", &R::fd).mutable_(),
        field("monitor", &R::monitor),
        field("background_writer_state", &R::background_writer_state).mutable_(),
        field("syscall", &R::syscall), field("bytes_received", &R::bytes_received).mutable_(),
        field("bytes_written", &R::bytes_written).mutable_(),
        field("scheduled", &R::scheduled).mutable_(),
        field("scheduled_bytes", &R::scheduled_bytes).mutable_(), field("buf", &R::buf).mutable_(),
        field("scheduled_back", &R::scheduled_back).mutable_(), field("back", &R::back).mutable_(),
        field("flushes", &R::flushes), field("close_state", &R::close_state).mutable_(),
        field("close_finished", &R::close_finished),
        field("producers_to_flush_at_close", &R::producers_to_flush_at_close),
        field("flush_at_shutdown_elt", &R::flush_at_shutdown_elt).mutable_(),
        field("check_buffer_age", &R::check_buffer_age).mutable_(),
        field("consumer_left", &R::consumer_left),
        field("raise_when_consumer_leaves", &R::raise_when_consumer_leaves).mutable_());
}
using Fields = parenlib::Fields<record>;

// Vectors of more bytes than this are written on a helper thread.
inline constexpr int64_t thread_write_threshold = 262'144;
inline constexpr int64_t default_buf_len = 133'120;

inline Id::t id(const t& w) {
    return w->id;
}
inline const Raw_fd::t& fd(const t& w) {
    return w->fd;
}
inline const Monitor::t& monitor(const t& w) {
    return w->monitor;
}
inline int64_t bytes_written(const t& w) {
    return w->bytes_written;
}
inline int64_t bytes_to_write(const t& w) {
    return w->scheduled_bytes + w->back - w->scheduled_back;
}
inline void set_raise_when_consumer_leaves(const t& w, bool b) {
    w->raise_when_consumer_leaves = b;
}
inline Deferred::t<unit> consumer_left(const t& w) {
    return Ivar::read(w->consumer_left);
}
parenlib::Sexp::t sexp_of_t(const t& w);
// Raises "writer invariant failed" with the first violation and the writer.
void invariant(const t& w);

// ---- the bookkeeping shared by every writing operation; callers only see its effects ----

namespace detail {
inline bool is_stopped_permanently(const t& w) {
    return w->background_writer_state == Background_writer_state::t::Stopped_permanently;
}
int64_t iovecs_length(const std::deque<std::pair<iovec, Destroy_or_keep::t>>& q);
inline parenlib::Sexp::t sexp_of_writer(const t& w) {
    return sexp_of_t(w);
}
inline void got_bytes(const t& w, int64_t n) {
    w->bytes_received += n;
}
// Queues the unqueued bytes of `buf` as one vector, not counted as received.
void schedule_unscheduled(const t& w, Destroy_or_keep::t kind);
// Requires no unqueued bytes, so that queue order is write order. A stopped writer drops it.
void add_iovec(const t& w, Destroy_or_keep::t kind, iovec v, bool count_bytes_as_received);
// A place for exactly `n` > 0 more bytes, counted as received: the buffer and a position.
std::pair<plinth::Bigstring::t, int64_t> give_buf(const t& w, int64_t n);
// A buffer of `len` bytes: a released one of the default length when there is one.
plinth::Bigstring::t new_buffer(int64_t len);
// Gives back a buffer that is completely written: default-length ones are kept for reuse, up
// to a few megabytes for the whole process, the others are released at once.
void release_buffer(plinth::Bigstring::t& b);
// Starts the background writer unless it runs or has stopped for good.
void maybe_start_writer(const t& w);
}  // namespace detail

}  // namespace nimbic::Writer
