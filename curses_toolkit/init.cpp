/*
 * Runs the initialisers of the libraries in use once per process; concurrent callers wait until
 * the first has finished.
 */
#include "curses_toolkit/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/init.hpp"
#include "base/wirepack/lib/init.hpp"
#include "concurrency/unix/init.hpp"

namespace tolvar_curses {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        plinth_extended::init();
        wirepack::init();
        nimbic::init_unix();
    });
}

}  // namespace tolvar_curses
