/*
 * Watches the stream of cycle lengths and, for each one strictly above the threshold, writes a
 * line to standard error and flushes it at once, so the report does not sit in a buffer.
 */
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"

#include <cstdio>
#include <string>

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace nimbic::Nimbic_scheduler {

void report_long_cycle_times(report_long_cycle_times_options o) {
    Nimbic_stream::iter(cycle_times(), [threshold = o.threshold](plinth::Span::t span) {
        if (span > threshold) {
            std::string text = plinth::Error::to_string_hum(
                plinth::Error::create("long nimbic cycle", span, plinth::Span::sexp_of_t));
            plinth::Plinth_printf::eprintf("%s\n", text);
            std::fflush(stderr);
        }
    });
}

}  // namespace nimbic::Nimbic_scheduler
