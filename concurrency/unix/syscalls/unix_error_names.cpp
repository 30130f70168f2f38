/*
 * Forwards error conversions to plinth and offers its processor count as a deferred system call.
 */
#include "concurrency/unix/syscalls/unix_error_names.hpp"

#include "base/plinth/lib/system/linux_ext.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"

namespace nimbic::Unix_syscalls {

parenlib::Sexp::t sexp_of_error(error e) {
    return plinth::Plinth_unix::sexp_of_error(e);
}

error error_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Plinth_unix::error_of_sexp(s, "unix_syscalls.error");
}

const plinth::Or_error::t<std::function<Deferred::t<int64_t>()>>& cores() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. When plinth offers no count, map passes its error on and no function is made.
    static const plinth::Or_error::t<std::function<Deferred::t<int64_t>()>> offered =
        plinth::Or_error::map(plinth::Linux_ext::cores(), [](int64_t (*count)()) {
            return std::function<Deferred::t<int64_t>()>(
                [count] { return In_thread::syscall_exn("cores", count); });
        });
    return offered;
}

}  // namespace nimbic::Unix_syscalls
