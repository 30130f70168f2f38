/*
 * Checks, almost wholly at compile time, that the names gathered in tolvar::Std and tolvar::Stable
 * are the very types and functions of their home units, not copies or wrappers. Type names are
 * compared directly, functions and values through their addresses. Negative checks follow:
 * ambiguous lookups catch names a namespace must not offer, and requires-expressions catch fields
 * and operations a type must not expose. A single run-time test then opens Std in a function and
 * uses its values unqualified, so for everything else a broken rule shows up as a failed build.
 */
#include "domain/std.hpp"

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "domain/stable.hpp"

namespace {

namespace Std = tolvar::Std;
namespace Stable = tolvar::Stable;
using plinth::Common::immutable;

// Whether two names denote one entity.
template <auto P>
struct domain_std_entity {};
// Two specializations are one type just when their arguments are equal, so this compares addresses
// by way of types. A wrapper with the same behaviour has another address and yields false, and
// pointers of different types also yield false instead of failing to compile. As P and Q are auto,
// each name must denote a single function: an overload set cannot be deduced.
template <auto P, auto Q>
constexpr bool domain_std_same = std::is_same_v<domain_std_entity<P>, domain_std_entity<Q>>;

// The base umbrella's names are its very entities through the domain's.
static_assert(std::is_same_v<Std::Time::t, plinth::Std::Time::t>);
// A template cannot be handed to is_same_v, so one instance, with int, stands for the whole alias.
static_assert(std::is_same_v<Std::Or_error::t<int>, plinth::Std::Or_error::t<int>>);
static_assert(std::is_same_v<Std::Dequeue::t<int>, plinth::Std::Dequeue::t<int>>);
static_assert(domain_std_same<&Std::sec, &plinth::Std::sec>);
static_assert(domain_std_same<&Std::Date::today, &plinth::Std::Date::today>);
static_assert(domain_std_same<&Std::Time::Ofday::now, &plinth::Std::Time::Ofday::now>);
// The explicit int picks one specialization, which gives the template an address to compare.
static_assert(
    domain_std_same<&Std::List::stable_dedup<int>, &plinth::Std::List::stable_dedup<int>>);
static_assert(domain_std_same<&Std::Or_error::of_exn, &plinth::Std::Or_error::of_exn>);

// The domain units are their home entities; `Currency` is the trading currency.
static_assert(std::is_same_v<Std::Currency::t, tolvar::Symbol::Currency::t>);
// Keeps the two currency types apart: if Std::Currency were pointed at the ISO unit, or the two
// types merged, this line would fail.
static_assert(!std::is_same_v<Std::Currency::t, tolvar::ISO_currency::t>);
static_assert(domain_std_same<&Std::Currency::create, &tolvar::Symbol::Currency::create>);
// Account is itself the type, with no inner t, so the names are compared as they stand.
static_assert(std::is_same_v<Std::Account, tolvar::Account>);
static_assert(std::is_same_v<Std::Tick::t, tolvar::Tick::t>);
static_assert(std::is_same_v<Std::Time_split::Config::t<int>, tolvar::Time_split::Config::t<int>>);
static_assert(domain_std_same<&Std::Dir::flip, &tolvar::Dir::flip>);
static_assert(domain_std_same<&Std::Tick_sanity::add_tick, &tolvar::Tick_sanity::add_tick>);
static_assert(std::is_same_v<Std::Qf_intf::Event::t, tolvar::Qf_intf::Event::t>);
static_assert(domain_std_same<&Std::Order_id::create, &tolvar::Order_id::create>);
// Applies the interface S, reached through Std, to the unit's own Int instance, which has to
// satisfy it.
static_assert(Std::Order_stats_intf::S<tolvar::Order_stats::Int>);

// The export sections and the eight values.
static_assert(std::is_same_v<Std::dir, tolvar::Dir::t>);
// The short name stands for Dirpair::any with both parameters, not for Dirpair::t; the mutability
// is therefore part of what a user of dirpair spells out.
static_assert(std::is_same_v<Std::dirpair<int, immutable>, tolvar::Dirpair::any<int, immutable>>);
static_assert(std::is_same_v<Std::live_alert_priority, tolvar::Live_alert_priority::t>);
static_assert(std::is_same_v<Std::option_type, tolvar::Options::Type::t>);
static_assert(std::is_same_v<Std::selltype_marking, tolvar::Selltype_marking::t>);
static_assert(domain_std_same<&Std::get<int, immutable>, &tolvar::Dirpair::get<int, immutable>>);
static_assert(domain_std_same<(&Std::operator<< <int, immutable>),
                              (&tolvar::Dirpair::operator<< <int, immutable>)>);
// Taking the address also requires that Std offer exactly one operator+: a second overload would
// leave the auto parameter undeducible and stop the build. The same goes for the three operators
// after it.
static_assert(domain_std_same<(&Std::operator+), (&tolvar::Mfloat::operator+)>);
// The parentheses are needed here: without them the minus and the closing angle bracket would be
// read as one token, and the name would become operator->.
static_assert(domain_std_same<(&Std::operator-), (&tolvar::Mfloat::operator-)>);
static_assert(domain_std_same<(&Std::operator*), (&tolvar::Mfloat::operator*)>);
static_assert(domain_std_same<(&Std::operator/), (&tolvar::Mfloat::operator/)>);
static_assert(domain_std_same<&Std::bp, &tolvar::Common::bp>);
// The lower-case currency is the create function under a second name, so a change to create
// reaches both.
static_assert(domain_std_same<&Std::currency, &tolvar::Symbol::Currency::create>);

// The units the namespace leaves out. Each probe is also reached through `Std`, so the lookup
// is ambiguous, and this file does not compile, if `Std` offers a unit of that name.
namespace Std_probe {
namespace Fallback {
// A probe takes two entries, the constant here and its use through View in the assertion below.
// Without the second the name is never looked up and nothing is checked.
inline constexpr bool Std_internal = false;
inline constexpr bool Tick_trade_exchange = false;
inline constexpr bool Tick_abstract_fields = false;
inline constexpr bool Uncross_book = false;
inline constexpr bool Location_intf = false;
inline constexpr bool Time_ewma_intf = false;
}  // namespace Fallback
namespace View {
using namespace ::tolvar::Std;
using namespace Fallback;
}  // namespace View
// Qualified lookup in View finds nothing declared there and follows both using-directives. With
// the name in Fallback alone it yields false and the assertion holds; with a second entity in Std
// it is an ambiguity error. A breach therefore appears as an ambiguous name, not as a failed
// assertion.
static_assert(!View::Std_internal && !View::Tick_trade_exchange && !View::Tick_abstract_fields &&
              !View::Uncross_book && !View::Location_intf && !View::Time_ewma_intf);
}  // namespace Std_probe

// Members the units keep to themselves, in the same way: a probe is ambiguous, and this file
// does not compile, if its unit ever offers a member of that name.
namespace Unit_probe {
namespace Fallback {
// One list serves all the views below. A name is tested against a unit only where an assertion
// looks it up through that unit's view, so compare can be forbidden to Time_split_config while
// another unit offers it freely.
inline constexpr bool Exegy_symbol_error = false;
inline constexpr bool pred_matches = false;
inline constexpr bool matches = false;
inline constexpr bool get_node = false;
inline constexpr bool is_active_extension = false;
inline constexpr bool count_active_rics = false;
inline constexpr bool consolidate = false;
inline constexpr bool update = false;
inline constexpr bool num_packed_bytes = false;
inline constexpr bool blit_to_bigstring = false;
inline constexpr bool Unknown_position_scope = false;
inline constexpr bool State = false;
inline constexpr bool compare = false;
inline constexpr bool map = false;
inline constexpr bool to_string = false;
inline constexpr bool of_string = false;
inline constexpr bool register_exceptions = false;
inline constexpr bool sexp_of_fixnetix_exch = false;
inline constexpr bool fixnetix_exch_of_sexp = false;
inline constexpr bool Fixnetix_exch_bin_io = false;
inline constexpr bool Bpipe_feed_bin_io = false;
inline constexpr bool standard_payload_conv = false;
inline constexpr bool constructor_name = false;
inline constexpr bool tag_word = false;
inline constexpr bool Ext = false;
inline constexpr bool Tickable_identifier = false;
inline constexpr bool String_tickable_identifier = false;
inline constexpr bool register_pretty_printer = false;
inline constexpr bool Predicate_bin_io = false;
inline constexpr bool Item = false;
inline constexpr bool Adj_tracker = false;
inline constexpr bool knowledge = false;
inline constexpr bool freshness = false;
inline constexpr bool Time_queue_enqueue_with_decreased_now = false;
inline constexpr bool Fields = false;
inline constexpr bool validate = false;
inline constexpr bool create = false;
inline constexpr bool create_options = false;
inline constexpr bool Weighting_mode = false;
inline constexpr bool init = false;
inline constexpr bool price_is_valid = false;
inline constexpr bool known_price = false;
inline constexpr bool negative_prices = false;
inline constexpr bool impl_map = false;
inline constexpr bool news_sym = false;
inline constexpr bool value_conv = false;
inline constexpr bool Bin_io_poly_state = false;
inline constexpr bool kahan_array_sum = false;
}  // namespace Fallback
// UNIT has to be a namespace, since a using-directive accepts nothing else; members of a class are
// probed with requires-expressions instead. VIEW must not declare anything of its own, because a
// direct declaration would end the lookup before the directives are followed.
#define DOMAIN_UNIT_VIEW(VIEW, UNIT)                                                               \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }
// A directive does not reach into nested namespaces, so a nested unit such as
// Options::Underlying::Index needs a view besides that of its parent.
DOMAIN_UNIT_VIEW(Symbol, ::tolvar::Symbol)
DOMAIN_UNIT_VIEW(Table, ::tolvar::Symbol::Normalization::Table)
DOMAIN_UNIT_VIEW(Consolidator, ::tolvar::Consolidator)
DOMAIN_UNIT_VIEW(Best_market, ::tolvar::Consolidator::Best_market)
DOMAIN_UNIT_VIEW(Wire, ::tolvar::Wire)
DOMAIN_UNIT_VIEW(Positions_db, ::tolvar::Positions_db)
DOMAIN_UNIT_VIEW(Connection, ::tolvar::Required_connection::Connection)
DOMAIN_UNIT_VIEW(Time_split_config, ::tolvar::Time_split::Config)
DOMAIN_UNIT_VIEW(Underlying, ::tolvar::Options::Underlying)
DOMAIN_UNIT_VIEW(Underlying_index, ::tolvar::Options::Underlying::Index)
DOMAIN_UNIT_VIEW(Mama_feed, ::tolvar::Symbol::Mama::Feed)
DOMAIN_UNIT_VIEW(Which_instruments, ::tolvar::Which_instruments)
DOMAIN_UNIT_VIEW(Tick_abstract_fields, ::tolvar::Tick_abstract_fields)
DOMAIN_UNIT_VIEW(Time_queue, ::tolvar::Time_queue)
DOMAIN_UNIT_VIEW(Time_ewma_config, ::tolvar::Time_ewma::Config)
DOMAIN_UNIT_VIEW(Time_ewma, ::tolvar::Time_ewma)
DOMAIN_UNIT_VIEW(Normalization_tables, ::tolvar::Normalization_tables)
DOMAIN_UNIT_VIEW(Position_scope, ::tolvar::Position_scope)
DOMAIN_UNIT_VIEW(Risk, ::tolvar::Risk)
DOMAIN_UNIT_VIEW(Handler, ::tolvar::Live_rpc::Handler)
DOMAIN_UNIT_VIEW(Target, ::tolvar::Live_query::Target)
DOMAIN_UNIT_VIEW(Math, ::tolvar::Math)
#undef DOMAIN_UNIT_VIEW
static_assert(!Symbol::Exegy_symbol_error && !Table::pred_matches && !Table::matches);
// consolidate and Best_market::update do exist, but one level down, in the detail namespaces.
// Lifting either with a using-declaration, or making detail inline, would trip these probes.
static_assert(!Consolidator::get_node && !Consolidator::is_active_extension &&
              !Consolidator::count_active_rics && !Consolidator::consolidate &&
              !Best_market::update);
static_assert(!Wire::num_packed_bytes && !Wire::blit_to_bigstring);
static_assert(!Positions_db::Unknown_position_scope && !Connection::State &&
              !Time_split_config::compare);
static_assert(!Underlying::map && !Underlying_index::to_string && !Underlying_index::of_string);
static_assert(!Mama_feed::sexp_of_fixnetix_exch && !Mama_feed::fixnetix_exch_of_sexp &&
              !Mama_feed::Fixnetix_exch_bin_io && !Mama_feed::Bpipe_feed_bin_io &&
              !Mama_feed::standard_payload_conv && !Mama_feed::constructor_name &&
              !Mama_feed::tag_word);
static_assert(!Symbol::Ext && !Symbol::Tickable_identifier && !Symbol::String_tickable_identifier &&
              !Symbol::register_pretty_printer);
// The item type lives at Tick_abstract_fields::detail::Item, which the construction check below
// names; what is ruled out is an Item directly in the unit.
static_assert(!Which_instruments::Predicate_bin_io && !Tick_abstract_fields::Item);

// The optional tick fields are opaque: no items, equality, sharing test or construction from
// items. Ticks and trade exchanges have no equality of their own; a freshness tracker's fields
// are its own.
template <typename A>
constexpr bool abstract_fields_open = requires(const A& a) {
    // Each operation has its own requires-expression, joined by ||, so that one exposed operation
    // is enough to make the whole true. Put together in a single requires they would all have to
    // be valid at once, and one leak would go unnoticed.
    a.items();
}
|| requires(const A& a) {
    a == a;
}
|| requires(const A& a) {
    a.shares(a);
}
|| requires(const A& a) {
    // Access is part of the check, so a private items_ counts as not offered and the type may keep
    // such a member.
    a.items_;
}
|| std::is_constructible_v<A, std::vector<tolvar::Tick_abstract_fields::detail::Item::t>>;
template <typename X>
constexpr bool has_equality = requires(const X& x) {
    // Asks only whether the expression is well formed; a free operator== found through the
    // argument's namespace, or one reached by an implicit conversion, counts as equality too.
    x == x;
};
template <typename F>
constexpr bool fresh_offers_fields = requires(const F& f) {
    // The fields are asked for both bare and with a trailing underscore, covering accessors' names
    // as well as stored members. A name that does not exist also reads as not offered, so a
    // renamed field needs its new name added here.
    f.table;
}
|| requires(const F& f) {
    f.max_age;
}
|| requires(const F& f) {
    f.relaxation_factor;
}
|| requires(const F& f) {
    f.table_;
}
|| requires(const F& f) {
    f.max_age_;
}
|| requires(const F& f) {
    f.relaxation_factor_;
};
static_assert(!abstract_fields_open<tolvar::Tick_abstract_fields::t>);
static_assert(!has_equality<tolvar::Tick::t>);
static_assert(!has_equality<tolvar::Tick_trade_exchange::t> &&
              !has_equality<tolvar::Tick_trade_exchange::Unknown_exchange>);
// Fresh::Make is a template, and the instance keyed by Order_id::description stands for all of
// them.
static_assert(!fresh_offers_fields<tolvar::Fresh::Make<tolvar::Order_id::description>::t>);
static_assert(!Positions_db::Adj_tracker && !Positions_db::knowledge && !Positions_db::freshness &&
              !Time_queue::Time_queue_enqueue_with_decreased_now);
static_assert(!Time_ewma_config::Fields && !Time_ewma_config::validate &&
              !Time_ewma_config::create && !Time_ewma_config::create_options &&
              !Time_ewma_config::compare && !Time_ewma_config::Weighting_mode);
// The same init constant is looked up through three views, each a separate check on a separate
// unit.
static_assert(!Time_ewma::value_conv && !Time_ewma::Bin_io_poly_state &&
              !Time_queue::register_exceptions && !Positions_db::init && !Position_scope::init &&
              !Normalization_tables::init);
static_assert(!Risk::price_is_valid && !Risk::known_price && !Risk::negative_prices &&
              !Handler::impl_map && !Target::news_sym && !Math::kahan_array_sum);

// Abstract records: no field, nor the private record behind them, is reachable.
template <typename Q>
constexpr bool time_queue_offers_fields = requires(const Q& q) {
    q.latest_time_seen;
}
|| requires(const Q& q) {
    q.recency_threshold;
}
|| requires(const Q& q) {
    q.queue;
}
|| requires(const Q& q) {
    // Covers the record behind the named fields: were fields_ public, the three above could be
    // read through it even though none is a direct member.
    q.fields_;
};
template <typename D>
constexpr bool positions_db_offers_fields = requires(const D& d) {
    d.vesk_pos;
}
|| requires(const D& d) {
    d.adj_db;
}
|| requires(const D& d) {
    d.position_staleness_tolerance;
}
|| requires(const D& d) {
    d.vesk_knowledge;
}
|| requires(const D& d) {
    d.staleness;
}
|| requires(const D& d) {
    d.fields_;
};
template <typename S>
constexpr bool summary_stats_offers_fields = requires(const S& s) {
    s.last;
}
|| requires(const S& s) {
    s.order_stats;
}
|| requires(const S& s) {
    s.rstats;
}
|| requires(const S& s) {
    s.fields_;
};
// The element type plays no part in the fields asked for, so int will do.
static_assert(!time_queue_offers_fields<tolvar::Time_queue::t<int>>);
static_assert(!positions_db_offers_fields<tolvar::Positions_db::t>);
static_assert(!summary_stats_offers_fields<tolvar::Summary_stats::t>);

// The order statistics' pairs of value and identifier are each instance's own.
template <typename M>
constexpr bool order_stats_offers_pairs = requires {
    typename M::sample;
}
|| requires {
    typename M::sample_description;
}
|| requires {
    typename M::subsample_set;
};
// These probes ask for nested types, not values: sample, sample_description or subsample_set made
// public in Int would each be enough to fail the line.
static_assert(!order_stats_offers_pairs<tolvar::Order_stats::Int>);
}  // namespace Unit_probe

// The frozen sections, each the unit's own.
static_assert(std::is_same_v<Stable::Account, tolvar::Account::Stable>);
static_assert(std::is_same_v<Stable::Friend_name::V1::t, tolvar::Friend_name::t>);
static_assert(std::is_same_v<Stable::Abs_or_pct::V1::t, tolvar::Abs_or_pct::t>);
static_assert(std::is_same_v<Stable::Consolidator::V1::Config::t, tolvar::Consolidator::Config::t>);
static_assert(std::is_same_v<Stable::Dir::V1::t, tolvar::Dir::t>);
// The pair with immutable is what Dirpair::t names when given the element type alone, so the
// frozen form and the everyday one are a single type.
static_assert(std::is_same_v<Stable::Dirpair::V1::t<int, immutable>, tolvar::Dirpair::t<int>>);
static_assert(std::is_same_v<Stable::Mpv::V1::t, tolvar::Mpv::t>);
// The frozen order identifier is plinth's plain integer type, and it is checked against that, not
// against a type of Order_id.
static_assert(std::is_same_v<Stable::Order_id::V1::t, plinth::Int::t>);
static_assert(std::is_same_v<Stable::Percent::V1::t, tolvar::Percent::t>);
static_assert(std::is_same_v<Stable::Selltype_marking::V1::t, tolvar::Selltype_marking::t>);
static_assert(std::is_same_v<Stable::Symbol::V1::Reuters, tolvar::Symbol::Reuters::Stable::V1>);
static_assert(
    std::is_same_v<Stable::Tick_sanity::V1::Config::t, tolvar::Tick_sanity::Stable::V1::Config::t>);
// V2 is the current Config itself while V1 keeps a record of its own, as the next line confirms.
// Editing Tick_sanity::Config::t therefore changes V2 as well, and leaves V1 as it was.
static_assert(std::is_same_v<Stable::Tick_sanity::V2::Config::t, tolvar::Tick_sanity::Config::t>);
static_assert(!std::is_same_v<Stable::Tick_sanity::V1::Config::t, tolvar::Tick_sanity::Config::t>);
static_assert(std::is_same_v<Stable::Time_ewma::V1::Config::t, tolvar::Time_ewma::Config::t>);
static_assert(
    std::is_same_v<Stable::Time_split::V1::Config::t<int>, tolvar::Time_split::Config::t<int>>);

// Opened in a function, the values are used unqualified.
TEST(DomainStd, OpenedValues) {
    using namespace tolvar::Std;
    // create takes the Buy value first: 1 goes to Buy and 2 to Sell.
    const dirpair<int, immutable> p = Dirpair::create(1, 2);
    // The shift returns a new pair with one side replaced. From (1, 2) and {Sell, 9} comes (1, 9),
    // and p still reads 2 on its Sell side below.
    const dirpair<int, immutable> q = p << std::pair{Dir::t::Sell, 9};
    EXPECT_EQ(get(p, Dir::t::Buy), 1);
    EXPECT_EQ(get(p, Dir::t::Sell), 2);
    EXPECT_EQ(get(q, Dir::t::Buy), 1);
    EXPECT_EQ(get(q, Dir::t::Sell), 9);
    // 1.5, 2.0 and 3.5 are exact in binary, so plain equality will do.
    EXPECT_EQ((Mfloat::of_float(1.5) + Mfloat::of_float(2.0)).value, 3.5);
    // 25 basis points are 25 / 10000 = 0.0025, which has no exact binary form, hence the
    // comparison within a few units in the last place.
    EXPECT_DOUBLE_EQ(bp(25.0), 0.0025);
    // The lower-case p matters: the text has to come back as GBp, not GBP.
    EXPECT_EQ(Currency::to_string(currency(Currency::code::GBp)), "GBp");
}

}  // namespace
