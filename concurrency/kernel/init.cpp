/*
 * Runs the start-up steps under a `once_flag`, so concurrent callers wait until the first one has
 * finished them.
 */
#include "concurrency/kernel/init.hpp"

#include <mutex>

#include "base/plinth/lib/init.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        plinth::init();
        Config::detail::load();
        Monitor::detail::init();
    });
}

}  // namespace nimbic
