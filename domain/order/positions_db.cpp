/*
 * Keeps two tables by scope, the reported positions and the recent decrements, and answers a
 * conservative position by adding the two. Reports come in through update_vesk_positions and flows
 * through add_signed_shareflow_exn, and each makes its scope's entry on first use. A query needs
 * both flags set and the scope present in the reported table, while a scope without a tracker just
 * has no adjustment. The flags are the caller's to set: a new database must be marked both fresh
 * and complete before it gives known answers, and a cleared one must be declared complete again.
 */
#include "domain/order/positions_db.hpp"

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/market/field_conv.hpp"

namespace tolvar::Positions_db {

namespace detail {
// The printed forms; nothing reads them back.
constexpr auto describe(parenlib::tag<knowledge>) {
    // The names are matched to the enumerators by position, so they must stay in declaration
    // order.
    return parenlib::enumeration<knowledge>("positions_db.t", "Complete", "Partial");
}
constexpr auto describe(parenlib::tag<freshness>) {
    return parenlib::enumeration<freshness>("positions_db.t", "Fresh", "Stale");
}

namespace {
// A flow or query may lag the latest time its sum has seen by this much.
constexpr plinth::Span::t shareflow_jitter_tolerance = 1.0;

// The tables hold shared pointers, so this converter and the two after it look through the pointer
// and print the value behind it.
struct positions_db_sums_conv {
    using table = decltype(Adj_tracker::t::recent_decrements);
    static parenlib::Sexp::t sexp_of(const table& x) {
        return Symbol::Position::Hashable::Table::sexp_of_t(
            [](const std::shared_ptr<Adj_tracker::Recent_decrements::t>& sum) {
                return Adj_tracker::Recent_decrements::sexp_of_t(*sum);
            },
            x);
    }
};
struct positions_db_vesk_pos_conv {
    using table = decltype(fields::vesk_pos);
    static parenlib::Sexp::t sexp_of(const table& x) {
        return Position_scope::Table::sexp_of_t(
            [](const std::shared_ptr<fields::positions>& positions) {
                return Symbol::Position::Hashable::Table::sexp_of_t(parenlib::Conv::sexp_of_int,
                                                                    *positions);
            },
            x);
    }
};
struct positions_db_adj_db_conv {
    using table = decltype(fields::adj_db);
    static parenlib::Sexp::t sexp_of(const table& x) {
        return Position_scope::Table::sexp_of_t(
            [](const std::shared_ptr<Adj_tracker::t>& tracker) {
                return Adj_tracker::sexp_of_t(*tracker);
            },
            x);
    }
};

// A new tracker takes the database's tolerance as its window. The reference is to the object
// behind the shared pointer, so it stays good when the table grows.
Adj_tracker::t& find_or_add_adj_tracker(fields& db, const Position_scope::t& scope) {
    return *plinth::Plinth_hashtbl::find_or_add(db.adj_db, scope, [&] {
        return std::make_shared<Adj_tracker::t>(
            Adj_tracker::t{Symbol::Position::Hashable::Table::create<
                               std::shared_ptr<Adj_tracker::Recent_decrements::t>>(),
                           db.position_staleness_tolerance});
    });
}

// Adding an empty table is enough to make a scope known, which is what a Force update relies on.
fields::positions& find_or_add_pos_tracker(fields& db, const Position_scope::t& scope) {
    return *plinth::Plinth_hashtbl::find_or_add(db.vesk_pos, scope, [] {
        return std::make_shared<fields::positions>(
            Symbol::Position::Hashable::Table::create<int64_t>());
    });
}
}  // namespace

namespace Adj_tracker {

parenlib::Sexp::t int_group::sexp_of_t(const int64_t& x) {
    return parenlib::Conv::sexp_of_int(x);
}
int64_t int_group::t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "positions_db.Adj_tracker.t",
        parenlib::field("recent_decrements", &t::recent_decrements).conv<positions_db_sums_conv>(),
        parenlib::field("recency", &t::recency).conv<Field_conv::span>());
}

namespace {

// The symbol's sum, made empty (window `recency`, 1 s of jitter) on first use; a sum that
// cannot be made (a negative window) is not added.
Recent_decrements::t& get_recent_decrements(t& tracker, const Symbol::Position::t& symbol) {
    return *plinth::Plinth_hashtbl::find_or_add(tracker.recent_decrements, symbol, [&] {
        return std::make_shared<Recent_decrements::t>(
            Recent_decrements::create_exn(tracker.recency, shareflow_jitter_tolerance));
    });
}

void add_signed_shareflow_exn(t& tracker, const Symbol::Position::t& symbol, plinth::Time::t time,
                              int64_t flow) {
    // Leaving before the sum is looked up means an increase neither offsets a decrement nor makes
    // a sum: flows of -300 and +500 leave -300.
    if (flow >= 0) {
        return;
    }
    Recent_decrements::add_exn(get_recent_decrements(tracker, symbol), time, flow);
}

int64_t calculate_exn(t& tracker, const Symbol::Position::t& symbol, plinth::Time::t now) {
    // A query also makes the symbol's sum when there is none, so asking for a position can write
    // to the tracker.
    return Recent_decrements::get_sum_exn(get_recent_decrements(tracker, symbol), now);
}
}  // namespace

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}

}  // namespace Adj_tracker

constexpr auto describe(parenlib::tag<fields>) {
    // The two tables need their own converters because their values are shared pointers; the flags
    // print through the enumerations described above.
    return parenlib::record<fields>(
        "positions_db.t",
        parenlib::field("vesk_pos", &fields::vesk_pos).conv<positions_db_vesk_pos_conv>(),
        parenlib::field("adj_db", &fields::adj_db).conv<positions_db_adj_db_conv>(),
        parenlib::field("position_staleness_tolerance", &fields::position_staleness_tolerance)
            .conv<Field_conv::span>(),
        parenlib::field("vesk_knowledge", &fields::vesk_knowledge).mutable_(),
        parenlib::field("staleness", &fields::staleness).mutable_());
}
}  // namespace detail

namespace Update {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
const Position_scope::t& scope(const t& x) {
    // Both cases have a field of this name, so one generic visitor serves them. The explicit
    // return type keeps the result a reference into x, which must outlive it; plain deduction
    // would return a copy.
    return std::visit([](const auto& u) -> const Position_scope::t& { return u.scope; }, x);
}
}  // namespace Update

t create(plinth::Span::t position_staleness_tolerance) {
    // The values are matched to the fields by position, so a change in the order of the struct
    // must be repeated here.
    return detail::access::make(detail::fields{
        Position_scope::Table::create<std::shared_ptr<detail::fields::positions>>(),
        Position_scope::Table::create<std::shared_ptr<detail::Adj_tracker::t>>(),
        position_staleness_tolerance, detail::knowledge::Partial, detail::freshness::Stale});
}

void update_vesk_positions(t& db, const Update::t& update) {
    detail::fields& f = detail::access::of(db);
    if (const auto* p = std::get_if<Update::Position>(&update)) {
        // The count is set and not added, so reports of 500 and then 300 for one symbol leave 300.
        plinth::Plinth_hashtbl::set(detail::find_or_add_pos_tracker(f, p->scope), p->symbol, p->n);
    } else {
        // Only the side effect is wanted: the scope gets an empty table if it had none, and
        // positions already there are kept. Later queries for it then start from 0 instead of
        // failing as an unknown scope.
        detail::find_or_add_pos_tracker(f, Update::scope(update));
    }
}

void add_signed_shareflow_exn(t& db, const Position_scope::t& scope,
                              const Symbol::Position::t& symbol, plinth::Time::t time,
                              int64_t flow) {
    detail::Adj_tracker::add_signed_shareflow_exn(
        detail::find_or_add_adj_tracker(detail::access::of(db), scope), symbol, time, flow);
}

namespace detail {
plinth::Result::t<int64_t, internal_error>
get_conservative_position_internal_exn(t& db, const Position_scope::t& scope,
                                       const Symbol::Position::t& symbol, plinth::Time::t now) {
    // Tested before the lookup, so a scope that is absent only because reports are still coming in
    // gives the not-ready answer and not the unknown-scope error.
    if (!fresh_and_complete(db)) {
        return plinth::Result::Error(internal_error::Not_fresh_and_complete);
    }
    fields& f = access::of(db);
    const auto* positions = plinth::Plinth_hashtbl::find_ptr(f.vesk_pos, scope);
    if (positions == nullptr) {
        return plinth::Result::Error(internal_error::Unknown_position_scope);
    }
    // The reports are complete at this point, so a known scope that does not list the symbol holds
    // none of it.
    const int64_t reported = plinth::Plinth_hashtbl::find(**positions, symbol).value_or(0);
    // Looked up without adding, so a query never makes a tracker for a scope that has had no flow.
    const auto* tracker = plinth::Plinth_hashtbl::find_ptr(f.adj_db, scope);
    const int64_t adjustment =
        tracker == nullptr ? 0 : Adj_tracker::calculate_exn(**tracker, symbol, now);
    // The adjustment is a sum of negative flows and is therefore added: 1000 reported with
    // decrements of 200 and 100 gives 1000 + (-300) = 700.
    return plinth::Result::Ok(plinth::Int63::add(reported, adjustment));
}

// Reached when a query inside the fold answers with an error although the fold began with fresh
// and complete reports, so the callback must have changed the database. A clock error does not
// come this way: the query throws it and it passes straight through the fold.
void raise_changed_during_fold() {
    throw parenlib::Assert_failure("positions_db", __LINE__, 0);
}
}  // namespace detail

plinth::Result::t<known_or_unknown<int64_t>, std::exception_ptr>
get_conservative_position(t& db, const Position_scope::t& scope, const Symbol::Position::t& symbol,
                          plinth::Time::t now) {
    try {
        auto r = detail::get_conservative_position_internal_exn(db, scope, symbol, now);
        if (r.is_ok()) {
            return plinth::Result::Ok(known_or_unknown<int64_t>(Known<int64_t>{r.ok_value()}));
        }
        if (r.error_value() == detail::internal_error::Not_fresh_and_complete) {
            // Not being ready is an ordinary answer and goes out as a success; only an unknown
            // scope or a thrown failure becomes an error.
            return plinth::Result::Ok(known_or_unknown<int64_t>(Unknown{}));
        }
        return plinth::Result::Error(std::make_exception_ptr(detail::Unknown_position_scope()));
    } catch (...) {
        // Every failure of the decrements is the answer.
        return plinth::Result::Error(std::current_exception());
    }
}

plinth::Result::t<Position_scope::Set::t, Vesk_knowledge_is_incomplete>
scopes_known_by_vesk(const t& db) {
    const detail::fields& f = detail::access::of(db);
    if (f.vesk_knowledge == detail::knowledge::Partial) {
        return plinth::Result::Error(Vesk_knowledge_is_incomplete{});
    }
    // The keys include scopes that only a Force update has named, which may have no positions at
    // all.
    return plinth::Result::Ok(
        Position_scope::Set::of_list(plinth::Plinth_hashtbl::keys(f.vesk_pos)));
}

bool fresh_and_complete(const t& db) {
    const detail::fields& f = detail::access::of(db);
    return f.staleness == detail::freshness::Fresh &&
           f.vesk_knowledge == detail::knowledge::Complete;
}
void mark_vesk_positions_stale(t& db) {
    // The table and the completeness flag are left as they are, so marking the reports fresh again
    // is enough to bring the answers back.
    detail::access::of(db).staleness = detail::freshness::Stale;
}
void mark_vesk_positions_fresh(t& db) {
    detail::access::of(db).staleness = detail::freshness::Fresh;
}
void clear_vesk_positions(t& db) {
    detail::fields& f = detail::access::of(db);
    plinth::Plinth_hashtbl::clear(f.vesk_pos);
    // This must go with the clearing: an empty table still marked complete would turn queries into
    // unknown-scope errors instead of Unknown. The freshness flag is not touched.
    f.vesk_knowledge = detail::knowledge::Partial;
}
void vesk_positions_are_complete(t& db) {
    // Nothing is checked against the table; completeness is purely the caller's statement.
    detail::access::of(db).vesk_knowledge = detail::knowledge::Complete;
}

parenlib::Sexp::t sexp_of_t(const t& db) {
    return parenlib::derived_sexp_of(detail::access::of(db));
}

void detail::init() {
    parenlib::Exn_magic::register_(detail::Unknown_position_scope(),
                                   "positions_db.Unknown_position_scope");
}

}  // namespace tolvar::Positions_db
