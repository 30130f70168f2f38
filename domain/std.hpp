#pragma once

// The base library and the domain units as programs see them: every name of `plinth::Std`
// (opened, so each is the base umbrella's very entity), then the domain units under their own
// names, the type-only export sections, the pairs' `get` and `@<` (`operator<<`), the marked
// floats' operators, `bp` and `currency`. Reach it qualified (`namespace Std =
// tolvar::Std;`) or open it in a function; under a using-directive, `round`, `printf`,
// `fprintf`, `scanf`, `sscanf` and `fscanf` meet the C library's functions of those names
// (`round(2.5)` is ambiguous, `printf("hi\n")` is the C one), so call those qualified. Its
// `Currency` is the trading currency, not the ISO one. The units behind the others
// (`Tick_trade_exchange`, `Tick_abstract_fields`, `Uncross_book`, `Location_intf`,
// `Time_ewma_intf`, `Std_internal`) are reached as `tolvar::Uncross_book` and the like.

#include "base/plinth/lib/std.hpp"
#include "domain/contract/dollars.hpp"
#include "domain/contract/dollars_bin.hpp"
#include "domain/contract/options_contract.hpp"
#include "domain/contract/options_exercise_type.hpp"
#include "domain/contract/options_exercise_type_bin.hpp"
#include "domain/contract/options_kind_contract.hpp"
#include "domain/contract/options_make_contract.hpp"
#include "domain/contract/options_position_effect.hpp"
#include "domain/contract/options_position_effect_bin.hpp"
#include "domain/contract/options_symbol.hpp"
#include "domain/contract/options_type.hpp"
#include "domain/contract/options_type_bin.hpp"
#include "domain/contract/options_underlying.hpp"
#include "domain/contract/options_underlying_bin.hpp"
#include "domain/contract/options_units.hpp"
#include "domain/control/live_alert_priority.hpp"
#include "domain/control/live_alert_priority_bin.hpp"
#include "domain/control/live_alert_type.hpp"
#include "domain/control/live_query.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/control/live_query_bin.hpp"
#include "domain/control/live_query_control.hpp"
#include "domain/control/live_query_control_bin.hpp"
#include "domain/control/live_query_limits.hpp"
#include "domain/control/live_query_limits_bin.hpp"
#include "domain/control/live_query_target.hpp"
#include "domain/control/live_query_target_bin.hpp"
#include "domain/control/sys_mode.hpp"
#include "domain/control/sys_mode_bin.hpp"
#include "domain/control/wire.hpp"
#include "domain/estimate/math.hpp"
#include "domain/estimate/order_stats.hpp"
#include "domain/estimate/order_stats_intf.hpp"
#include "domain/estimate/recent_sum.hpp"
#include "domain/estimate/recently_touched.hpp"
#include "domain/estimate/round_robin.hpp"
#include "domain/estimate/round_robin_bin.hpp"
#include "domain/estimate/rstats.hpp"
#include "domain/estimate/rstats_bin.hpp"
#include "domain/estimate/summary_stats.hpp"
#include "domain/estimate/time_ewma.hpp"
#include "domain/estimate/time_ewma_bin.hpp"
#include "domain/estimate/time_ewma_config.hpp"
#include "domain/estimate/time_queue.hpp"
#include "domain/estimate/time_queue_bin.hpp"
#include "domain/estimate/time_split.hpp"
#include "domain/estimate/time_split_bin.hpp"
#include "domain/feed/normalization_tables.hpp"
#include "domain/feed/qf_intf_config.hpp"
#include "domain/feed/qf_intf_config_bin.hpp"
#include "domain/feed/qf_intf_event.hpp"
#include "domain/feed/qf_intf_event_bin.hpp"
#include "domain/feed/qf_intf_feed_set.hpp"
#include "domain/feed/qf_intf_feed_set_bin.hpp"
#include "domain/feed/qf_utils.hpp"
#include "domain/feed/tick_sanity.hpp"
#include "domain/feed/tick_sanity_bin.hpp"
#include "domain/feed/tick_sanity_checker.hpp"
#include "domain/feed/tick_sanity_checker_bin.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/instrument/instrument_bin.hpp"
#include "domain/instrument/mpv.hpp"
#include "domain/instrument/mpv_bin.hpp"
#include "domain/instrument/price_granularity.hpp"
#include "domain/instrument/regulatory.hpp"
#include "domain/instrument/symdb.hpp"
#include "domain/instrument/which_instruments.hpp"
#include "domain/instrument/which_instruments_bin.hpp"
#include "domain/market/abs_or_pct.hpp"
#include "domain/market/abs_or_pct_bin.hpp"
#include "domain/market/account.hpp"
#include "domain/market/arb_group.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/common.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/dir_bin.hpp"
#include "domain/market/dirpair.hpp"
#include "domain/market/dirpair_bin.hpp"
#include "domain/market/error_check.hpp"
#include "domain/market/fresh.hpp"
#include "domain/market/friend_name.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/market/iso_currency.hpp"
#include "domain/market/iso_currency_bin.hpp"
#include "domain/market/legal_entity.hpp"
#include "domain/market/location.hpp"
#include "domain/market/mfloat.hpp"
#include "domain/market/mfloat_bin.hpp"
#include "domain/market/mic.hpp"
#include "domain/market/order_id.hpp"
#include "domain/market/percent.hpp"
#include "domain/market/percent_bin.hpp"
#include "domain/market/price.hpp"
#include "domain/market/username.hpp"
#include "domain/market/validate.hpp"
#include "domain/order/not_out_info.hpp"
#include "domain/order/order_file.hpp"
#include "domain/order/order_file_entry.hpp"
#include "domain/order/order_file_entry_bin.hpp"
#include "domain/order/order_file_fields.hpp"
#include "domain/order/order_file_fields_bin.hpp"
#include "domain/order/order_file_line.hpp"
#include "domain/order/percent_and_dollars.hpp"
#include "domain/order/percent_and_dollars_bin.hpp"
#include "domain/order/position_scope.hpp"
#include "domain/order/position_scope_bin.hpp"
#include "domain/order/positions_db.hpp"
#include "domain/order/positions_db_bin.hpp"
#include "domain/order/risk.hpp"
#include "domain/order/risk_aggression.hpp"
#include "domain/order/selltype_marking.hpp"
#include "domain/order/selltype_marking_bin.hpp"
#include "domain/order/time_in_force.hpp"
#include "domain/order/time_in_force_bin.hpp"
#include "domain/rpc/live_rpc.hpp"
#include "domain/rpc/live_rpc_handler.hpp"
#include "domain/rpc/live_rpc_help.hpp"
#include "domain/rpc/live_rpc_impl.hpp"
#include "domain/rpc/required_connection.hpp"
#include "domain/rpc/required_connection_bin.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/ext.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/stable.hpp"
#include "domain/symbol/identifier/trading.hpp"
#include "domain/symbol/kind/kind.hpp"
#include "domain/symbol/kind/kind_flat.hpp"
#include "domain/symbol/kind/kind_flat_bin.hpp"
#include "domain/symbol/normalization/normalization_regexp.hpp"
#include "domain/symbol/normalization/normalization_rule.hpp"
#include "domain/symbol/normalization/normalization_rule_bin.hpp"
#include "domain/symbol/normalization/normalization_table.hpp"
#include "domain/symbol/normalization/normalization_table_bin.hpp"
#include "domain/symbol/pcre_rex.hpp"
#include "domain/symbol/pcre_rex_bin.hpp"
#include "domain/symbol/source/activ.hpp"
#include "domain/symbol/source/exegy.hpp"
#include "domain/symbol/source/feedos.hpp"
#include "domain/symbol/source/feedos_bin.hpp"
#include "domain/symbol/source/fixnetix_feed.hpp"
#include "domain/symbol/source/fixnetix_feed_bin.hpp"
#include "domain/symbol/source/mama.hpp"
#include "domain/symbol/source/mama_bin.hpp"
#include "domain/symbol/source/mama_feed.hpp"
#include "domain/symbol/source/mama_feed_bin.hpp"
#include "domain/symbol/source/mama_feed_source.hpp"
#include "domain/symbol/source/mama_feed_source_bin.hpp"
#include "domain/symbol/source/normalization_key.hpp"
#include "domain/symbol/source/ouch_pricing.hpp"
#include "domain/symbol/source/quote_source.hpp"
#include "domain/symbol/source/quote_source_bin.hpp"
#include "domain/symbol/source/quote_source_type.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"
#include "domain/tick/consolidated_tick.hpp"
#include "domain/tick/consolidator.hpp"
#include "domain/tick/consolidator_config.hpp"
#include "domain/tick/consolidator_config_bin.hpp"
#include "domain/tick/tick.hpp"
#include "domain/tick/tick_bin.hpp"

namespace tolvar::Std {

using namespace ::plinth::Std;

namespace Abs_or_pct = ::tolvar::Abs_or_pct;
using ::tolvar::Account;
using ::tolvar::Arb_group;
using ::tolvar::Arb_id;
namespace Consolidator = ::tolvar::Consolidator;
namespace Currency = ::tolvar::Symbol::Currency;
namespace Dir = ::tolvar::Dir;
namespace Dirpair = ::tolvar::Dirpair;
namespace Dollars = ::tolvar::Dollars;
namespace Error_check = ::tolvar::Error_check;
using ::tolvar::Friend_name;
namespace Fresh = ::tolvar::Fresh;
namespace Instrument = ::tolvar::Instrument;
namespace ISO_currency = ::tolvar::ISO_currency;
using ::tolvar::Legal_entity;
namespace Live_alert_priority = ::tolvar::Live_alert_priority;
namespace Live_alert_type = ::tolvar::Live_alert_type;
namespace Live_query = ::tolvar::Live_query;
namespace Location = ::tolvar::Location;
namespace Math = ::tolvar::Math;
namespace Mfloat = ::tolvar::Mfloat;
using ::tolvar::Mic;
namespace Mpv = ::tolvar::Mpv;
namespace Normalization_tables = ::tolvar::Normalization_tables;
namespace Not_out_info = ::tolvar::Not_out_info;
namespace Order_stats = ::tolvar::Order_stats;
namespace Order_stats_intf = ::tolvar::Order_stats_intf;
namespace Percent = ::tolvar::Percent;
namespace Percent_and_dollars = ::tolvar::Percent_and_dollars;
namespace Position_scope = ::tolvar::Position_scope;
namespace Positions_db = ::tolvar::Positions_db;
namespace Price = ::tolvar::Price;
namespace Price_granularity = ::tolvar::Price_granularity;
namespace Order_file = ::tolvar::Order_file;
namespace Order_id = ::tolvar::Order_id;
namespace Options = ::tolvar::Options;
namespace Pcre_rex = ::tolvar::Pcre_rex;
namespace Qf_intf = ::tolvar::Qf_intf;
namespace Qf_utils = ::tolvar::Qf_utils;
namespace Recent_sum = ::tolvar::Recent_sum;
namespace Recently_touched = ::tolvar::Recently_touched;
namespace Regulatory = ::tolvar::Regulatory;
namespace Required_connection = ::tolvar::Required_connection;
namespace Risk = ::tolvar::Risk;
namespace Round_robin = ::tolvar::Round_robin;
namespace Rstats = ::tolvar::Rstats;
namespace Selltype_marking = ::tolvar::Selltype_marking;
namespace Summary_stats = ::tolvar::Summary_stats;
namespace Live_rpc = ::tolvar::Live_rpc;
namespace Symbol = ::tolvar::Symbol;
namespace Symdb = ::tolvar::Symdb;
namespace Sys_mode = ::tolvar::Sys_mode;
namespace Tick = ::tolvar::Tick;
namespace Tick_sanity = ::tolvar::Tick_sanity;
namespace Time_ewma = ::tolvar::Time_ewma;
namespace Time_queue = ::tolvar::Time_queue;
namespace Time_in_force = ::tolvar::Time_in_force;
using ::tolvar::Username;
namespace Validate = ::tolvar::Validate;
namespace Which_instruments = ::tolvar::Which_instruments;
namespace Wire = ::tolvar::Wire;
namespace Time_split = ::tolvar::Time_split;

using namespace ::tolvar::Dir::Export;
using namespace ::tolvar::Dirpair::Export;
using ::tolvar::Dirpair::get;
// `@<`.
using ::tolvar::Dirpair::operator<<;
using namespace ::tolvar::Live_alert_priority::Export;
// `+~`, `-~`, `*~`, `/~`.
using ::tolvar::Mfloat::operator+;
using ::tolvar::Mfloat::operator-;
using ::tolvar::Mfloat::operator*;
using ::tolvar::Mfloat::operator/;
using namespace ::tolvar::Options::Type::Export;
using namespace ::tolvar::Selltype_marking::Export;
using ::tolvar::Common::bp;
// A trading currency from its code: the very function `Symbol::Currency::create`.
inline constexpr auto& currency = ::tolvar::Symbol::Currency::create;

}  // namespace tolvar::Std
