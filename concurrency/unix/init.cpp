#include "concurrency/unix/init.hpp"

#include <mutex>

#include "concurrency/kernel/init.hpp"
#include "concurrency/unix/unix_scheduler.hpp"
#include "concurrency/unix/writer_flush.hpp"

namespace nimbic {

void init_unix() {
    static std::once_flag once;
    std::call_once(once, [] {
        init();
        Unix_scheduler::init();
        Writer::detail::init();
    });
}

}  // namespace nimbic
