/*
 * Tells a shortage of descriptors or kernel memory from other exceptions, and logs that accepting
 * pauses because of it.
 */
#include "concurrency/extra/tcp_accept.hpp"

#include <cerrno>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/unix_error.hpp"
#include "concurrency/extra/log_global.hpp"

namespace nimbic::Tcp::Accept::detail {

bool is_out_of_descriptors(const std::exception_ptr& e) {
    try {
        // Rethrowing gives access to the exception's type; `e` must not be null.
        std::rethrow_exception(e);
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        const int code = u.error();
        // `EMFILE` is the process's limit on descriptors, `ENFILE` the whole system's; the other
        // two mean that memory ran short.
        return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
    } catch (...) {
        return false;
    }
}

void log_out_of_descriptors(const parenlib::Sexp::t& socket, const std::exception_ptr& e) {
    Log::Global::error("accepting on %s pauses until descriptors are free: %s",
                       parenlib::Sexp::to_string_mach(socket), plinth::Exn::to_string(e));
}

}  // namespace nimbic::Tcp::Accept::detail
