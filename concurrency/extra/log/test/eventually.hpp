#pragma once

// Loopback scenarios wait for what they check rather than for a fixed time: a loaded machine
// may take far longer than usual to pass bytes between two sockets of the same process.

#include <functional>
#include <memory>

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::test {

namespace detail {
struct Poll {
    std::function<bool()> holds;
    const char* what;
    Ivar::t<plinth::unit> done;
    int left;
};
inline void ask(const std::shared_ptr<Poll>& p) {
    if (p->holds()) {
        Ivar::fill(p->done, plinth::unit{});
        return;
    }
    check(p->left-- > 0, p->what);
    Deferred::upon(Clock::after(0.01), [p](plinth::unit) { ask(p); });
}
}  // namespace detail

// Determined once `holds()` is true, asked every 10 ms; ends the child saying `what` when it
// is still false after 3000 asks. Counting asks rather than reading the clock keeps the bound
// when a scenario moves the clock ahead.
inline Deferred::t<plinth::unit> eventually(std::function<bool()> holds, const char* what) {
    auto p = std::make_shared<detail::Poll>(
        detail::Poll{std::move(holds), what, Ivar::create<plinth::unit>(), 3000});
    detail::ask(p);
    return Ivar::read(p->done);
}

}  // namespace nimbic::test
