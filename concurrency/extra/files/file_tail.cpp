/*
 * Runs each tail as a chain of deferred callbacks around one shared record. A cycle queries the
 * status, reads until the position reaches the known length, then waits for the rest of the delay
 * before starting again, so the queries and reads of one tail never overlap. A separate periodic
 * check warns when the reading falls behind. There is no stop flag: an error closes the pipe, and
 * the steps test for a closed pipe before going on.
 */
#include "concurrency/extra/files/file_tail.hpp"

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/kernel/pipes/throttle.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"
#include "concurrency/unix/syscalls/unix_stat.hpp"

namespace nimbic::File_tail {

namespace {

using plinth::unit;
using updates = Batch::t<Update::t>;

constexpr int64_t max_concurrent_file_operations = 50;
constexpr plinth::Span::t null_read_retry_delay = 0.2;
// Zero bytes still there after this long are taken for the file's real contents.
constexpr plinth::Span::t null_read_give_up = 10.0;

// Every status query and read of every tail of the process is one job. A kernel record, so
// the exit's destructors never release it.
const Throttle::t& tail_throttle() {
    // A failed job, such as opening a missing file, is reported to its own tail; continue_on_error
    // keeps the shared throttle working for the others.
    static auto* th = new Throttle::t(Throttle::create(
        {.continue_on_error = true, .max_concurrent_jobs = max_concurrent_file_operations}));
    return *th;
}

// Compares with the length last reported, not the file's present one. The position may lie beyond
// it: with an offset of 100 in a file of 40 bytes, nothing is read until a query reports more than
// 100.
bool need_to_read(const t& tail) {
    return tail->file_pos < tail->file_len;
}
bool am_alive(const t& tail) {
    return !Pipe::is_closed(tail->pipe_w);
}

// The result lets the caller wait for the pipe to take the updates. On a closed pipe they are
// dropped and the result is ready at once.
Deferred::t<unit> write(const t& tail, const updates& us) {
    if (!am_alive(tail)) {
        return Deferred::unit_();
    }
    return Pipe::write_(tail->pipe_w, us);
}
// Does not wait for the pipe, so warnings and errors are never held up by a slow reader.
void send(const t& tail, Update::t u) {
    updates us = Batch::create<Update::t>(1);
    Batch::enqueue(us, std::move(u));
    (void)write(tail, us);
}
void warning(const t& tail, Warning::t w) {
    send(tail, Update::Warning{tail->file, std::move(w)});
}
// The order matters: write drops what comes after the close, so closing first would lose the
// error.
void error(const t& tail, Error::t e) {
    send(tail, Update::Error{tail->file, std::move(e)});
    Pipe::close(tail->pipe_w);
}

// One status query with its checks; false once an error has ended the tail.
Deferred::t<bool> stat(const t& tail, bool initial) {
    const std::string file = tail->file;
    Deferred::t<Monitor::detail::outcome<Unix_syscalls::Stats::t>> queried =
        Monitor::try_with([file] {
            // Opens the name and queries the descriptor, so inode and size belong to the same file
            // even if the name is changed meanwhile.
            return Throttle::enqueue(tail_throttle(), [file] {
                return Unix_syscalls::with_file(
                    file, {Unix_syscalls::open_flag::Rdonly},
                    [](const Fd::t& fd) { return Unix_syscalls::fstat(fd); });
            });
        });
    return Deferred::map(queried, [tail, initial](const auto& r) {
        if (r.is_error()) {
            error(tail, Error::Stat_failed{Monitor::extract_exn(r.error_value())});
            return false;
        }
        const Unix_syscalls::Stats::t& st = r.ok_value();
        // Tested before the size, since a replacement is often shorter and would be reported as
        // shrunk. The first query has no earlier inode to compare with.
        if (!initial && !tail->ignore_inode_change && st.ino != tail->file_inode) {
            error(tail, Error::File_replaced{});
            return false;
        }
        tail->file_inode = st.ino;
        // The known length starts at 0, so the first query cannot fail here. With
        // ignore_inode_change a shorter replacement still ends the tail.
        if (st.size < tail->file_len) {
            error(tail, Error::File_shrank{});
            return false;
        }
        if (st.size > tail->file_len) {
            tail->file_len = st.size;
            tail->most_recent_file_len_increase = Wall_clock::now();
            // Allows one more Reached_eof for this growth.
            tail->need_to_report_eof = true;
        }
        return true;
    });
}

// One positioned read into `read_buf` on a helper thread; the count of bytes read.
Deferred::t<int64_t> read_once(const t& tail) {
    // The record outlives the read: the caller's continuation holds it.
    std::string* buf = &tail->read_buf;
    // The job gets copies of the name and position, and the buffer is the one part of the record
    // that the helper thread touches. The throttle is outside, so a job waiting for its turn
    // occupies no thread.
    return Throttle::enqueue(tail_throttle(), [file = tail->file, pos = tail->file_pos, buf] {
        return In_thread::run([file, pos, buf] {
            namespace U = plinth::Plinth_unix;
            return U::with_file(file, {U::open_flag::O_RDONLY_}, [pos, buf](U::File_descr::t fd) {
                U::lseek(fd, pos, U::seek_command::SEEK_SET_);
                return U::read(fd, *buf);
            });
        });
    });
}

// The updates of one read that found no zero byte (or gave up waiting for them to go).
void read_step(const t& tail, plinth::Time::t began, bool held_back,
               const Ivar::t<updates>& result) {
    // Leaves result unfilled, so whatever waits on it never runs and the chain ends here.
    if (!am_alive(tail)) {
        return;
    }
    Deferred::upon(read_once(tail), [tail, began, held_back, result](int64_t n) {
        // The caller found the position below the known length, so an empty read means the file
        // has been cut since the query.
        if (n == 0) {
            error(tail, Error::File_shrank{});
            return;
        }
        // Searches the first n bytes, because the rest of the buffer may still hold an earlier
        // read.
        if (tail->retry_null_reads &&
            plinth::String::contains(tail->read_buf, '\0', {.pos = 0, .len = n})) {
            // began stays the same through all retries, so d is the whole delay. With a tolerance
            // of 1 s, retries at about 0.2 to 0.8 s pass silently and later ones warn, until 10 s
            // have gone by.
            const plinth::Span::t d = Wall_clock::now() - began;
            if (d < null_read_give_up) {
                if (d >= tail->null_read_tolerance) {
                    warning(tail, Warning::Delayed_due_to_null_reads_for{d});
                }
                // file_pos has not moved, so the retry reads the same place again.
                Deferred::upon(Clock::after(null_read_retry_delay), [tail, began, result](unit) {
                    read_step(tail, began, true, result);
                });
                return;
            }
        }
        // May pass file_len when the file grew after the query; the next query then catches up.
        tail->file_pos += n;
        if (held_back) {
            warning(tail, Warning::No_longer_delayed_due_to_null_reads{});
        }
        // Filled once, since the retry path returned above. The caller writes the data after this,
        // so the warning comes before it in the pipe.
        Ivar::fill(result, Chunker::feed(tail->chunker, tail->read_buf, 0, n));
    });
}
Deferred::t<updates> read(const t& tail) {
    Ivar::t<updates> result = Ivar::create<updates>();
    read_step(tail, Wall_clock::now(), false, result);
    return Ivar::read(result);
}

// Repeats through its own callbacks, one buffer per round. caught_up stays unfilled when the tail
// ends, which also keeps the status loop from continuing.
void read_while_needed_step(const t& tail, const Ivar::t<unit>& caught_up) {
    if (!am_alive(tail)) {
        return;
    }
    if (!need_to_read(tail)) {
        // Cleared before the warning, so later cycles without growth stay quiet. An empty file
        // gets its warning too, as the flag starts out true.
        if (tail->need_to_report_eof) {
            tail->need_to_report_eof = false;
            warning(tail, Warning::Reached_eof{});
        }
        Ivar::fill(caught_up, unit{});
        return;
    }
    // Catches failures of the retried reads as well as the first.
    Deferred::upon(Monitor::try_with([tail] { return read(tail); }),
                   [tail, caught_up](const Monitor::detail::outcome<updates>& r) {
                       if (r.is_error()) {
                           error(tail, Error::Read_failed{Monitor::extract_exn(r.error_value())});
                           return;
                       }
                       // The next read waits until the pipe has accepted this one's updates, so a
                       // slow reader slows the reading instead of letting data pile up.
                       Deferred::upon(write(tail, r.ok_value()), [tail, caught_up](unit) {
                           read_while_needed_step(tail, caught_up);
                       });
                   });
}
Deferred::t<unit> read_while_needed(const t& tail) {
    Ivar::t<unit> caught_up = Ivar::create<unit>();
    read_while_needed_step(tail, caught_up);
    return Ivar::read(caught_up);
}

void start_stat_loop(const t& tail) {
    if (!am_alive(tail)) {
        return;
    }
    // Started before the query: a cycle lasts `read_delay` or as long as its work.
    Deferred::t<unit> timer = Clock::after(tail->read_delay);
    Deferred::upon(stat(tail, false), [tail, timer](bool ok) {
        if (!ok) {
            return;
        }
        Deferred::upon(read_while_needed(tail), [tail, timer](unit) {
            // With a delay of 0.5 s, work of 0.2 s leaves 0.3 s to wait, while work of 0.8 s finds
            // the timer expired and the next cycle follows at once.
            Deferred::upon(timer, [tail](unit) { start_stat_loop(tail); });
        });
    });
}

void start_eof_latency_check(const t& tail) {
    // Weak: the repetition lives until the pipe closes, and must not keep the record alive.
    std::weak_ptr<record> weak = tail;
    Clock::every(tail->eof_latency_tolerance,
                 [weak] {
                     t tail = weak.lock();
                     // The record is gone or nothing is left unread.
                     if (!tail || !need_to_read(tail)) {
                         return;
                     }
                     const plinth::Span::t d =
                         Wall_clock::now() - tail->most_recent_file_len_increase;
                     // Counted from the latest growth seen, so new growth restarts it. With a
                     // tolerance of 5 s and growth 1 s after the start, the check at 5 s sees 4 s
                     // and stays silent; the one at 10 s sees 9 s and warns if data is still
                     // unread.
                     if (d > tail->eof_latency_tolerance) {
                         warning(tail, Warning::Did_not_reach_eof_for{d});
                     }
                 },
                 {.stop = Pipe::closed(tail->pipe_w)});
}

void start_reading(const t& tail, start_position start) {
    Deferred::upon(stat(tail, true), [tail, start](bool ok) {
        if (!ok) {
            return;
        }
        // End means the length found by the first query, so bytes appended between create and that
        // query are skipped. Beginning needs no case, as the position starts at 0.
        if (std::holds_alternative<End>(start)) {
            tail->file_pos = tail->file_len;
        } else if (const auto* o = std::get_if<Offset>(&start)) {
            tail->file_pos = o->offset;
        }
        // Started after the position is set; before that, a tail starting at the end would seem to
        // have the whole file unread.
        start_eof_latency_check(tail);
        start_stat_loop(tail);
    });
}

}  // namespace

Pipe::Reader::t<Update::t> create(const std::string& file, const create_options& o) {
    // A read into an empty buffer would return 0 bytes, which read_step takes for a shrunken file.
    if (o.read_buf_len <= 0) {
        throw parenlib::Invalid_argument("File_tail.create: read_buf_len <= 0");
    }
    if (!(o.eof_latency_tolerance > 0)) {
        throw parenlib::Invalid_argument("File_tail.create: eof_latency_tolerance <= 0");
    }
    auto [r, w] = Pipe::create<Update::t>();
    t tail = std::make_shared<record>(record{
        .file = file,
        .read_delay = o.read_delay,
        .retry_null_reads = o.retry_null_reads,
        .chunker = Chunker::create(o.split_lines),
        .pipe_w = w,
        .ignore_inode_change = o.ignore_inode_change,
        .eof_latency_tolerance = o.eof_latency_tolerance,
        .null_read_tolerance = o.null_read_tolerance,
        .read_buf = std::string(static_cast<size_t>(o.read_buf_len), '\0'),
    });
    // Does not wait for the first query, so a missing file appears as an error in the pipe, not as
    // an exception here. From now on the pending callbacks keep the record alive.
    start_reading(tail, o.start);
    return r;
}

void invariant(const t& tail) {
    try {
        Chunker::invariant(tail->chunker);
        // The position is not compared with the length, since it may rightly be the larger.
        if (tail->file_len < 0 || tail->file_pos < 0) {
            throw parenlib::Assert_failure("file_tail", __LINE__, 0);
        }
    } catch (...) {
        // Has to be called inside the handler, where the failed check is still the current
        // exception.
        Sexp_failure::raise_current("invariant failed", sexp_of_t(tail));
    }
}

parenlib::Sexp::t sexp_of_t(const t& tail) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    namespace Conv = parenlib::Conv;
    auto field = [](const char* name, parenlib::Sexp::t v) { return list({atom(name), v}); };
    return list({
        field("file", atom(tail->file)),
        field("read_delay", plinth::Span::sexp_of_t(tail->read_delay)),
        field("retry_null_reads", Conv::sexp_of_bool(tail->retry_null_reads)),
        field("chunker", Chunker::sexp_of_t(tail->chunker)),
        field("pipe_w", Pipe::sexp_of_t(Update::sexp_of_t, tail->pipe_w)),
        field("ignore_inode_change", Conv::sexp_of_bool(tail->ignore_inode_change)),
        field("eof_latency_tolerance", plinth::Span::sexp_of_t(tail->eof_latency_tolerance)),
        field("null_read_tolerance", plinth::Span::sexp_of_t(tail->null_read_tolerance)),
        field("read_buf", atom(tail->read_buf)),
        field("file_pos", Conv::sexp_of_int64(tail->file_pos)),
        field("file_len", Conv::sexp_of_int64(tail->file_len)),
        field("most_recent_file_len_increase",
              plinth::Time::sexp_of_t(tail->most_recent_file_len_increase)),
        field("file_inode", Conv::sexp_of_int(tail->file_inode)),
        field("need_to_report_eof", Conv::sexp_of_bool(tail->need_to_report_eof)),
    });
}

}  // namespace nimbic::File_tail
