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
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/tick/shared_array.hpp"
#include "domain/tick/tick_trade_exchange.hpp"

namespace tolvar::Tick_abstract_fields {

namespace detail {
// A price: the decimal's text, NaN and infinities refused on writing as on reading, as its
// binary form refuses them.
struct decimal_conv {
    static parenlib::Sexp::t sexp_of(double x);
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
// Cases that differ only by their names share one struct per payload, told apart by a tag
// type per case.
template <typename Tag>
struct opt_price_case {
    std::optional<double> price;
    bool operator==(const opt_price_case&) const = default;
};
template <typename Tag>
struct size_case {
    int64_t size = 0;
    bool operator==(const size_case&) const = default;
};
template <typename Tag>
struct ofday_case {
    double ofday = 0;
    bool operator==(const ofday_case&) const = default;
};
template <typename Tag>
struct flag_case {
    bool operator==(const flag_case&) const = default;
};
template <typename Tag>
struct text_case {
    std::string text;
    bool operator==(const text_case&) const = default;
};
template <typename Tag>
struct price_case {
    double price = 0;
    bool operator==(const price_case&) const = default;
};
template <typename Tag>
struct dir_case {
    Dir::t dir = Dir::t::Buy;
    bool operator==(const dir_case&) const = default;
};
template <typename Tag>
struct id_case {
    std::string id;
    bool operator==(const id_case&) const = default;
};
}  // namespace detail

// One update of a market-data field. Prices are decimals (finite floats), times are times of
// day, `Accumulated_volume` a 63-bit integer.
namespace Delta {
using Bid_price = detail::opt_price_case<struct Bid_price_tag>;
using Bid_size = detail::size_case<struct Bid_size_tag>;
using Bid_time = detail::ofday_case<struct Bid_time_tag>;
using Ask_price = detail::opt_price_case<struct Ask_price_tag>;
using Ask_size = detail::size_case<struct Ask_size_tag>;
using Ask_time = detail::ofday_case<struct Ask_time_tag>;
using Trade_price = detail::opt_price_case<struct Trade_price_tag>;
using Trade_size = detail::size_case<struct Trade_size_tag>;
using Trade_time = detail::ofday_case<struct Trade_time_tag>;
using Exch_time = detail::ofday_case<struct Exch_time_tag>;
struct Accumulated_volume {
    int64_t volume = 0;
    bool operator==(const Accumulated_volume&) const = default;
};
using Previous_close = detail::opt_price_case<struct Previous_close_tag>;
struct Trade_exchange {
    Tick_trade_exchange::t exchange = Tick_trade_exchange::named::Unspecified;
    // Exchanges have no equality of their own; equal S-expressions are equal exchanges.
    bool operator==(const Trade_exchange& o) const {
        return Tick_trade_exchange::sexp_of_t(exchange) ==
               Tick_trade_exchange::sexp_of_t(o.exchange);
    }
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

PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Delta

namespace detail {
// The items, one kind per struct, in declaration order (their binary index). Only the
// container's builders, accessors and converters see them.
namespace Item {
using Bid_lrp = detail::flag_case<struct Bid_lrp_tag>;
using Ask_lrp = detail::flag_case<struct Ask_lrp_tag>;
using Halted = detail::flag_case<struct Halted_tag>;
using Bid_condition = detail::text_case<struct Bid_condition_tag>;
using Ask_condition = detail::text_case<struct Ask_condition_tag>;
using Trade_condition = detail::text_case<struct Trade_condition_tag>;
using Middle_bid = detail::price_case<struct Middle_bid_tag>;
using Middle_ask = detail::price_case<struct Middle_ask_tag>;
using Mkt_bid_size = detail::size_case<struct Mkt_bid_size_tag>;
using Mkt_ask_size = detail::size_case<struct Mkt_ask_size_tag>;
using Providing_side = detail::dir_case<struct Providing_side_tag>;
using Imbalance_dir = detail::dir_case<struct Imbalance_dir_tag>;
using Matched_size = detail::size_case<struct Matched_size_tag>;
using Imbalance_size = detail::size_case<struct Imbalance_size_tag>;
using Imbalance_reference_price = detail::price_case<struct Imbalance_reference_price_tag>;
using Continuous_clearing_price = detail::price_case<struct Continuous_clearing_price_tag>;
using Auction_only_clearing_price = detail::price_case<struct Auction_only_clearing_price_tag>;
struct Deltas {
    std::vector<Delta::t> deltas;
    bool operator==(const Deltas&) const = default;
};
struct Short_sale_restricted {
    bool restricted = false;
    bool operator==(const Short_sale_restricted&) const = default;
};
using Buyer_id = detail::id_case<struct Buyer_id_tag>;
using Seller_id = detail::id_case<struct Seller_id_tag>;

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
struct access;
}  // namespace detail

// Opaque: built by `create`, read by the accessors and the converters.
class t {
public:
    // The empty container.
    t() = default;

private:
    friend struct detail::access;
    explicit t(std::vector<detail::Item::t> items) : items_(std::move(items)) {}
    Shared_array::t<detail::Item::t> items_;
};

namespace detail {
// The way into the container for its own builders, readers and writers.
struct access {
    static t make(std::vector<Item::t> items) { return t(std::move(items)); }
    static const std::vector<Item::t>& of(const t& x) { return x.items_.get(); }
    // Whether both hold the same items block (copies of one container do).
    static bool shares(const t& a, const t& b) { return a.items_.shares(b.items_); }
};
}  // namespace detail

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
// `create` with every argument required, in the kinds' declaration order.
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
                      std::optional<std::string> buyer_id, std::optional<std::string> seller_id);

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
PARENLIB_SEXP_CONVERTERS(t);

}  // namespace tolvar::Tick_abstract_fields
