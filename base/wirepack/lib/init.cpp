/*
 * Runs both set-up steps under a once_flag, so concurrent callers return only after both have
 * finished.
 */
#include "base/wirepack/lib/init.hpp"

#include <mutex>

#include "base/sexp/init.hpp"
#include "base/wirepack/lib/common.hpp"

namespace wirepack {
void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        parenlib::init();
        Common::detail::register_exceptions();
    });
}
}  // namespace wirepack
