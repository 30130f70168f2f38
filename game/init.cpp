/*
 * Runs the initialisers of the libraries and of the game once per process, however many callers
 * ask.
 */
#include "game/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/lib/init.hpp"
#include "base/sexp/init.hpp"
#include "base/wirepack/lib/init.hpp"
#include "concurrency/extra/init.hpp"
#include "concurrency/kernel/init.hpp"
#include "concurrency/unix/init.hpp"
#include "curses_toolkit/init.hpp"
#include "domain/init.hpp"

namespace varadezoz_aro {

void init() {
    static std::once_flag once;
    // If one of these throws, the flag stays unset, so the next call starts again from the first.
    std::call_once(once, [] {
        parenlib::init();
        wirepack::init();
        plinth::init();
        nimbic::init();
        nimbic::init_unix();
        nimbic::init_extra();
        plinth_extended::init();
        tolvar::init();
        tolvar_curses::init();
    });
}

}  // namespace varadezoz_aro
