#include "concurrency/unix/init.hpp"

#include <mutex>

#include "concurrency/kernel/init.hpp"

namespace nimbic {

void init_unix() {
    static std::once_flag once;
    std::call_once(once, [] { init(); });
}

}  // namespace nimbic
