#pragma once

// The three-level priority of alerts and reported errors. Forms, fixed because feed events
// carry them between processes: the atom "Info", "Serious" or "Critical" (also read with a
// lower-case first letter), one byte 0, 1 or 2; the text "INFO", "SERIOUS" or "CRITICAL",
// which has no parser.

#include <string>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Live_alert_priority {

enum class t { Info, Serious, Critical };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("live_alert_priority.t", "Info", "Serious", "Critical");
}

std::string to_string(t p);
PARENLIB_SEXP_CONVERTERS(t);

// The type-only export section.
namespace Export {
using live_alert_priority = Live_alert_priority::t;
}  // namespace Export

}  // namespace tolvar::Live_alert_priority
