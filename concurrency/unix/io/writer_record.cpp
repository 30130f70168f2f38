/*
 * Keeps a writer's bytes in order between the callers that produce them and the background job
 * that writes them. `give_buf` finds room for new bytes; when the current buffer can't take them,
 * `schedule_unscheduled` and `add_iovec` first move what is buffered into the `scheduled` queue.
 * `maybe_start_writer` schedules the job that starts the writing, and buffers given to
 * `release_buffer` can be handed out again by `new_buffer`. The rest turns the record and the
 * buffer age limit into s-expressions or binary form, and `invariant` checks counters and states
 * against each other.
 */
#include "concurrency/unix/io/writer_record.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"
#include "concurrency/kernel/objects/priority.hpp"
#include "concurrency/unix/io/writer_background.hpp"
#include "concurrency/unix/io/writer_bin.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Writer {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
namespace Conv = parenlib::Conv;

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

parenlib::Sexp::t sexp_of_syscall(const syscall_t& s) {
    if (const auto* p = std::get_if<Periodic>(&s)) {
        return list({atom("Periodic"), plinth::Span::sexp_of_t(p->span)});
    }
    return atom("Per_cycle");
}

// Leaves the buffer's contents out, so an error that prints a writer does not print its data.
parenlib::Sexp::t sexp_of_iovec(const iovec& v) {
    return plinth::Plinth_unix::IOVec::sexp_of_t(
        [](const plinth::Bigstring::t&) { return atom("<bigstring>"); }, v);
}

parenlib::Sexp::t sexp_of_scheduled(const std::deque<std::pair<iovec, Destroy_or_keep::t>>& q) {
    std::vector<parenlib::Sexp::t> xs;
    for (const auto& [v, kind] : q) {
        xs.push_back(list(
            {sexp_of_iovec(v), atom(kind == Destroy_or_keep::t::Destroy ? "Destroy" : "Keep")}));
    }
    return list(std::move(xs));
}

parenlib::Sexp::t sexp_of_flushes(const std::deque<flush_request>& q) {
    std::vector<parenlib::Sexp::t> xs;
    for (const flush_request& f : q) {
        xs.push_back(
            list({Ivar::sexp_of_t([](plinth::Time::t x) { return plinth::Time::sexp_of_t(x); },
                                  f.written),
                  Conv::sexp_of_int(f.target)}));
    }
    return list(std::move(xs));
}

parenlib::Sexp::t sexp_of_unit_ivar(const Ivar::t<unit>& i) {
    return Ivar::sexp_of_t([](unit) { return list({}); }, i);
}

// An empty list stands for absent and a one-item list for present; the element itself is not
// printed.
template <typename E>
parenlib::Sexp::t sexp_of_elt(const std::optional<E>& e) {
    return e ? list({atom("<elt>")}) : list({});
}

// The binary tags are derived from these spellings, so changing a string changes the format that
// `read` and `write` share.
constexpr int64_t at_most_tag = wirepack::Encoding::hash_variant("At_most");
constexpr int64_t unlimited_tag = wirepack::Encoding::hash_variant("Unlimited");

// Buffers of the default length are mappings of their own, whose faults and unmapping would
// cost more than the writing itself; these wait for the next `new_buffer`. Scheduler thread
// only.
constexpr size_t max_spare_buffers = 32;
// At most 32 buffers of 133,120 bytes wait here, 4,259,840 bytes in all.
std::vector<plinth::Bigstring::t>& spare_buffers() {
    static auto* spares = new std::vector<plinth::Bigstring::t>();
    return *spares;
}

[[noreturn]] void invariant_failed(const t& w, std::string_view violation) {
    Sexp_failure::raise("writer invariant failed", list({atom(violation), sexp_of_t(w)}));
}

}  // namespace

parenlib::Sexp::t sexp_of_background_writer_state(Background_writer_state::t s) {
    return parenlib::derived_sexp_of(s);
}

parenlib::Sexp::t sexp_of_buffer_age_limit(const buffer_age_limit& l) {
    if (const auto* a = std::get_if<At_most>(&l)) {
        return list({atom("At_most"), plinth::Span::sexp_of_t(a->span)});
    }
    return atom("Unlimited");
}

buffer_age_limit buffer_age_limit_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_atom() && s.text() == "Unlimited") {
        return Unlimited{};
    }
    // The size is tested before the items are indexed, so an empty or short list falls through to
    // the error.
    if (s.is_list() && s.items().size() == 2 && s.items()[0].is_atom() &&
        s.items()[0].text() == "At_most") {
        return At_most{plinth::Span::t_of_sexp(s.items()[1])};
    }
    Conv::of_sexp_error("writer.buffer_age_limit_of_sexp: expected Unlimited or (At_most span)", s);
}

// 4 bytes for the tag, plus 8 for the span's float under At_most; this must agree with what
// `write` produces.
int64_t Buffer_age_limit_form::size(const buffer_age_limit& l) {
    return std::holds_alternative<At_most>(l) ? 12 : 4;
}

wirepack::sptr Buffer_age_limit_form::write(wirepack::sptr p, wirepack::eptr e,
                                            const buffer_age_limit& l) {
    if (const auto* a = std::get_if<At_most>(&l)) {
        p = wirepack::Encoding::write_variant_tag(p, e, at_most_tag);
        return wirepack::Unsafe_write_c::bin_write_float(p, e, a->span);
    }
    return wirepack::Encoding::write_variant_tag(p, e, unlimited_tag);
}

// An unknown tag surfaces here as an error naming the type, while `read_after_tag` throws a plain
// No_variant_match and leaves the report to its caller.
buffer_age_limit Buffer_age_limit_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    const int64_t tag = wirepack::Encoding::read_variant_int(*c, e);
    try {
        return read_after_tag(c, e, tag);
    } catch (const wirepack::Common::No_variant_match&) {
        wirepack::Unsafe_read_c::raise_variant(name);
    }
}

buffer_age_limit Buffer_age_limit_form::read_after_tag(wirepack::sptr_ptr c, wirepack::eptr e,
                                                       int64_t tag) {
    if (tag == at_most_tag) {
        return At_most{wirepack::Unsafe_read_c::bin_read_float(c, e)};
    }
    if (tag == unlimited_tag) {
        return Unlimited{};
    }
    throw wirepack::Common::No_variant_match();
}

namespace detail {
// Recounts the queue in full; `scheduled_bytes` is the running total of the same sum, and
// `invariant` compares the two.
int64_t iovecs_length(const std::deque<std::pair<iovec, Destroy_or_keep::t>>& q) {
    int64_t n = 0;
    for (const auto& [v, kind] : q) {
        n += v.len;
    }
    return n;
}
}  // namespace detail

// Written by hand rather than from the record's description, so a new field has to be added here
// to show up in errors.
parenlib::Sexp::t sexp_of_t(const t& w) {
    return list({
        field("id", Id::sexp_of_t(w->id)),
        field("fd", Raw_fd::sexp_of_t(w->fd)),
        field("monitor", atom("<monitor>")),
        field("background_writer_state",
              sexp_of_background_writer_state(w->background_writer_state)),
        field("syscall", sexp_of_syscall(w->syscall)),
        field("bytes_received", Conv::sexp_of_int(w->bytes_received)),
        field("bytes_written", Conv::sexp_of_int(w->bytes_written)),
        field("scheduled", sexp_of_scheduled(w->scheduled)),
        field("scheduled_bytes", Conv::sexp_of_int(w->scheduled_bytes)),
        field("buf", atom("<bigstring>")),
        field("scheduled_back", Conv::sexp_of_int(w->scheduled_back)),
        field("back", Conv::sexp_of_int(w->back)),
        field("flushes", sexp_of_flushes(w->flushes)),
        field("close_state", parenlib::derived_sexp_of(w->close_state)),
        field("close_finished", sexp_of_unit_ivar(w->close_finished)),
        field("producers_to_flush_at_close", atom("<bag>")),
        field("flush_at_shutdown_elt", sexp_of_elt(w->flush_at_shutdown_elt)),
        field("check_buffer_age", sexp_of_elt(w->check_buffer_age)),
        field("consumer_left", sexp_of_unit_ivar(w->consumer_left)),
        field("raise_when_consumer_leaves", Conv::sexp_of_bool(w->raise_when_consumer_leaves)),
    });
}

void invariant(const t& w) {
    // The first violation is named by its field.
    auto check = [&w](const auto& d, bool ok) {
        if (!ok) {
            invariant_failed(w, parenlib::Slotgen::Field::name(d));
        }
    };
    auto unchecked = [](const auto&, const record&, const auto&) {};
    // Takes one function for each field, in the order of the record's description, so adding or
    // moving a field means changing this list at the same position.
    Fields::With_values::iter(
        *w, unchecked /* id */, unchecked /* fd */, unchecked /* monitor */,
        [&](const auto& d, const record& r, Background_writer_state::t s) {
            // Unless the writer has stopped, the unwritten bytes must agree when counted in two
            // ways: with 1,000 received and 600 written, 300 queued plus 100 unqueued in `buf`
            // make the remaining 400.
            check(d, s == Background_writer_state::t::Stopped_permanently
                         ? bytes_to_write(w) == 0
                         : r.buf.length() > 0 &&
                               bytes_to_write(w) == r.bytes_received - r.bytes_written);
        },
        unchecked /* syscall */, unchecked /* bytes_received */,
        [&](const auto& d, const record& r, int64_t n) {
            check(d, n >= 0 && n <= r.bytes_received);
        },
        [&](const auto& d, const record& r, const auto& scheduled) {
            // Writes still append to the current buffer, so no queued vector may destroy it once
            // written.
            check(d, std::ranges::all_of(scheduled, [&](const auto& queued) {
                      return !queued.first.buf.same_buffer(r.buf) ||
                             queued.second == Destroy_or_keep::t::Keep;
                  }));
        },
        [&](const auto& d, const record& r, int64_t n) {
            check(d, n == detail::iovecs_length(r.scheduled));
        },
        unchecked /* buf */,
        [&](const auto& d, const record& r, int64_t n) { check(d, n >= 0 && n <= r.back); },
        [&](const auto& d, const record& r, int64_t n) { check(d, n <= r.buf.length()); },
        unchecked /* flushes */, unchecked /* close_state */,
        [&](const auto& d, const record& r, const Ivar::t<unit>& close_finished) {
            // Holds in one direction only: Closed is set first, and `close_finished` is filled
            // after the descriptor has closed.
            check(d, r.close_state == Close_state::t::Closed || !Ivar::is_full(close_finished));
        },
        unchecked /* producers_to_flush_at_close */,
        [&](const auto& d, const record& r, const auto& elt) {
            check(d, elt.has_value() != Ivar::is_full(r.close_finished) &&
                         (!elt || plinth::Bag::Elt::value(*elt) == w));
        },
        unchecked /* check_buffer_age */,
        [&](const auto& d, const record&, const Ivar::t<unit>& consumer_left) {
            check(d, !Ivar::is_full(consumer_left) || detail::is_stopped_permanently(w));
        },
        unchecked /* raise_when_consumer_leaves */);
}

namespace detail {
// With `scheduled_back` at 100 and `back` at 160, queues 60 bytes from position 100 and leaves
// both at 160. Nothing is queued when the two are equal.
void schedule_unscheduled(const t& w, Destroy_or_keep::t kind) {
    const int64_t n = w->back - w->scheduled_back;
    if (n > 0) {
        const int64_t pos = w->scheduled_back;
        // Moved before the call because `add_iovec` requires that no bytes are left unqueued.
        w->scheduled_back = w->back;
        add_iovec(w, kind, iovec{w->buf, pos, n}, false);
    }
}

void add_iovec(const t& w, Destroy_or_keep::t kind, iovec v, bool count_bytes_as_received) {
    if (count_bytes_as_received) {
        got_bytes(w, v.len);
    }
    // Counting comes before this test, so `bytes_received` grows even when a stopped writer drops
    // the vector.
    if (is_stopped_permanently(w)) {
        return;
    }
    w->scheduled_bytes += v.len;
    w->scheduled.emplace_back(std::move(v), kind);
}

// Counts the bytes once, then picks one of three places. For a buffer of 133,120 bytes with `back`
// at 130,000, 3,120 are free: 3,000 bytes fit, 70,000 exceed half the length (66,560) and get a
// buffer of their own, and 5,000 start a new shared buffer.
std::pair<plinth::Bigstring::t, int64_t> give_buf(const t& w, int64_t n) {
    got_bytes(w, n);
    const int64_t len = w->buf.length();
    if (n <= len - w->back) {
        const int64_t pos = w->back;
        w->back += n;
        return {w->buf, pos};
    }
    if (n > len / 2) {
        // Earlier bytes must be queued ahead of the large block. They are marked Keep because the
        // buffer stays in use for the writes that follow it.
        schedule_unscheduled(w, Destroy_or_keep::t::Keep);
        plinth::Bigstring::t own = plinth::Bigstring::create(n);
        // Queued before the caller has filled it, so the bytes must be in place before the write
        // job runs.
        add_iovec(w, Destroy_or_keep::t::Destroy, iovec{own, 0, n}, false);
        return {own, 0};
    }
    // The last vector into the old buffer is the one that releases it; earlier ones into it are
    // Keep and stand ahead in the queue.
    schedule_unscheduled(w, Destroy_or_keep::t::Destroy);
    w->buf = new_buffer(len);
    w->scheduled_back = 0;
    w->back = n;
    return {w->buf, 0};
}

plinth::Bigstring::t new_buffer(int64_t len) {
    std::vector<plinth::Bigstring::t>& spares = spare_buffers();
    // A reused buffer still holds its former bytes, since nothing clears it on release or here.
    if (len == default_buf_len && !spares.empty()) {
        plinth::Bigstring::t b = std::move(spares.back());
        spares.pop_back();
        return b;
    }
    return plinth::Bigstring::create(len);
}

void release_buffer(plinth::Bigstring::t& b) {
    std::vector<plinth::Bigstring::t>& spares = spare_buffers();
    if (b.length() == default_buf_len && spares.size() < max_spare_buffers && !b.has_proxy()) {
        spares.push_back(b);
        // The caller's handle gets an empty buffer, so that it no longer refers to memory which a
        // later `new_buffer` may give to another writer.
        b = plinth::Bigstring::create(0);
        return;
    }
    plinth::Bigstring::destroy(b);
}

void maybe_start_writer(const t& w) {
    if (w->background_writer_state != Background_writer_state::t::Not_running) {
        return;
    }
    // Set before the job runs, so further writes until then add their bytes without scheduling a
    // second job.
    w->background_writer_state = Background_writer_state::t::Running;
    Monitor::schedule([w] { start_write(w); },
                      {.monitor = w->monitor, .priority = Priority::t::Low});
}
}  // namespace detail

}  // namespace nimbic::Writer
