/*
 * Outputs are closures that put a whole batch into a writer's buffer first and then return a
 * deferred for the flush, so waiting happens once per batch and not once per message. The file
 * output opens a writer for each batch, while the others reuse one. `combine` starts every output
 * on the same batch before waiting for them together, and keeps their failures apart through
 * `guarded`.
 */
#include "concurrency/extra/log/log_output.hpp"

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace nimbic::Log::Output {

t create(t f) {
    return f;
}

const t& screen() {
    static const t out = [](const Messages& messages) {
        bool to_stdout = false;
        bool to_stderr = false;
        Batch::iter(messages, [&](const Message::t& m) {
            bool error = m.level == Level::t::Error;
            (error ? to_stderr : to_stdout) = true;
            detail::basic_write(format::Text, error ? Writer::stderr_() : Writer::stdout_(), m);
        });
        // Every stream the batch used, so that a flush of the log covers its errors too.
        std::vector<Deferred::t<unit>> flushes;
        // A batch of Info, Error, Info sets both flags and waits for two flushes; one with only
        // Info messages waits for standard output alone.
        if (to_stdout) {
            flushes.push_back(Writer::flushed(Writer::stdout_()));
        }
        if (to_stderr) {
            flushes.push_back(Writer::flushed(Writer::stderr_()));
        }
        return Deferred::List::all_unit(std::move(flushes));
    };
    return out;
}

// The closure holds its own copy of the writer handle, so the writer record lives at least as long
// as the output.
t writer(format f, const Writer::t& w) {
    return [f, w](const Messages& messages) {
        Batch::iter(messages, [&](const Message::t& m) { detail::basic_write(f, w, m); });
        return Writer::flushed(w);
    };
}

t file(format f, const std::string& filename) {
    return [f, filename](const Messages& messages) {
        return Deferred::map(detail::append_to_file(f, filename, messages),
                             [](int64_t) { return unit{}; });
    };
}

namespace {
// Determined once the output is done with the batch or has failed.
Deferred::t<unit> guarded(const t& o, const Messages& messages) {
    // `Now` runs the output inside this call and not in a later job, which is what makes `combine`
    // call its outputs in order.
    return Deferred::map(
        Monitor::try_with([o, messages] { return o(messages); }, {.run = Monitor::run::Now}),
        [](const Monitor::detail::outcome<unit>& r) {
            if (r.is_error()) {
                // The error is passed on and the result is still unit, so whoever waits for the
                // batch is released after a failure too.
                Monitor::send_exn(Monitor::current(), Monitor::extract_exn(r.error_value()));
            }
            return unit{};
        });
}
}  // namespace

namespace detail {
t combine(std::vector<t> outputs) {
    return [outputs = std::move(outputs)](const Messages& messages) {
        std::vector<Deferred::t<unit>> results;
        results.reserve(outputs.size());
        for (const t& o : outputs) {
            // If the second of three outputs fails, its entry still becomes determined, and the
            // batch is done once the first and third are.
            results.push_back(guarded(o, messages));
        }
        return Deferred::List::all_unit(std::move(results));
    };
}

parenlib::Sexp::t sexp_of_t(const t&) {
    return parenlib::Sexp::atom("<opaque>");
}

void basic_write(format f, const Writer::t& w, const Message::t& m) {
    switch (f) {
    case format::Text:
        Message::detail::write_write_only_text(m, w);
        return;
    case format::Sexp:
        Message::detail::write_sexp(m, w);
        return;
    case format::Wirepack:
        Message::detail::write_wirepack(m, w);
        return;
    }
}

Deferred::t<int64_t> append_to_file(format f, const std::string& filename,
                                    const Messages& messages) {
    return Writer::with_file(
        filename,
        [f, messages](const Writer::t& w) {
            Batch::iter(messages, [&](const Message::t& m) { basic_write(f, w, m); });
            // The count is read after the flush, when the buffered bytes have gone out. As the
            // writer is new for each batch, it covers this batch and not what the file held
            // before. The file stays open until this deferred is determined, so the flush must be
            // part of it.
            return Deferred::map(Writer::flushed(w),
                                 [w](unit) { return Writer::bytes_written(w); });
        },
        {.append = true});
}
}  // namespace detail

}  // namespace nimbic::Log::Output
