/*
 * Throws the failure that ends the retrying of interrupted calls.
 */
#include "concurrency/unix/scheduler/syscall.hpp"

#include "base/sexp/core/exception.hpp"

namespace nimbic::Syscall {

void too_many_interrupts() {
    throw parenlib::Failure("syscall interrupted too many times");
}

}  // namespace nimbic::Syscall
