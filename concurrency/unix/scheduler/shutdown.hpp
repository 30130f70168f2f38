#pragma once

// Ending the process in an orderly way from inside the scheduler: every registered handler
// runs, and the process exits with the requested status once all are done, or with status 1
// when `force` (10 seconds by default) comes first.

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Shutdown {

using plinth::unit;

struct No {};
struct Yes {
    int64_t status;
};
using shutting_down_t = std::variant<No, Yes>;

// Runs at the next shutdown, before the handlers registered earlier.
void at_shutdown(std::function<Deferred::t<unit>()> f);
shutting_down_t shutting_down();

struct options {
    std::optional<Deferred::t<unit>> force = std::nullopt;
};
// Begins the shutdown, or raises the status of one already begun from 0; two different
// non-zero statuses raise "shutdown with inconsistent status".
void shutdown(int64_t status, options o = {});
// `shutdown`, then the kernel's Shutdown exception, so that the calling job stops.
[[noreturn]] void shutdown_and_raise(int64_t status, options o = {});

}  // namespace nimbic::Shutdown
