#include "base/plinth/extended/lib/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/core/regex.hpp"
#include "base/plinth/extended/lib/text/ascii_table.hpp"
#include "base/plinth/lib/init.hpp"

namespace plinth_extended {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        plinth::init();
        // Each module that registers exception converters or builds constant tables adds
        // its initialisation here, in dependency order.
        Regex::detail::register_exceptions();
        Ascii_table::detail::register_exceptions();
    });
}

}  // namespace plinth_extended
