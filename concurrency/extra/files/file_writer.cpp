/*
 * Puts a failure switch in front of a buffered writer on a file. Creation opens the file under a
 * new monitor, attaches an error handler and enters the writer in a process-wide list. The handler
 * sets the record's flag and fills its ivar; writes consult the flag, and flushes both. Closing
 * waits for a flush or a failure, closes the underlying writer and only then takes it off the
 * list, so its bytes are counted until the end.
 */
#include "concurrency/extra/files/file_writer.hpp"

#include <vector>

#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/unix/syscalls/unix_files.hpp"

namespace nimbic::File_writer {

namespace {

using Unix_syscalls::open_flag;

// Writers are records of the scheduler, which the exit's destructors must not release.
plinth::Bag::t<Writer::t>& open_writers() {
    static auto* bag = new plinth::Bag::t<Writer::t>(plinth::Bag::create<Writer::t>());
    return *bag;
}

// Writes at most every 0.1 s, batching what comes meanwhile.
constexpr plinth::Span::t write_period = 0.1;

t make(const Fd::t& fd, const Monitor::t& m) {
    t w = std::make_shared<record>(
        record{Writer::create(fd, {.syscall = Writer::Periodic{write_period}}), m});
    // Weak: the writer's monitor holds this handler, and the record holds the writer.
    std::weak_ptr<record> weak = w;
    Monitor::detail::stream_iter(Monitor::errors(Writer::monitor(w->writer)),
                                 [weak](const std::exception_ptr& e) {
                                     t w = weak.lock();
                                     // Errors after the first stop here, which also keeps the ivar
                                     // from being filled twice. If the record is already gone,
                                     // `lock` gives null and nothing is done.
                                     if (w && !w->failed) {
                                         // Set before the fill and the report, so that code they
                                         // set off already finds the writes switched off.
                                         w->failed = true;
                                         Ivar::fill(w->failure, unit{});
                                         Monitor::send_exn(w->monitor, e);
                                     }
                                 });
    w->listed = plinth::Bag::add(open_writers(), w->writer);
    return w;
}

}  // namespace

Deferred::t<t> create(const std::string& file, create_options o) {
    Monitor::t m = Monitor::create(
        {.info = plinth::Info::create("Nimbic.File_writer", file, parenlib::Conv::sexp_of_string)});
    // Both modes create a missing file; they differ in whether existing content is kept.
    std::vector<open_flag> flags = {o.append ? open_flag::Append : open_flag::Trunc,
                                    open_flag::Wronly, open_flag::Creat};
    return Monitor::within_(
        [file, flags, m] {
            return Deferred::map(Unix_syscalls::openfile(file, flags, {.perm = 0644}),
                                 [m](const Fd::t& fd) { return make(fd, m); });
        },
        {.monitor = m});
}

void write(const t& w, std::string_view s) {
    // A dropped write gives its caller no sign; the error shows only at the monitor and in the
    // `failed` flag.
    if (!w->failed) {
        Writer::write(w->writer, s);
    }
}
void write_substring(const t& w, const plinth::Substring::t& s) {
    if (!w->failed) {
        Writer::write_substring(w->writer, s);
    }
}
void write_bigsubstring(const t& w, const plinth::Bigsubstring::t& s) {
    if (!w->failed) {
        Writer::write_bigsubstring(w->writer, s);
    }
}
void schedule_bigstring(const t& w, const plinth::Bigstring::t& b) {
    if (!w->failed) {
        Writer::schedule_bigstring(w->writer, b);
    }
}
void write_sexp(const t& w, const parenlib::Sexp::t& s, bool hum) {
    if (!w->failed) {
        Writer::write_sexp(w->writer, s, hum);
    }
}

// Sums over the list, so a failed writer still counts until its close completes.
int64_t bytes_to_write() {
    int64_t n = 0;
    plinth::Bag::iter(open_writers(), [&n](const Writer::t& w) { n += Writer::bytes_to_write(w); });
    return n;
}

Deferred::t<unit> flushed(const t& w) {
    if (w->failed) {
        return Deferred::unit_();
    }
    // Whichever comes first ends the wait: with the flush alone, a writer that fails midway could
    // leave the caller waiting for bytes that never go out.
    return Deferred::any_unit(
        std::vector<Deferred::t<unit>>{Writer::flushed(w->writer), Ivar::read(w->failure)});
}

Deferred::t<unit> close(const t& w) {
    // Holding `w` by value keeps the record, with its ivar and its place in the list, alive until
    // the close completes.
    return Deferred::bind(flushed(w), [w](unit) {
        // A failed writer's bytes never go: its own final flush must not wait for them.
        return Deferred::map(Writer::close(w->writer, {.force_close = Ivar::read(w->failure)}),
                             [w](unit) {
                                 // When two closes overlap, the second finds the place already
                                 // reset and does not remove it again.
                                 if (w->listed) {
                                     plinth::Bag::remove(open_writers(), *w->listed);
                                     w->listed.reset();
                                 }
                                 return unit{};
                             });
    });
}

parenlib::Sexp::t sexp_of_t(const t& w) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("writer"), Writer::sexp_of_t(w->writer)}),
                 list({atom("monitor"), Monitor::sexp_of_t(w->monitor)}),
                 list({atom("failed"), parenlib::Conv::sexp_of_bool(w->failed)})});
}

}  // namespace nimbic::File_writer
