/*
 * Gathers the exception registrations of the layer's modules behind one call, which runs them in
 * turn; a module that gains its own registration function must be added here, or this call will
 * not reach it.
 */
#include "base/plinth/lib/os/plinth_unix.hpp"

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/signal.hpp"

namespace plinth::Plinth_unix {

void register_exceptions() {
    Pid::detail::register_exceptions();
    Signal::detail::register_exceptions();
    Plinth_sys::detail::register_exceptions();
    detail::register_inet_exceptions();
    detail::register_socket_exceptions();
    detail::register_exit_status_exceptions();
    detail::register_process_exceptions();
    detail::register_user_exceptions();
}

}  // namespace plinth::Plinth_unix
