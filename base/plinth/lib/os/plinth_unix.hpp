#pragma once

// The operating-system layer: every system call the libraries make, wrapped so that a failure
// raises one `Unix_error` naming the call and its arguments. This header gathers the layer's
// modules; include a single module's header where that is enough.

#include "base/plinth/lib/os/files/unix_directories.hpp"
#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_iovec.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/files/unix_resources.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/net/unix_bin.hpp"
#include "base/plinth/lib/os/net/unix_connections.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/plinth/lib/os/process/unix_create_process.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/plinth/lib/os/process/unix_exit_status.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_process_channels.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/plinth/lib/os/process/unix_system_info.hpp"
#include "base/plinth/lib/os/process/unix_terminal_io.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"

namespace plinth::Plinth_unix {

// Registers the S-expression forms of the layer's exceptions; called by the library's `init`.
void register_exceptions();

}  // namespace plinth::Plinth_unix
