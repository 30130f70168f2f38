#include "curses_toolkit/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/init.hpp"
#include "base/wirepack/lib/init.hpp"

namespace tolvar_curses {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        plinth_extended::init();
        wirepack::init();
    });
}

}  // namespace tolvar_curses
