#include "game/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/init.hpp"

namespace varadezoz_aro {

void init() {
    static std::once_flag once;
    std::call_once(once, [] { plinth_extended::init(); });
}

}  // namespace varadezoz_aro
