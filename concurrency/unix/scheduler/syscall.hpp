#pragma once

// A system call retried while a signal interrupts it, so that callers see its result or a real
// error, never EINTR.

#include <exception>
#include <type_traits>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace nimbic::Syscall {

inline constexpr int max_attempts = 1000;

// Raises the Failure "syscall interrupted too many times".
[[noreturn]] void too_many_interrupts();

// `Ok` with f's value or `Error` with what it raised; raises only after `max_attempts`
// interrupted runs.
template <typename F>
auto syscall(F&& f) -> plinth::Result::t<std::invoke_result_t<F&>, std::exception_ptr> {
    for (int attempts = 0;; ++attempts) {
        if (attempts == max_attempts) {
            too_many_interrupts();
        }
        auto r = plinth::Result::try_with(f);
        if (r.is_error()) {
            try {
                std::rethrow_exception(r.error_value());
            } catch (const plinth::Plinth_unix::Unix_error& u) {
                if (u.error() == EINTR) {
                    continue;
                }
            } catch (...) {  // not a system error: returned as it is
            }
        }
        return r;
    }
}

}  // namespace nimbic::Syscall
