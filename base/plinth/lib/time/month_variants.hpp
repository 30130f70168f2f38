#pragma once

// The variant reflection of months: `Variants::fold`, `iter` and `map` take one function per
// month, in month order, each given that month's descriptor (its name, its position and the
// month); `Variants::arities` lists the names with no arguments. The declaration behind it is
// visible only together with the month's own binary form, so that no binary form is ever
// derived from the declaration instead.

#include "base/plinth/lib/time/month.hpp"
#include "base/plinth/lib/time/month_bin.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/tag.hpp"

namespace plinth::Month {

// The names in month order; the S-expression reader's errors name "month.Stable.V1.t".
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("month.Stable.V1.t", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec");
}

using Variants = parenlib::Cases<t>;

}  // namespace plinth::Month
