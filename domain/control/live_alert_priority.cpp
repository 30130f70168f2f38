#include "domain/control/live_alert_priority.hpp"

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Live_alert_priority {

std::string to_string(t p) {
    // The constructor's name in capitals; raises for a value outside the enum.
    return plinth::String::uppercase(parenlib::derived_sexp_of(p).text());
}
PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Live_alert_priority
