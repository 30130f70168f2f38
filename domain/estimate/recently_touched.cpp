/*
 * Argument check and lag error for the touch counter, neither depending on the key type.
 */
#include "domain/estimate/recently_touched.hpp"

#include <string>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Recently_touched::detail {

void check_non_negative(const char* name, plinth::Span::t s) {
    // Zero passes: with zero recency, touches stamped exactly at the latest time still count.
    if (s < plinth::Span::zero) {
        throw parenlib::Failure(std::string("Recently_touched: negative ") + name + ": " +
                                plinth::Span::to_string(s));
    }
}

void raise_lagging(plinth::Time::t time, plinth::Time::t now) {
    // Both times are captured by value because the text may be rendered after this frame is gone.
    plinth::Error::raise(plinth::Info::of_thunk([time, now] {
        return "Recently_touched: now of " + plinth::Time::to_string(time) +
               " older than prev now of " + plinth::Time::to_string(now) +
               " by more than jitter tolerance";
    }));
}

}  // namespace tolvar::Recently_touched::detail
