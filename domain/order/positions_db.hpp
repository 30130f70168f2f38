#pragma once

// The positions that the vesk positions system reports, by scope and position symbol, and the
// decrements the caller records against them. The conservative position of a symbol in a scope
// is the reported one plus the decrements of the last `position_staleness_tolerance`; increases
// never count. It is given only while the caller has declared the reports fresh and complete.
//
// Time comes from the caller at every flow and query; a time more than 1 s behind the latest
// one seen by a scope's and symbol's decrements is refused. A plain mutable value owned by one
// thread at a time; every operation is a few hash-table lookups (the fold and
// `scopes_known_by_vesk` are linear).

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/estimate/recent_sum.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/order/position_scope.hpp"
#include "domain/symbol/identifier/position.hpp"

namespace tolvar::Positions_db {

// A reported position: in a scope, a symbol's signed number of shares; or a scope known to
// the reports although it may hold no position. The case is also the binary byte.
namespace Update {
struct Position {
    Position_scope::t scope;
    // Readers fill it in place.
    Symbol::Position::t symbol = Identifier_field::placeholder<Symbol::Position>();
    int64_t n = 0;
    bool operator==(const Position&) const = default;
};
TOLVAR_FIELD_CASE(Force, Position_scope::t, scope);
using t = std::variant<Position, Force>;

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "positions_db.Update.t",
        parenlib::case_<Position>(
            "Position", &Position::scope,
            parenlib::arg<Identifier_field::conv<Symbol::Position>>(&Position::symbol),
            &Position::n),
        parenlib::case_<Force>("Force", &Force::scope));
}

// (Position <scope> <symbol> <n>) and (Force <scope>); the reader also takes "position" and
// "force", and a component's refusal is its reader's error.
PARENLIB_SEXP_CONVERTERS(t);
const Position_scope::t& scope(const t& x);
}  // namespace Update

// The answers of the queries: a value, or nothing while the reports are not fresh and
// complete.
template <typename T>
struct Known {
    T value;
    bool operator==(const Known&) const = default;
};
struct Unknown : Constant_case<Unknown> {};
template <typename T>
using known_or_unknown = std::variant<Known<T>, Unknown>;

// `scopes_known_by_vesk` while the reports are not complete.
struct Vesk_knowledge_is_incomplete : Constant_case<Vesk_knowledge_is_incomplete> {};

namespace detail {
// Whether the reports are complete; whether they are current.
enum class knowledge { Complete, Partial };
enum class freshness { Fresh, Stale };

// The recent decrements of one scope, a sliding-window sum per symbol.
namespace Adj_tracker {
// Share counts are native integers, so their sums wrap at 63 bits and `sub` undoes `add`.
struct int_group {
    using t = int64_t;
    static constexpr int64_t zero = 0;
    static int64_t add(const int64_t& a, const int64_t& b) { return plinth::Int63::add(a, b); }
    static int64_t sub(const int64_t& a, const int64_t& b) { return plinth::Int63::sub(a, b); }
    static parenlib::Sexp::t sexp_of_t(const int64_t& x);
    static int64_t t_of_sexp(const parenlib::Sexp::t& s);
};
using Recent_decrements = Recent_sum::Make<int_group>;

struct t {
    // Shared so that a sum found in the table can be advanced in place.
    Symbol::Position::Hashable::Table::t<std::shared_ptr<Recent_decrements::t>> recent_decrements;
    plinth::Span::t recency;
};
// ((recent_decrements ((<symbol> <sum>) ...)) (recency <span>)).
parenlib::Sexp::t sexp_of_t(const t& x);
}  // namespace Adj_tracker

struct fields {
    using positions = Symbol::Position::Hashable::Table::t<int64_t>;
    Position_scope::Table::t<std::shared_ptr<positions>> vesk_pos;
    Position_scope::Table::t<std::shared_ptr<Adj_tracker::t>> adj_db;
    plinth::Span::t position_staleness_tolerance;
    knowledge vesk_knowledge = knowledge::Partial;
    freshness staleness = freshness::Stale;
};
struct access;
}  // namespace detail

// Abstract: only this module's operations reach the fields. Movable, not copyable.
class t {
    friend struct detail::access;
    explicit t(detail::fields f) : fields_(std::move(f)) {}
    detail::fields fields_;
};

namespace detail {
struct access {
    static fields& of(t& db) { return db.fields_; }
    static const fields& of(const t& db) { return db.fields_; }
    static t make(fields f) { return t(std::move(f)); }
};
}  // namespace detail

// Empty, `Partial` and `Stale`. The tolerance is not checked here: a negative one makes the
// first decrement of a symbol fail with Validate.Failed.
t create(plinth::Span::t position_staleness_tolerance);
// Records the update; flags and decrements are left alone.
void update_vesk_positions(t& db, const Update::t& update);
// Records a negative flow as a decrement stamped with the later of `time` and the latest time
// its sum has seen; a flow of zero or above only adds the scope's tracker. Raises the recent
// sum's clock error, changing nothing, when `time` lags that latest time by more than 1 s.
void add_signed_shareflow_exn(t& db, const Position_scope::t& scope,
                              const Symbol::Position::t& symbol, plinth::Time::t time,
                              int64_t flow);
// `Known` of the reported position (0 when the symbol has none) plus the recent decrements;
// `Unknown` unless fresh and complete; `Error` of Unknown_position_scope for a scope the
// reports do not know, or of whatever the decrements raise (the clock error, Validate.Failed).
[[nodiscard]] plinth::Result::t<known_or_unknown<int64_t>, std::exception_ptr>
get_conservative_position(t& db, const Position_scope::t& scope, const Symbol::Position::t& symbol,
                          plinth::Time::t now);
// `Unknown` unless fresh and complete; otherwise `Known` of
// f(scope, symbol, conservative position, acc) folded over every reported position, in no
// particular order. Raises what the decrements raise, and Assert_failure when f makes the
// database answer with an error (marks it stale, clears it).
template <typename Acc, typename F>
known_or_unknown<Acc> fold_get_conservative_position_exn(t& db, Acc init, F f, plinth::Time::t now);
// Every scope the reports know, once they are complete (fresh or not).
[[nodiscard]] plinth::Result::t<Position_scope::Set::t, Vesk_knowledge_is_incomplete>
scopes_known_by_vesk(const t& db);
bool fresh_and_complete(const t& db);
void mark_vesk_positions_stale(t& db);
void mark_vesk_positions_fresh(t& db);
// Forgets every reported scope and position and makes the reports `Partial`; the decrements
// stay.
void clear_vesk_positions(t& db);
void vesk_positions_are_complete(t& db);
// ((vesk_pos ...) (adj_db ...) (position_staleness_tolerance <span>) (vesk_knowledge <tag>)
// (staleness <tag>)), the tables as lists of (key value) pairs.
parenlib::Sexp::t sexp_of_t(const t& db);

namespace detail {
// Registers Unknown_position_scope's form.
void init();

// A query for a scope the reports do not know; prints as "positions_db.Unknown_position_scope".
class Unknown_position_scope : public parenlib::Exception {};

enum class internal_error { Not_fresh_and_complete, Unknown_position_scope };
plinth::Result::t<int64_t, internal_error>
get_conservative_position_internal_exn(t& db, const Position_scope::t& scope,
                                       const Symbol::Position::t& symbol, plinth::Time::t now);
[[noreturn]] void raise_changed_during_fold();
}  // namespace detail

// ---- implementation ----

template <typename Acc, typename F>
known_or_unknown<Acc> fold_get_conservative_position_exn(t& db, Acc init, F f,
                                                         plinth::Time::t now) {
    if (!fresh_and_complete(db)) {
        return Unknown{};
    }
    // Keys are taken before f runs, so f cannot disturb the walk.
    const auto scopes = plinth::Plinth_hashtbl::to_alist(detail::access::of(db).vesk_pos);
    Acc acc = std::move(init);
    for (const auto& [scope, positions] : scopes) {
        for (const Symbol::Position::t& symbol : plinth::Plinth_hashtbl::keys(*positions)) {
            auto r = detail::get_conservative_position_internal_exn(db, scope, symbol, now);
            if (r.is_error()) {
                detail::raise_changed_during_fold();
            }
            acc = f(scope, symbol, r.ok_value(), std::move(acc));
        }
    }
    return Known<Acc>{std::move(acc)};
}

}  // namespace tolvar::Positions_db
