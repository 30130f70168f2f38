#pragma once

// The buffer-age watchdog: a process-wide poll, once a second while any check exists, that
// reports to a writer's monitor when data it received has waited longer than its limit.

#include <deque>
#include <optional>
#include <utility>

#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer::detail {

struct check_record {
    t writer;
    // (bytes received, when they were seen), oldest first.
    std::deque<std::pair<int64_t, plinth::Time::t>> queue;
    plinth::Span::t maximum_age;
    // Replaced by a fresh ivar once the writer catches up.
    Ivar::t<unit> too_old;
};

// Used by `create` and `close` only.
namespace Check_buffer_age {
using elt = plinth::Bag::Elt::t<check>;
elt create(const t& w, plinth::Span::t maximum_age);
void destroy(const std::optional<elt>& e);
// Never determined for none.
Deferred::t<unit> too_old(const std::optional<elt>& e);
parenlib::Sexp::t sexp_of_t(const check& c);
}  // namespace Check_buffer_age

}  // namespace nimbic::Writer::detail
