/*
 * Builds the inputs of the engine's tests from plain strings and numbers, with defaults for
 * whatever a test does not name. Elements make up a configuration, which together with the
 * instruments creates an engine, and ticks are then fed to it. The same text must be used in all
 * three places, since it is the ric that ties a tick to an instrument and to the elements it
 * feeds.
 */
#pragma once

// Ticks, instruments and configurations for the consolidation engine's tests, from short
// descriptions.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/instrument/instrument.hpp"
#include "domain/tick/consolidator.hpp"
#include "domain/tick/tick.hpp"

namespace consolidator_test {

namespace C = tolvar::Consolidator;
namespace Tick = tolvar::Tick;
using Kind = C::Tick_fields::t;

inline tolvar::Symbol::Reuters::t ric(const std::string& s) {
    return tolvar::Symbol::Reuters::of_string(s);
}

// The fields a test sets; the others keep the null tick's values.
struct tick_spec {
    // Tests set these fields with designated initialisers, which C++ requires in declaration
    // order, so reordering the fields breaks the callers.
    std::string sym;
    double time = 0.0;
    std::optional<double> bid = std::nullopt;
    std::optional<double> ask = std::nullopt;
    int64_t bsize = 0;
    int64_t asize = 0;
    std::optional<double> last = std::nullopt;
    int64_t lsize = 0;
    int64_t acvol = 0;
    bool is_trade = false;
    std::optional<double> prev_close = std::nullopt;
    double trade_time = 0.0;
    std::vector<double> bids = {};
    std::vector<int64_t> bid_sizes = {};
    std::vector<double> asks = {};
    std::vector<int64_t> ask_sizes = {};
    bool halted = false;
    bool bid_lrp = false;
    bool ask_lrp = false;
};
inline Tick::t tick(const tick_spec& s) {
    // Each field of the spec is assigned, including those a test left out, so the defaults above
    // have to equal the null tick's values. A flag left false adds no item to the abstract fields.
    Tick::t x = Tick::null(ric(s.sym), {.time = s.time});
    x.bid = s.bid;
    x.ask = s.ask;
    x.bsize = s.bsize;
    x.asize = s.asize;
    x.last = s.last;
    x.lsize = s.lsize;
    x.acvol = s.acvol;
    x.is_trade = s.is_trade;
    x.prev_close = s.prev_close;
    x.trade_time = s.trade_time;
    x.bids = s.bids;
    x.bid_sizes = s.bid_sizes;
    x.asks = s.asks;
    x.ask_sizes = s.ask_sizes;
    x.abstract_fields = tolvar::Tick_abstract_fields::create(
        {.bid_lrp = s.bid_lrp, .ask_lrp = s.ask_lrp, .halted = s.halted});
    return x;
}

// An instrument of `reuters`, a future spread when `spread`.
inline tolvar::Instrument::t instrument(const std::string& reuters, bool spread = false) {
    using Kind = tolvar::Instrument::Kind;
    // Kind in this function is the instrument's and hides the tick field Kind of the namespace.
    // The trading and position names are the same for all, so only the reuters text and the spread
    // choice tell instruments apart.
    tolvar::Instrument::create_args a;
    a.trading = "T";
    a.reuters = reuters;
    a.position = "T";
    if (spread) {
        a.kind = Kind::Future_spread{Kind::Other{}};
    }
    return tolvar::Instrument::create(a, true);
}
inline std::vector<tolvar::Instrument::t> instruments(const std::vector<std::string>& rics) {
    std::vector<tolvar::Instrument::t> out;
    for (const std::string& r : rics) {
        out.push_back(instrument(r));
    }
    return out;
}

inline C::Config::element element(const std::string& consolidated,
                                  const std::vector<std::pair<std::string, Kind>>& sources,
                                  double staleness = 60.0,
                                  std::optional<double> prev_close_override = std::nullopt) {
    C::Config::element e{ric(consolidated), {}, staleness, prev_close_override};
    // Sources keep their order and their repetitions, which the classification and creation tests
    // depend on.
    for (const auto& [r, k] : sources) {
        e.consolidation.emplace_back(ric(r), k);
    }
    return e;
}

}  // namespace consolidator_test
