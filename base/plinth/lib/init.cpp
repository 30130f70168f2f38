#include "base/plinth/lib/init.hpp"

#include <mutex>

#include "base/plinth/lib/doubly_linked.hpp"
#include "base/plinth/lib/hashtbl.hpp"
#include "base/plinth/lib/queue.hpp"
#include "base/sexp/init.hpp"

namespace plinth {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        parenlib::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        Plinth_hashtbl::register_exceptions();
        Doubly_linked::register_exceptions();
        Plinth_queue::register_exceptions();
    });
}

}  // namespace plinth
