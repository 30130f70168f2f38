#include "base/plinth/lib/init.hpp"

#include <mutex>

#include "base/plinth/lib/heap.hpp"
#include "base/plinth/lib/plinth_list.hpp"
#include "base/plinth/lib/with_return.hpp"
#include "base/sexp/init.hpp"

namespace plinth {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        parenlib::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        With_return::detail::init();
        Plinth_list::detail::init();
        Heap::detail::init();
    });
}

}  // namespace plinth
