#include "concurrency/extra/init.hpp"

#include <mutex>

#include "concurrency/extra/tcp.hpp"
#include "concurrency/unix/init.hpp"

namespace nimbic {

void init_extra() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_unix();
        (void)Tcp::on_any_port();
    });
}

}  // namespace nimbic
