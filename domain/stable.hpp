#pragma once

// The frozen forms of the domain units in one place: each entry is the unit's own `Stable`
// section (`Stable::Dir::V1` is `Dir::Stable::V1`), reached through `tolvar::Std`.

#include "domain/std.hpp"

namespace tolvar::Stable {

namespace Abs_or_pct = Std::Abs_or_pct::Stable;
using Account = Std::Account::Stable;
namespace Consolidator = Std::Consolidator::Stable;
namespace Dir = Std::Dir::Stable;
namespace Dirpair = Std::Dirpair::Stable;
using Friend_name = Std::Friend_name::Stable;
namespace Mpv = Std::Mpv::Stable;
namespace Order_id = Std::Order_id::Stable;
namespace Percent = Std::Percent::Stable;
namespace Selltype_marking = Std::Selltype_marking::Stable;
namespace Symbol = Std::Symbol::Stable;
namespace Tick_sanity = Std::Tick_sanity::Stable;
namespace Time_ewma = Std::Time_ewma::Stable;
namespace Time_split = Std::Time_split::Stable;

}  // namespace tolvar::Stable
