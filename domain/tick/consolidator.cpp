/*
 * Builds the graph of nodes and then carries ticks through it. Names are resolved to plain node
 * pointers during creation, so a tick needs one table lookup and then follows pointers. The table
 * owns the nodes on the heap and no function here removes one, which keeps those pointers valid
 * even when the engine is moved. The engine's counter orders stored ticks across nodes, and the
 * set of switched-off extensions decides which RICs take part. Recomputing a dependent is left to
 * `detail::consolidate`, which stores its result on the dependent's node.
 */
#include "domain/tick/consolidator.hpp"

// How it works: creation adds a node per instrument, then a node per configuration element
// whose sources must already have nodes (so a consolidated node only draws on instruments and
// on earlier elements), and last fills every node's dependents once. From then on the graph is
// fixed; a tick stores its counted tick on its node and recomputes each dependent in
// configuration order, each recomputation seeing the ticks the earlier ones stored.

#include <algorithm>
#include <utility>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "domain/tick/consolidated_tick.hpp"

namespace tolvar::Consolidator {

// Count -1 lies below every count handed out, since the counter starts at 0 and is raised before
// use. A null tick therefore loses to any stored tick in `most_recent_tick`.
Counted_tick::t Counted_tick::null(const Symbol::Reuters::t& ric) {
    return {Tick::null(ric), -1};
}

Counted_tick::t Counted_tick::count(int64_t& counter, Tick::t tick) {
    // Raised first, so the first tick of an engine gets count 1 and no stored tick shares a count
    // with a null one.
    ++counter;
    return {std::move(tick), counter};
}

std::optional<Tick::t> Counted_tick::most_recent_tick(const std::vector<const t*>& list) {
    const t* best = nullptr;
    for (const t* c : list) {
        // With `>=` the later entry wins a tie: counts 3, 7, 7 give the third tick. Ties are
        // normal before any tick has arrived, when the counts are all -1 and the last entry's null
        // tick is returned.
        if (best == nullptr || c->count >= best->count) {
            best = c;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->tick;
}

namespace {

// The node starts with null ticks and an unset `dependents`, which `create_exn` fills once all
// nodes exist. The duplicate check covers a repeated instrument, a repeated element, and an
// element whose RIC is also an instrument's.
void consolidator_add(t& engine, const Symbol::Reuters::t& ric, bool allow_negative_prices,
                      definition def) {
    if (plinth::Plinth_hashtbl::mem(engine.nodes, ric)) {
        throw parenlib::Failure(
            parenlib::format("Consolidator.create: two nodes for %s", ric.text()));
    }
    auto n = std::make_shared<node>(node{ric, allow_negative_prices, Counted_tick::null(ric),
                                         Counted_tick::null(ric), std::move(def),
                                         plinth::Set_once::create<std::vector<node*>>()});
    plinth::Plinth_hashtbl::set(engine.nodes, ric, std::move(n));
}

// The pointer is borrowed from the table. Null means an unknown RIC, and each caller picks its own
// error for that: creation raises Failure, `get_node` raises Consolidator_error.
node* consolidator_find(const t& engine, const Symbol::Reuters::t& ric) {
    const std::shared_ptr<node>* n = plinth::Plinth_hashtbl::find_ptr(engine.nodes, ric);
    return n == nullptr ? nullptr : n->get();
}

void consolidator_push_new(std::vector<node*>& list, node* n) {
    // A repeat keeps its first position, so mentions A, B, A give A, B here, and B, A once
    // `classify` has reversed the list.
    if (std::find(list.begin(), list.end(), n) == list.end()) {
        list.push_back(n);
    }
}

// The lists hold each node once, the last first mentioned in front.
classification classify(const std::vector<std::pair<node*, Tick_fields::t>>& sources,
                        const Config::element& e) {
    classification c;
    std::vector<node*> markets_from_book_uncrossing;
    std::vector<node*> book;
    std::vector<node*> prev_close;
    for (const auto& [n, kind] : sources) {
        // Every source goes into `inputs` whatever its kind, because the dependents and the
        // negative price check are worked out from that list alone. A node named under two kinds
        // is one input but stands in both kind lists.
        consolidator_push_new(c.inputs, n);
        switch (kind) {
        case Tick_fields::t::Markets:
            consolidator_push_new(c.markets, n);
            break;
        case Tick_fields::t::Uncrossed_markets:
            consolidator_push_new(c.uncrossed_markets, n);
            break;
        case Tick_fields::t::Uncrossed_and_widened_on_trades_markets:
            consolidator_push_new(c.uncrossed_and_widened_on_trades_markets, n);
            break;
        case Tick_fields::t::Markets_from_book_uncrossing:
            consolidator_push_new(markets_from_book_uncrossing, n);
            break;
        case Tick_fields::t::Book:
            consolidator_push_new(book, n);
            break;
        case Tick_fields::t::Trades:
            consolidator_push_new(c.trades, n);
            break;
        case Tick_fields::t::Prev_close:
            consolidator_push_new(prev_close, n);
            break;
        }
    }
    for (std::vector<node*>* list : {&c.inputs, &c.markets, &c.uncrossed_markets,
                                     &c.uncrossed_and_widened_on_trades_markets, &c.trades}) {
        std::reverse(list->begin(), list->end());
    }
    // These kinds allow one distinct node each. Naming the same RIC twice as Book passes, as the
    // list holds it once; two different RICs fail. If several kinds are at fault, the first in
    // this order is the one reported.
    const std::pair<std::vector<node*>*, const char*> singles[] = {
        {&prev_close, "prev_close"},
        {&book, "book"},
        {&markets_from_book_uncrossing, "markets_from_book_uncrossing"},
    };
    for (const auto& [list, name] : singles) {
        if (list->size() > 1) {
            throw parenlib::Failure(parenlib::format(
                "Consolidator.create: getting %s from more than one source", name));
        }
    }
    // Null records that the element names no source of this kind.
    c.prev_close = prev_close.empty() ? nullptr : prev_close.front();
    c.book = book.empty() ? nullptr : book.front();
    c.markets_from_book_uncrossing =
        markets_from_book_uncrossing.empty() ? nullptr : markets_from_book_uncrossing.front();
    c.staleness = e.staleness;
    c.prev_close_override = e.prev_close_override;
    return c;
}

// Looks up every source before building anything, so an unknown RIC fails without adding a node.
// The rule checked by `Config` keeps consolidated RICs out of the sources, so a source found here
// is an instrument's node.
void consolidator_check_and_subscribe(t& engine, const Config::element& e) {
    std::vector<std::pair<node*, Tick_fields::t>> sources;
    sources.reserve(e.consolidation.size());
    for (const auto& [ric, kind] : e.consolidation) {
        node* n = consolidator_find(engine, ric);
        if (n == nullptr) {
            throw parenlib::Failure(
                parenlib::format("Consolidator.create failed for %s", ric.text()));
        }
        sources.emplace_back(n, kind);
    }
    classification c = classify(sources, e);
    // The consolidated node inherits the setting of its inputs, so they must agree: a future
    // spread mixed with any other kind of instrument is refused. Without sources both flags are
    // false, and the node refuses negative prices.
    const bool any_allowed = std::any_of(c.inputs.begin(), c.inputs.end(),
                                         [](const node* n) { return n->allow_negative_prices; });
    const bool any_refused = std::any_of(c.inputs.begin(), c.inputs.end(),
                                         [](const node* n) { return !n->allow_negative_prices; });
    if (any_allowed && any_refused) {
        throw parenlib::Failure(
            parenlib::format("Two dependants of %s have different values for allow_negative_prices",
                             e.consolidated_ric.text()));
    }
    consolidator_add(engine, e.consolidated_ric, any_allowed, std::move(c));
}

// The candidates that draw on a target, directly or through an earlier chosen candidate.
std::vector<node*> find_dependents(std::vector<const node*> targets,
                                   const std::vector<node*>& candidates) {
    // One pass is enough when a candidate comes after those it draws on. `targets` is taken by
    // value because it grows during the search.
    std::vector<node*> found;
    for (node* candidate : candidates) {
        const auto* c = std::get_if<classification>(&candidate->def);
        if (c == nullptr) {
            throw plinth::Common::Bug("candidate's definition was Basic_input");
        }
        const bool uses_target = std::any_of(c->inputs.begin(), c->inputs.end(), [&](node* in) {
            return std::find(targets.begin(), targets.end(), in) != targets.end();
        });
        if (uses_target) {
            found.push_back(candidate);
            // A chosen candidate becomes a target too: with target A, X drawing on A and Y drawing
            // on X, the result is X, Y.
            targets.push_back(candidate);
        }
    }
    return found;
}

// Future spreads are the only instruments whose nodes allow negative prices.
bool consolidator_is_future_spread(const Instrument::t& i) {
    return std::holds_alternative<Instrument::Kind::Future_spread>(i.kind);
}

}  // namespace

t create_exn(const Config::t& config, const std::vector<Instrument::t>& instruments) {
    const std::vector<Config::element>& elements = Config::elements(config);
    t engine{Symbol::Reuters::Hashable::Table::create<std::shared_ptr<node>>(
                 {.size = static_cast<int64_t>(elements.size() + instruments.size())}),
             {},
             Counted_tick::create_global_counter()};
    // Instruments go first because the elements look their sources up among the nodes already
    // added.
    for (const Instrument::t& i : instruments) {
        consolidator_add(engine, i.reuters, consolidator_is_future_spread(i), Basic_input{});
    }
    for (const Config::element& e : elements) {
        consolidator_check_and_subscribe(engine, e);
    }
    // Collected from the elements rather than the table, since this order becomes the order of
    // each node's dependents and so of the ticks `handle_tick` returns.
    std::vector<node*> consolidated;
    consolidated.reserve(elements.size());
    for (const Config::element& e : elements) {
        consolidated.push_back(consolidator_find(engine, e.consolidated_ric));
    }
    // This has to wait until all consolidated nodes exist, as each dependents list can be set only
    // once.
    plinth::Plinth_hashtbl::iter_vals(engine.nodes, [&](const std::shared_ptr<node>& n) {
        plinth::Set_once::set_exn(n->dependents, find_dependents({n.get()}, consolidated));
    });
    return engine;
}

plinth::Result::t<t, std::exception_ptr> create(const Config::t& config,
                                                const std::vector<Instrument::t>& instruments) {
    return plinth::Result::try_with([&] { return create_exn(config, instruments); });
}

namespace detail {

bool is_active_extension(const t& engine, const Symbol::Reuters::t& ric) {
    const std::optional<std::string> ext = Symbol::Reuters::extension(ric);
    return !ext || !engine.inactive_extensions.contains(*ext);
}

// Walks the whole table, consolidated nodes included. The extension switches call it before and
// after a change and report the difference, so repeating a switch gives 0.
int64_t count_active_rics(const t& engine) {
    int64_t n = 0;
    plinth::Plinth_hashtbl::iter(engine.nodes,
                                 [&](const Symbol::Reuters::t& ric, const std::shared_ptr<node>&) {
                                     n += is_active_extension(engine, ric) ? 1 : 0;
                                 });
    return n;
}

// The node can be changed even through a const engine, because the table holds pointers to nodes.
node& get_node(const t& engine, const Symbol::Reuters::t& ric) {
    node* n = consolidator_find(engine, ric);
    if (n == nullptr) {
        throw Consolidator_error(
            parenlib::format("Consolidator.get_node: query for unknown symbol %s", ric.text()));
    }
    return *n;
}

}  // namespace detail

bool is_subscribed(const t& engine, const Symbol::Reuters::t& ric) {
    return plinth::Plinth_hashtbl::mem(engine.nodes, ric);
}

// The reference points into the node, so its contents change when the next tick is stored there.
// Before the first tick it shows the null tick.
const Tick::t& get_last_tick_exn(const t& engine, const Symbol::Reuters::t& ric) {
    return detail::get_node(engine, ric).last_tick.tick;
}

const Tick::t& get_last_trade_tick_exn(const t& engine, const Symbol::Reuters::t& ric) {
    return detail::get_node(engine, ric).last_trade_tick.tick;
}

plinth::Result::t<std::vector<Tick::t>, std::string> handle_tick(t& engine, const Tick::t& tick) {
    try {
        const Symbol::Reuters::t& sym = tick.sym;
        // Tested before the lookup, so a switched-off RIC without a node gives an empty list and
        // not an error.
        if (!detail::is_active_extension(engine, sym)) {
            return plinth::Result::Ok(std::vector<Tick::t>{});
        }
        node& n = detail::get_node(engine, sym);
        // The tick must be stored before the loop below, since the dependents are computed from
        // what their sources hold.
        n.last_tick = Counted_tick::count(engine.counter, tick);
        if (tick.is_trade) {
            // The trade tick keeps the same count, so both records hold one place in the global
            // order.
            n.last_trade_tick = n.last_tick;
        }
        std::vector<Tick::t> out{tick};
        for (node* dependent : plinth::Set_once::get_exn(n.dependents)) {
            // None comes back for a dependent whose own RIC is switched off, and it is left out of
            // the result.
            if (std::optional<Tick::t> c = detail::consolidate(engine, tick, *dependent)) {
                out.push_back(std::move(*c));
            }
        }
        return plinth::Result::Ok(std::move(out));
    } catch (const Consolidator_error& e) {
        return plinth::Result::Error(e.message());
    }
}

int64_t activate_ric_extension(t& engine, const std::string& ext) {
    const int64_t before = detail::count_active_rics(engine);
    // No tick is restored or recomputed here: nodes that become active keep the ticks they have
    // until new ones arrive.
    engine.inactive_extensions.erase(ext);
    return detail::count_active_rics(engine) - before;
}

int64_t deactivate_ric_extension(t& engine, const std::string& ext) {
    const int64_t before = detail::count_active_rics(engine);
    engine.inactive_extensions.insert(ext);
    const int64_t after = detail::count_active_rics(engine);
    plinth::Plinth_hashtbl::iter(
        engine.nodes, [&](const Symbol::Reuters::t& ric, const std::shared_ptr<node>& n) {
            if (detail::is_active_extension(engine, ric)) {
                return;
            }
            // The reset does not advance the counter: count -1 places the node behind every source
            // that still holds a real tick.
            n->last_tick = Counted_tick::null(ric);
            n->last_trade_tick = n->last_tick;
            const Tick::t null_tick = n->last_tick.tick;
            for (node* dependent : plinth::Set_once::get_exn(n->dependents)) {
                // The new ticks are stored but not returned. If two sources of a dependent are
                // switched off, it is recomputed after each reset, and the second pass sees both
                // as null.
                detail::consolidate(engine, null_tick, *dependent);
            }
        });
    return before - after;
}

}  // namespace tolvar::Consolidator
