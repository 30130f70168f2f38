#pragma once

// The consolidation engine: one node per instrument (a basic input) and one per configuration
// element (a consolidated node), owned by a table keyed by RIC. Each node keeps its newest tick
// and newest trade tick, stamped with a global counter, and knows the consolidated nodes that
// depend on it, computed once at creation, so a tick costs one lookup plus one recomputation
// per dependent. RIC extensions (after the last '.') can be switched off; ticks of switched-off
// RICs are ignored. All times come from the ticks. An engine serves one caller at a time.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/utility/set_once.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/tick/consolidator_config.hpp"
#include "domain/tick/tick.hpp"

namespace tolvar::Consolidator {

// A tick with its place in the engine's global order.
namespace Counted_tick {
struct t {
    Tick::t tick;
    int64_t count = -1;
};
// The null tick of `ric`, count -1.
t null(const Symbol::Reuters::t& ric);
inline const Tick::t& tick(const t& c) {
    return c.tick;
}
inline int64_t create_global_counter() {
    return 0;
}
// Adds one to `counter` and pairs `tick` with the new value.
t count(int64_t& counter, Tick::t tick);
// The tick of the greatest count, the later of equal counts; none for an empty list.
std::optional<Tick::t> most_recent_tick(const std::vector<const t*>& list);
}  // namespace Counted_tick

struct node;

// A consolidated node's sources by kind, each list without repeats and newest mention first.
struct classification {
    std::vector<node*> inputs;
    std::vector<node*> markets;
    std::vector<node*> uncrossed_markets;
    std::vector<node*> uncrossed_and_widened_on_trades_markets;
    std::vector<node*> trades;
    node* markets_from_book_uncrossing = nullptr;
    node* book = nullptr;
    node* prev_close = nullptr;
    plinth::Span::t staleness = 0.0;
    std::optional<double> prev_close_override;
};

struct Basic_input {};
using definition = std::variant<Basic_input, classification>;

struct node {
    Symbol::Reuters::t ric;
    bool allow_negative_prices = false;
    Counted_tick::t last_tick;
    Counted_tick::t last_trade_tick;
    definition def;
    // The consolidated nodes to recompute after a tick of this node, in configuration order.
    plinth::Set_once::t<std::vector<node*>> dependents;
};

using Nodes = Symbol::Reuters::Hashable::Table::t<std::shared_ptr<node>>;

// Movable, not copyable: the nodes point at each other. The table is their only owner.
struct t {
    Nodes nodes;
    std::set<std::string> inactive_extensions;
    int64_t counter = 0;
};

// Failure "Consolidator.create: two nodes for <ric>", "Consolidator.create failed for
// <source>", "Consolidator.create: getting <prev_close|book|markets_from_book_uncrossing> from
// more than one source" or "Two dependants of <ric> have different values for
// allow_negative_prices", at the first failing step.
t create_exn(const Config::t& config, const std::vector<Instrument::t>& instruments);
// `Error` of what `create_exn` raised.
[[nodiscard]] plinth::Result::t<t, std::exception_ptr>
create(const Config::t& config, const std::vector<Instrument::t>& instruments);

// Stores the tick on its node and recomputes its dependents: the tick, then the new
// consolidated ticks in dependents order. A tick of an inactive RIC gives the empty list; one
// of an active RIC without a node the error "Consolidator.get_node: query for unknown symbol
// <ric>", with nothing stored.
[[nodiscard]] plinth::Result::t<std::vector<Tick::t>, std::string> handle_tick(t& engine,
                                                                               const Tick::t& tick);

bool is_subscribed(const t& engine, const Symbol::Reuters::t& ric);
// These raise Consolidator_error "Consolidator.get_node: query for unknown symbol <ric>".
const Tick::t& get_last_tick_exn(const t& engine, const Symbol::Reuters::t& ric);
const Tick::t& get_last_trade_tick_exn(const t& engine, const Symbol::Reuters::t& ric);

// The number of nodes that became active.
int64_t activate_ric_extension(t& engine, const std::string& ext);
// The number of nodes that became inactive. Every inactive node, whatever made it so, is reset
// to its null tick and its dependents are recomputed.
int64_t deactivate_ric_extension(t& engine, const std::string& ext);

namespace detail {
// Consolidator_error "Consolidator.get_node: query for unknown symbol <ric>".
node& get_node(const t& engine, const Symbol::Reuters::t& ric);
// A RIC without '.' is always active; else its extension must not be switched off.
bool is_active_extension(const t& engine, const Symbol::Reuters::t& ric);
int64_t count_active_rics(const t& engine);
}  // namespace detail

}  // namespace tolvar::Consolidator
