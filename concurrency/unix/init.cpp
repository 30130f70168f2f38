/*
 * Runs the kernel, scheduler and writer set-up in that order; if one throws, `call_once` lets a
 * later call start again.
 */
#include "concurrency/unix/init.hpp"

#include <mutex>

#include "concurrency/kernel/init.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic {

void init_unix() {
    static std::once_flag once;
    std::call_once(once, [] {
        init();
        Unix_scheduler::init();
        Writer::detail::init();
    });
}

}  // namespace nimbic
