#pragma once

// Two values that take turns at being primary, one calendar day each: the order is kept on
// days an even number of days away from 1970-01-01 and swapped on the others.

#include <utility>

#include "base/plinth/lib/time/date.hpp"

namespace plinth_extended::Alternating_primary_backup_assignment {

namespace detail {
// Whether `date` is an odd number of days away from the epoch's date in UTC.
bool is_swapped(const plinth::Date::t& date);
// Computes the epoch's date; called by the library's `init`.
void init();
}  // namespace detail

// (primary, backup) for `date`.
template <typename A>
std::pair<A, A> select(const plinth::Date::t& date, A first, A second) {
    if (detail::is_swapped(date)) {
        return {std::move(second), std::move(first)};
    }
    return {std::move(first), std::move(second)};
}

}  // namespace plinth_extended::Alternating_primary_backup_assignment
