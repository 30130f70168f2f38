#pragma once

// An in-memory tick source for the risk tests: ticks by symbol text, "no tick for <symbol>"
// for the others, or one error for every symbol; and a spread kind from its legs.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/or_error.hpp"
#include "domain/order/risk.hpp"
#include "domain/tick/tick.hpp"

namespace risk_test {

// The prices of a tick; absent ones stay absent.
struct price {
    std::optional<double> bid = std::nullopt;
    std::optional<double> ask = std::nullopt;
    std::optional<double> last = std::nullopt;
    std::optional<double> prev_close = std::nullopt;
};

// A one-by-one calendar spread long `buy_leg` and short `sell_leg`.
inline tolvar::Risk::Kind::t spread(const char* buy_leg, const char* sell_leg) {
    using tolvar::Symbol::Reuters;
    return tolvar::Risk::Kind::Future_spread{tolvar::Risk::Kind::One_by_one_calendar_spread{
        tolvar::Dirpair::create(Reuters::of_string(buy_leg), Reuters::of_string(sell_leg))}};
}

class ticks {
public:
    void add(const std::string& sym, const price& p) {
        const auto s = tolvar::Symbol::Reuters::of_string(sym);
        ticks_.insert_or_assign(
            sym, tolvar::Tick::update(
                     tolvar::Tick::null(s),
                     {.bid = p.bid, .ask = p.ask, .last = p.last, .prev_close = p.prev_close}));
    }
    static ticks failing(std::string error) {
        ticks t;
        t.failure_ = std::move(error);
        return t;
    }
    tolvar::Risk::tick_source get() const {
        return [this](const tolvar::Symbol::Reuters::t& s) -> plinth::Or_error::t<tolvar::Tick::t> {
            if (failure_) {
                return plinth::Or_error::error_string(*failure_);
            }
            const auto it = ticks_.find(s.text());
            if (it == ticks_.end()) {
                return plinth::Or_error::error_string("no tick for " + s.text());
            }
            return plinth::Result::Ok(it->second);
        };
    }

private:
    std::map<std::string, tolvar::Tick::t> ticks_;
    std::optional<std::string> failure_;
};

}  // namespace risk_test
