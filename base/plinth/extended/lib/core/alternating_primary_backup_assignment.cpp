/*
 * Tells by the parity of the days between a date and the epoch's date whether a pair is swapped;
 * the epoch's date is computed once and then shared.
 */
#include "base/plinth/extended/lib/core/alternating_primary_backup_assignment.hpp"

#include "base/plinth/lib/time/date_arith.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"

namespace plinth_extended::Alternating_primary_backup_assignment {

namespace {

const plinth::Date::t& reference_date() {
    static const plinth::Date::t date = plinth::Time::to_date(0.0, plinth::Zone::utc());
    return date;
}

}  // namespace

bool detail::is_swapped(const plinth::Date::t& date) {
    // Compared with 0, not 1, because % keeps the sign: -3 gives -1.
    return plinth::Date::diff(reference_date(), date) % 2 != 0;
}

void detail::init() {
    reference_date();
}

}  // namespace plinth_extended::Alternating_primary_backup_assignment
