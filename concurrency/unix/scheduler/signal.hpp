#pragma once

// Signals under the scheduler: the operating-system layer's signal unit, except that the
// process's dispositions belong to the signal manager. A program asks for a function to run as
// a job whenever one of some signals arrives; handing dispositions to anything else is refused.

#include <functional>
#include <optional>
#include <vector>

#include "base/plinth/lib/os/process/signal.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Signal {

using namespace plinth::Signal;

// sigalrm, sighup, sigint, sigterm, sigusr1, sigusr2.
const std::vector<t>& standard();

struct handle_options {
    // Once determined, the function is no longer called; the signals stay managed.
    std::optional<Deferred::t<plinth::unit>> stop = std::nullopt;
};
// From now on, each delivery of one of `signals` runs `f` on it as a job in the current
// execution context, whose monitor gets what `f` raises.
void handle(const std::vector<t>& signals, std::function<void(t)> f, handle_options o = {});
bool is_managed_by_nimbic(t s);

// Refused under the scheduler: each raises an assertion failure and changes nothing.
[[noreturn]] void handle_default(t s);
[[noreturn]] void ignore(t s);
[[noreturn]] void set(t s, behavior b);
[[noreturn]] behavior signal(t s, behavior b);

}  // namespace nimbic::Signal
