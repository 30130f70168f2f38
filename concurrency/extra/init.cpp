#include "concurrency/extra/init.hpp"

#include <mutex>

#include "base/plinth/lib/time/zone.hpp"
#include "concurrency/extra/files/tcp_file_server.hpp"
#include "concurrency/extra/rpc/rpc_error.hpp"
#include "concurrency/extra/rpc/rpc_handshake_error.hpp"
#include "concurrency/extra/rpc/rpc_implementation.hpp"
#include "concurrency/extra/rpc/rpc_protocol.hpp"
#include "concurrency/extra/rpc/rpc_versioned.hpp"
#include "concurrency/extra/std_start_check.hpp"
#include "concurrency/extra/tcp/tcp.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_version.hpp"
#include "concurrency/unix/init.hpp"

namespace nimbic {

void init_extra() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_unix();
        (void)Tcp::on_any_port();
        Rpc::Protocol::Placeholder_query_id::init();
        Rpc::Rpc_error::detail::register_exception();
        Rpc::Handshake_error::detail::register_exception();
        Rpc::Implementations::detail::register_exception();
        Versioned_rpc::Menu::init();
        Versioned_typed_tcp::detail::register_version_exceptions();
        Tcp_file::Server::detail::register_exceptions();
        Std_start_check::run();
        // Log messages are stamped in the machine's zone: read it while descriptors are free, so
        // that a server short of them can still log so.
        (void)plinth::Zone::machine_zone();
    });
}

}  // namespace nimbic
