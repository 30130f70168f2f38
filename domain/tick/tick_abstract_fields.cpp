/*
 * Holds the optional extras of a tick as a list of tagged items, with an entry just for what was
 * given. `create` builds the list in a fixed order, and the readers scan it for the first item of
 * their kind. For a flag the presence of the item is the answer; for the other kinds its payload
 * is. The S-expression converters work on the list itself, so item order is part of the written
 * form. Both construction and access go through `detail::access`, which converts between the list
 * and the container type.
 */
#include "domain/tick/tick_abstract_fields.hpp"

#include <utility>

#include "base/plinth/lib/prelude/common_bin.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/tick/tick_abstract_fields_bin.hpp"

namespace tolvar::Tick_abstract_fields {

parenlib::Sexp::t detail::decimal_conv::sexp_of(double x) {
    return plinth::Common::sexp_of_decimal(plinth::Common::Decimal_form::checked(x));
}
// Passes the scalar converter on, so a price inside an optional is written in the same decimal
// form as a bare one.
parenlib::Sexp::t detail::opt_decimal_conv::sexp_of(const std::optional<double>& x) {
    return parenlib::Conv::sexp_of_option(decimal_conv::sexp_of, x);
}
std::optional<double> detail::opt_decimal_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::option_of_sexp(decimal_conv::of_sexp, s);
}

namespace Delta {
// Expanded inside `Delta` because the macro takes the bare name `t`, which must mean `Delta::t`
// here and not the container.
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}

namespace {

namespace Item = detail::Item;
using detail::access;

// The first item of kind K, or null.
template <typename K>
const K* first(const t& x) {
    // A linear scan that stops at the first match, so later items of the same kind are ignored.
    // The pointer refers into the list held by `x` and must not outlive it.
    for (const Item::t& item : access::of(x)) {
        if (const K* k = std::get_if<K>(&item)) {
            return k;
        }
    }
    return nullptr;
}
// The member pointer determines both K and A: passing `&Item::Middle_bid::price` searches for a
// `Middle_bid` and returns an optional double. Each kind must therefore declare its own member,
// since one inherited from a common base would make K the base. The payload is copied out, so the
// result does not depend on the lifetime of `x`.
template <typename K, typename A>
std::optional<A> first_value(const t& x, A K::*member) {
    const K* k = first<K>(x);
    return k ? std::optional<A>(k->*member) : std::nullopt;
}

// Appends the item K of `v` when `v` is given.
template <typename K, typename A>
void push_given(std::vector<Item::t>& items, const std::optional<A>& v) {
    // Tests presence, not the payload: a given false or 0 still adds an item, which keeps it
    // distinct from a value never given.
    if (v) {
        items.emplace_back(K{*v});
    }
}

}  // namespace

// The statement order below fixes the order of the result, reversed: deltas come first when given
// and the bid LRP flag last. With just `halted` and a `middle_bid` of 10.0 given, the vector fills
// as Halted, Middle_bid and the result is Middle_bid, Halted. Moving a statement changes what
// `sexp_of_t` writes.
t create(const create_args& a) {
    // Each item given goes to the front, so the last examined ends up first.
    std::vector<Item::t> back_to_front;
    // Takes the item by value, so the argument is built even when it is then dropped.
    auto add_if = [&](bool given, auto item) {
        if (given) {
            back_to_front.emplace_back(std::move(item));
        }
    };
    add_if(a.bid_lrp, Item::Bid_lrp{});
    add_if(a.ask_lrp, Item::Ask_lrp{});
    add_if(a.halted, Item::Halted{});
    push_given<Item::Bid_condition>(back_to_front, a.bid_condition);
    push_given<Item::Ask_condition>(back_to_front, a.ask_condition);
    push_given<Item::Trade_condition>(back_to_front, a.trade_condition);
    push_given<Item::Middle_bid>(back_to_front, a.middle_bid);
    push_given<Item::Middle_ask>(back_to_front, a.middle_ask);
    push_given<Item::Mkt_bid_size>(back_to_front, a.mkt_bid_size);
    push_given<Item::Mkt_ask_size>(back_to_front, a.mkt_ask_size);
    push_given<Item::Providing_side>(back_to_front, a.providing_side);
    push_given<Item::Imbalance_dir>(back_to_front, a.imbalance_dir);
    push_given<Item::Matched_size>(back_to_front, a.matched_size);
    push_given<Item::Imbalance_size>(back_to_front, a.imbalance_size);
    push_given<Item::Imbalance_reference_price>(back_to_front, a.imbalance_reference_price);
    push_given<Item::Continuous_clearing_price>(back_to_front, a.continuous_clearing_price);
    push_given<Item::Auction_only_clearing_price>(back_to_front, a.auction_only_clearing_price);
    push_given<Item::Buyer_id>(back_to_front, a.buyer_id);
    push_given<Item::Seller_id>(back_to_front, a.seller_id);
    push_given<Item::Short_sale_restricted>(back_to_front, a.short_sale_restricted);
    // An empty delta list adds no item, so it cannot be told apart from one that was not given.
    // The vector is copied because `a` is const.
    add_if(!a.deltas.empty(), Item::Deltas{a.deltas});
    // Reverse iterators put the last item first, and the move iterators spare copying strings and
    // deltas. `back_to_front` holds moved-from items afterwards and must not be read again.
    return access::make(std::vector<Item::t>(std::make_move_iterator(back_to_front.rbegin()),
                                             std::make_move_iterator(back_to_front.rend())));
}

// No parameter has a default, so a caller that leaves one out gets a compile error, where `create`
// would accept an argument record with members unset.
t create_non_optional(bool bid_lrp, bool ask_lrp, bool halted,
                      std::optional<std::string> bid_condition,
                      std::optional<std::string> ask_condition,
                      std::optional<std::string> trade_condition, std::optional<double> middle_bid,
                      std::optional<double> middle_ask, std::optional<int64_t> mkt_bid_size,
                      std::optional<int64_t> mkt_ask_size, std::optional<Dir::t> providing_side,
                      std::optional<Dir::t> imbalance_dir, std::optional<int64_t> matched_size,
                      std::optional<int64_t> imbalance_size,
                      std::optional<double> imbalance_reference_price,
                      std::optional<double> continuous_clearing_price,
                      std::optional<double> auction_only_clearing_price,
                      std::vector<Delta::t> deltas, std::optional<bool> short_sale_restricted,
                      std::optional<std::string> buyer_id, std::optional<std::string> seller_id) {
    // The values are matched to `create_args` by position, so this order must follow its member
    // order. Neighbours of equal type, such as the two middle prices or the two market sizes,
    // would swap without a compile error.
    return create({bid_lrp,
                   ask_lrp,
                   halted,
                   std::move(bid_condition),
                   std::move(ask_condition),
                   std::move(trade_condition),
                   middle_bid,
                   middle_ask,
                   mkt_bid_size,
                   mkt_ask_size,
                   providing_side,
                   imbalance_dir,
                   matched_size,
                   imbalance_size,
                   imbalance_reference_price,
                   continuous_clearing_price,
                   auction_only_clearing_price,
                   std::move(deltas),
                   short_sale_restricted,
                   std::move(buyer_id),
                   std::move(seller_id)});
}

// The item carries no value to check; finding one is enough, and a flag that is off has no item.
bool bid_lrp(const t& x) {
    return first<Item::Bid_lrp>(x) != nullptr;
}
bool ask_lrp(const t& x) {
    return first<Item::Ask_lrp>(x) != nullptr;
}
// An empty text that was given comes back as an empty string, not as an absent value.
std::optional<std::string> bid_condition(const t& x) {
    return first_value(x, &Item::Bid_condition::text);
}
std::optional<std::string> ask_condition(const t& x) {
    return first_value(x, &Item::Ask_condition::text);
}
std::optional<std::string> trade_condition(const t& x) {
    return first_value(x, &Item::Trade_condition::text);
}
bool halted(const t& x) {
    return first<Item::Halted>(x) != nullptr;
}
std::optional<double> middle_bid(const t& x) {
    return first_value(x, &Item::Middle_bid::price);
}
std::optional<double> middle_ask(const t& x) {
    return first_value(x, &Item::Middle_ask::price);
}
std::optional<int64_t> mkt_bid_size(const t& x) {
    return first_value(x, &Item::Mkt_bid_size::size);
}
std::optional<int64_t> mkt_ask_size(const t& x) {
    return first_value(x, &Item::Mkt_ask_size::size);
}
std::optional<Dir::t> providing_side(const t& x) {
    return first_value(x, &Item::Providing_side::dir);
}
std::optional<Dir::t> imbalance_dir(const t& x) {
    return first_value(x, &Item::Imbalance_dir::dir);
}
std::optional<double> imbalance_reference_price(const t& x) {
    return first_value(x, &Item::Imbalance_reference_price::price);
}
std::optional<int64_t> imbalance_size(const t& x) {
    return first_value(x, &Item::Imbalance_size::size);
}
std::optional<int64_t> matched_size(const t& x) {
    return first_value(x, &Item::Matched_size::size);
}
std::optional<double> auction_only_clearing_price(const t& x) {
    return first_value(x, &Item::Auction_only_clearing_price::price);
}
std::optional<double> continuous_clearing_price(const t& x) {
    return first_value(x, &Item::Continuous_clearing_price::price);
}
// Folds a missing item into an empty vector, so callers can loop over the result without a
// presence test.
std::vector<Delta::t> delta(const t& x) {
    return first_value(x, &Item::Deltas::deltas).value_or(std::vector<Delta::t>{});
}
// Has three outcomes: true, false, or absent when no item says either way.
std::optional<bool> short_sale_restricted(const t& x) {
    return first_value(x, &Item::Short_sale_restricted::restricted);
}
std::optional<std::string> buyer_id(const t& x) {
    return first_value(x, &Item::Buyer_id::id);
}
std::optional<std::string> seller_id(const t& x) {
    return first_value(x, &Item::Seller_id::id);
}

// Writes the items in list order without sorting, so two containers with the same items in a
// different order give different text.
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Conv::sexp_of_list(parenlib::derived_sexp_of<Item::t>, access::of(x));
}
// Accepts the items in the order they come and does no sorting or merging here. Input written by
// hand may thus have another order than `create` produces; the readers cope, as they search by
// kind.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return access::make(parenlib::Conv::list_of_sexp(parenlib::derived_of_sexp<Item::t>, s));
}

}  // namespace tolvar::Tick_abstract_fields
