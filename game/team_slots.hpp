/*
 * Collects a value for each team and lets others wait until both have arrived. `set` stores a
 * value and then checks the pair, which fills `filled`; `both_set` hands out the deferred that
 * this determines. Writing `team1` or `team2` directly skips the check, so waiters would not wake.
 */
#pragma once

// One value per team, and a cell filled the first time both are there.

#include <optional>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/ivar.hpp"

namespace varadezoz_aro {

namespace Team {
enum class t { Team1, Team2 };
}  // namespace Team

namespace Team_slots {

template <typename T>
struct t {
    std::optional<T> team1;
    std::optional<T> team2;
    nimbic::Ivar::t<plinth::unit> filled = nimbic::Ivar::create<plinth::unit>();
};

template <typename T>
t<T> create() {
    return t<T>{};
}
template <typename T>
const std::optional<T>& get(const t<T>& p, Team::t team) {
    return team == Team::t::Team1 ? p.team1 : p.team2;
}
template <typename T>
const T& get_exn(const t<T>& p, Team::t team) {
    // Raises when the team has no value yet.
    return plinth::Option::value_exn(get(p, team));
}
template <typename T>
void check_both_set(t<T>& p) {
    // Runs again on later calls to `set`, hence the fill that tolerates a full cell.
    if (p.team1.has_value() && p.team2.has_value()) {
        nimbic::Ivar::fill_if_empty(p.filled, plinth::unit{});
    }
}
// Replaces an earlier value; `filled` stays as it is.
template <typename T>
void set(t<T>& p, Team::t team, T v) {
    (team == Team::t::Team1 ? p.team1 : p.team2) = std::move(v);
    check_both_set(p);
}
template <typename T>
nimbic::Deferred::t<plinth::unit> both_set(const t<T>& p) {
    return nimbic::Ivar::read(p.filled);
}

}  // namespace Team_slots
}  // namespace varadezoz_aro
