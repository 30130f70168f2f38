#include "concurrency/extra/init.hpp"

#include <mutex>

#include "concurrency/extra/tcp.hpp"
#include "concurrency/extra/versioned_typed_tcp_version.hpp"
#include "concurrency/unix/init.hpp"

namespace nimbic {

void init_extra() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_unix();
        (void)Tcp::on_any_port();
        Versioned_typed_tcp::detail::register_version_exceptions();
    });
}

}  // namespace nimbic
