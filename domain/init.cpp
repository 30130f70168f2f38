#include "domain/init.hpp"

#include <mutex>

#include "base/plinth/extended/lib/init.hpp"
#include "domain/control/live_query_limits.hpp"
#include "domain/estimate/rstats.hpp"
#include "domain/estimate/time_queue.hpp"
#include "domain/feed/normalization_tables.hpp"
#include "domain/feed/qf_intf_config.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/instrument/price_granularity.hpp"
#include "domain/instrument/regulatory.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/mfloat.hpp"
#include "domain/market/order_id.hpp"
#include "domain/market/validate.hpp"
#include "domain/order/position_scope.hpp"
#include "domain/order/positions_db.hpp"
#include "domain/rpc/live_rpc.hpp"
#include "domain/symbol/init.hpp"
#include "domain/tick/consolidator_config.hpp"

namespace tolvar {

void init() {
    static std::once_flag once;
    std::call_once(once, [] {
        plinth_extended::init();
        // The units' start-up work, in the package's unit order. Nothing here may read a
        // file, an environment variable or a zone: the site table loads on first use.
        Mfloat::detail::init();
        Validate::detail::init();
        Arb_id::init();
        Symbol::init();
        Regulatory::detail::init();
        Instrument::detail::init();
        Consolidator::detail::init();
        Order_id::detail::init();
        Live_query::Increasable_limit::detail::init();
        Price_granularity::detail::init();
        // Compiles the built-in normalisation tables' expressions.
        Normalization_tables::detail::init();
        Position_scope::detail::init();
        Positions_db::detail::init();
        Qf_intf::Config::Password::detail::init();
        Rstats::detail::init();
        // The two built-in RPC definitions.
        Live_rpc::detail::init();
        Time_queue::detail::init();
    });
}

}  // namespace tolvar
