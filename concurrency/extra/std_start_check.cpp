/*
 * Stops start-up with an assertion failure unless the scheduler still reports that it is ready to
 * be initialised.
 */
#include "concurrency/extra/std_start_check.hpp"

#include "base/sexp/core/exception.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Std_start_check {

void run() {
    if (!Unix_scheduler::is_ready_to_initialize()) {
        throw parenlib::Assert_failure("std", 6, 0);
    }
}

}  // namespace nimbic::Std_start_check
