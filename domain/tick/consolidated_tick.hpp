#pragma once

// The tick of one consolidated node, computed from the last ticks of its sources after a tick
// was stored somewhere in the engine: the market sources merged into a best bid and ask, the
// last trade and the volume from the trade sources, the book and the previous close from their
// sources, and the time, exchange time and most optional fields from the incoming tick.

#include <cstdint>
#include <optional>

#include "domain/market/dir.hpp"
#include "domain/tick/consolidator.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Consolidator {

// The best bid and ask of several sources, built up one source at a time.
namespace Best_market {
struct side {
    std::optional<double> price = std::nullopt;
    int64_t size = 0;
    bool operator==(const side&) const = default;
};
struct t {
    side bid;
    side ask;
    bool operator==(const t&) const = default;
};
inline t null() {
    return {};
}
std::optional<double> price(const t& m, Dir::t d);
int64_t size(const t& m, Dir::t d);

namespace detail {
struct update_options {
    // On a trade tick with a last price, the bid is lowered and the ask raised to take it in.
    bool widen = false;
    // The sides are those left after uncrossing the source's book.
    bool uncross = false;
};
// Takes the source's quote into the market: the higher bid and the lower ask win, equal prices
// add their sizes, and a side flagged as a retail price (LRP) is left out.
void update(t& market, update_options o, const Tick::t& source);
}  // namespace detail
}  // namespace Best_market

namespace detail {
// The new tick of `target`, stored on it; none, with nothing changed, when its RIC is inactive.
// Raises Bug when `target` is a basic input.
std::optional<Tick::t> consolidate(t& engine, const Tick::t& incoming, node& target);
}  // namespace detail

}  // namespace tolvar::Consolidator
