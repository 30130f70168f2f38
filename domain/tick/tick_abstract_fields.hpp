#pragma once

// The optional extra fields of one tick: a sequence of the items present, in the order their
// builder or reader produced them (both serialised forms show that order). `create` keeps at
// most one item per kind; a container read from an S-expression or the binary form holds
// exactly what was read, duplicates included. Accessors answer from the first item of their
// kind. The items are shared by copies (binary form: tick_abstract_fields_bin.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/tick/shared_array.hpp"
#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Tick_abstract_fields {

namespace detail {
// A price: the decimal's text, NaN and infinities refused; its binary form checks them too.
struct decimal_conv {
    static parenlib::Sexp::t sexp_of(double x) { return plinth::Common::sexp_of_decimal(x); }
    static double of_sexp(const parenlib::Sexp::t& s) { return plinth::Common::decimal_of_sexp(s); }
};
// An optional price: () or (price).
struct opt_decimal_conv {
    static parenlib::Sexp::t sexp_of(const std::optional<double>& x);
    static std::optional<double> of_sexp(const parenlib::Sexp::t& s);
};
struct exchange_conv {
    static parenlib::Sexp::t sexp_of(const Tick_trade_exchange::t& x) {
        return Tick_trade_exchange::sexp_of_t(x);
    }
    static Tick_trade_exchange::t of_sexp(const parenlib::Sexp::t& s) {
        return Tick_trade_exchange::t_of_sexp(s);
    }
};
}  // namespace detail

// One update of a market-data field. Prices are decimals (finite floats), times are times of
// day, `Accumulated_volume` a 63-bit integer.
namespace Delta {
struct Bid_price {
    std::optional<double> price;
    bool operator==(const Bid_price&) const = default;
};
struct Bid_size {
    int64_t size = 0;
    bool operator==(const Bid_size&) const = default;
};
struct Bid_time {
    double ofday = 0;
    bool operator==(const Bid_time&) const = default;
};
struct Ask_price {
    std::optional<double> price;
    bool operator==(const Ask_price&) const = default;
};
struct Ask_size {
    int64_t size = 0;
    bool operator==(const Ask_size&) const = default;
};
struct Ask_time {
    double ofday = 0;
    bool operator==(const Ask_time&) const = default;
};
struct Trade_price {
    std::optional<double> price;
    bool operator==(const Trade_price&) const = default;
};
struct Trade_size {
    int64_t size = 0;
    bool operator==(const Trade_size&) const = default;
};
struct Trade_time {
    double ofday = 0;
    bool operator==(const Trade_time&) const = default;
};
struct Exch_time {
    double ofday = 0;
    bool operator==(const Exch_time&) const = default;
};
struct Accumulated_volume {
    int64_t volume = 0;
    bool operator==(const Accumulated_volume&) const = default;
};
struct Previous_close {
    std::optional<double> price;
    bool operator==(const Previous_close&) const = default;
};
struct Trade_exchange {
    Tick_trade_exchange::t exchange = Tick_trade_exchange::named::Unspecified;
    bool operator==(const Trade_exchange&) const = default;
};

using t = std::variant<Bid_price, Bid_size, Bid_time, Ask_price, Ask_size, Ask_time, Trade_price,
                       Trade_size, Trade_time, Exch_time, Accumulated_volume, Previous_close,
                       Trade_exchange>;

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "tick_abstract_fields.Delta.t",
        case_<Bid_price>("Bid_price", arg<detail::opt_decimal_conv>(&Bid_price::price)),
        case_<Bid_size>("Bid_size", &Bid_size::size),
        case_<Bid_time>("Bid_time", arg<Field_conv::ofday>(&Bid_time::ofday)),
        case_<Ask_price>("Ask_price", arg<detail::opt_decimal_conv>(&Ask_price::price)),
        case_<Ask_size>("Ask_size", &Ask_size::size),
        case_<Ask_time>("Ask_time", arg<Field_conv::ofday>(&Ask_time::ofday)),
        case_<Trade_price>("Trade_price", arg<detail::opt_decimal_conv>(&Trade_price::price)),
        case_<Trade_size>("Trade_size", &Trade_size::size),
        case_<Trade_time>("Trade_time", arg<Field_conv::ofday>(&Trade_time::ofday)),
        case_<Exch_time>("Exch_time", arg<Field_conv::ofday>(&Exch_time::ofday)),
        case_<Accumulated_volume>("Accumulated_volume", &Accumulated_volume::volume),
        case_<Previous_close>("Previous_close",
                              arg<detail::opt_decimal_conv>(&Previous_close::price)),
        case_<Trade_exchange>("Trade_exchange",
                              arg<detail::exchange_conv>(&Trade_exchange::exchange)));
}

parenlib::Sexp::t sexp_of_t(const t& d);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Delta

// The items, one kind per struct, in declaration order (their binary index).
namespace Item {
struct Bid_lrp {
    bool operator==(const Bid_lrp&) const = default;
};
struct Ask_lrp {
    bool operator==(const Ask_lrp&) const = default;
};
struct Halted {
    bool operator==(const Halted&) const = default;
};
struct Bid_condition {
    std::string text;
    bool operator==(const Bid_condition&) const = default;
};
struct Ask_condition {
    std::string text;
    bool operator==(const Ask_condition&) const = default;
};
struct Trade_condition {
    std::string text;
    bool operator==(const Trade_condition&) const = default;
};
struct Middle_bid {
    double price = 0;
    bool operator==(const Middle_bid&) const = default;
};
struct Middle_ask {
    double price = 0;
    bool operator==(const Middle_ask&) const = default;
};
struct Mkt_bid_size {
    int64_t size = 0;
    bool operator==(const Mkt_bid_size&) const = default;
};
struct Mkt_ask_size {
    int64_t size = 0;
    bool operator==(const Mkt_ask_size&) const = default;
};
struct Providing_side {
    Dir::t dir = Dir::t::Buy;
    bool operator==(const Providing_side&) const = default;
};
struct Imbalance_dir {
    Dir::t dir = Dir::t::Buy;
    bool operator==(const Imbalance_dir&) const = default;
};
struct Matched_size {
    int64_t size = 0;
    bool operator==(const Matched_size&) const = default;
};
struct Imbalance_size {
    int64_t size = 0;
    bool operator==(const Imbalance_size&) const = default;
};
struct Imbalance_reference_price {
    double price = 0;
    bool operator==(const Imbalance_reference_price&) const = default;
};
struct Continuous_clearing_price {
    double price = 0;
    bool operator==(const Continuous_clearing_price&) const = default;
};
struct Auction_only_clearing_price {
    double price = 0;
    bool operator==(const Auction_only_clearing_price&) const = default;
};
struct Deltas {
    std::vector<Delta::t> deltas;
    bool operator==(const Deltas&) const = default;
};
struct Short_sale_restricted {
    bool restricted = false;
    bool operator==(const Short_sale_restricted&) const = default;
};
struct Buyer_id {
    std::string id;
    bool operator==(const Buyer_id&) const = default;
};
struct Seller_id {
    std::string id;
    bool operator==(const Seller_id&) const = default;
};

using t =
    std::variant<Bid_lrp, Ask_lrp, Halted, Bid_condition, Ask_condition, Trade_condition,
                 Middle_bid, Middle_ask, Mkt_bid_size, Mkt_ask_size, Providing_side, Imbalance_dir,
                 Matched_size, Imbalance_size, Imbalance_reference_price, Continuous_clearing_price,
                 Auction_only_clearing_price, Deltas, Short_sale_restricted, Buyer_id, Seller_id>;

constexpr auto describe(parenlib::tag<t>) {
    using detail::decimal_conv;
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<t>(
        "tick_abstract_fields.item", case_<Bid_lrp>("Bid_lrp"), case_<Ask_lrp>("Ask_lrp"),
        case_<Halted>("Halted"), case_<Bid_condition>("Bid_condition", &Bid_condition::text),
        case_<Ask_condition>("Ask_condition", &Ask_condition::text),
        case_<Trade_condition>("Trade_condition", &Trade_condition::text),
        case_<Middle_bid>("Middle_bid", arg<decimal_conv>(&Middle_bid::price)),
        case_<Middle_ask>("Middle_ask", arg<decimal_conv>(&Middle_ask::price)),
        case_<Mkt_bid_size>("Mkt_bid_size", &Mkt_bid_size::size),
        case_<Mkt_ask_size>("Mkt_ask_size", &Mkt_ask_size::size),
        case_<Providing_side>("Providing_side", &Providing_side::dir),
        case_<Imbalance_dir>("Imbalance_dir", &Imbalance_dir::dir),
        case_<Matched_size>("Matched_size", &Matched_size::size),
        case_<Imbalance_size>("Imbalance_size", &Imbalance_size::size),
        case_<Imbalance_reference_price>("Imbalance_reference_price",
                                         arg<decimal_conv>(&Imbalance_reference_price::price)),
        case_<Continuous_clearing_price>("Continuous_clearing_price",
                                         arg<decimal_conv>(&Continuous_clearing_price::price)),
        case_<Auction_only_clearing_price>("Auction_only_clearing_price",
                                           arg<decimal_conv>(&Auction_only_clearing_price::price)),
        case_<Deltas>("Deltas", &Deltas::deltas),
        case_<Short_sale_restricted>("Short_sale_restricted", &Short_sale_restricted::restricted),
        case_<Buyer_id>("Buyer_id", &Buyer_id::id), case_<Seller_id>("Seller_id", &Seller_id::id));
}
}  // namespace Item

class t {
public:
    // The empty container.
    t() = default;
    explicit t(std::vector<Item::t> items) : items_(std::move(items)) {}
    const std::vector<Item::t>& items() const { return items_.get(); }
    bool operator==(const t& o) const { return items_ == o.items_; }
    // Whether both hold the same items block (copies of one container do).
    bool shares(const t& o) const { return items_.shares(o.items_); }

private:
    Shared_array::t<Item::t> items_;
};

// One optional value per kind: false flags, absent values and an empty `deltas` add nothing.
struct create_args {
    bool bid_lrp = false;
    bool ask_lrp = false;
    bool halted = false;
    std::optional<std::string> bid_condition = std::nullopt;
    std::optional<std::string> ask_condition = std::nullopt;
    std::optional<std::string> trade_condition = std::nullopt;
    std::optional<double> middle_bid = std::nullopt;
    std::optional<double> middle_ask = std::nullopt;
    std::optional<int64_t> mkt_bid_size = std::nullopt;
    std::optional<int64_t> mkt_ask_size = std::nullopt;
    std::optional<Dir::t> providing_side = std::nullopt;
    std::optional<Dir::t> imbalance_dir = std::nullopt;
    std::optional<int64_t> matched_size = std::nullopt;
    std::optional<int64_t> imbalance_size = std::nullopt;
    std::optional<double> imbalance_reference_price = std::nullopt;
    std::optional<double> continuous_clearing_price = std::nullopt;
    std::optional<double> auction_only_clearing_price = std::nullopt;
    std::vector<Delta::t> deltas = {};
    std::optional<bool> short_sale_restricted = std::nullopt;
    std::optional<std::string> buyer_id = std::nullopt;
    std::optional<std::string> seller_id = std::nullopt;
};
// The container of the given items, front to back: Deltas, Short_sale_restricted, Seller_id,
// Buyer_id, then the other kinds in reverse declaration order down to Bid_lrp. Checks nothing.
t create(const create_args& a = {});

// Each answers from the first item of its kind.
bool bid_lrp(const t& x);
bool ask_lrp(const t& x);
std::optional<std::string> bid_condition(const t& x);
std::optional<std::string> ask_condition(const t& x);
std::optional<std::string> trade_condition(const t& x);
bool halted(const t& x);
std::optional<double> middle_bid(const t& x);
std::optional<double> middle_ask(const t& x);
std::optional<int64_t> mkt_bid_size(const t& x);
std::optional<int64_t> mkt_ask_size(const t& x);
std::optional<Dir::t> providing_side(const t& x);
std::optional<Dir::t> imbalance_dir(const t& x);
std::optional<double> imbalance_reference_price(const t& x);
std::optional<int64_t> imbalance_size(const t& x);
std::optional<int64_t> matched_size(const t& x);
std::optional<double> auction_only_clearing_price(const t& x);
std::optional<double> continuous_clearing_price(const t& x);
// Empty when absent.
std::vector<Delta::t> delta(const t& x);
std::optional<bool> short_sale_restricted(const t& x);
std::optional<std::string> buyer_id(const t& x);
std::optional<std::string> seller_id(const t& x);

// The list of the items in sequence order: a flag as its kind's atom, another item as
// (Kind payload). Conversion errors name "tick_abstract_fields.item" or
// "tick_abstract_fields.Delta.t".
parenlib::Sexp::t sexp_of_t(const t& x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace tolvar::Tick_abstract_fields
