/*
 * Gives code that declares versioned types a single namespace to draw on; it holds aliases and
 * using-directives only, with no logic or state. The container aliases lead to templates that take
 * a description, such as `Set::V1<D>`, while the others lead to the `Stable` namespace of one type
 * each. Inside this namespace a bare `Date` or `Result` therefore means the frozen forms and hides
 * the ordinary `plinth` namespace of that name.
 */
#pragma once

// The frozen forms in one place: the conformance checker (`Unit_test`), the stable-format
// helpers, the version-1 container forms, and the `Stable` modules of the versioned types.

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/calendar_bin.hpp"
#include "base/plinth/lib/time/month_bin.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/weekday.hpp"
#include "base/plinth/lib/utility/blang_bin.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/plinth/lib/utility/stable_containers.hpp"
#include "base/plinth/lib/utility/stable_internal.hpp"
#include "base/plinth/lib/utility/stable_unit_test.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"

namespace plinth::Stable {

// D must meet `Stable_unit_test_intf::Arg`, which the aliased template requires.
template <typename D>
using Unit_test = Stable_unit_test::Make<D>;

using namespace Stable_internal;

namespace Set = Stable_containers::Set;
namespace Hashtbl = Stable_containers::Hashtbl;
namespace Hash_set = Stable_containers::Hash_set;
namespace Map = Stable_containers::Map;

namespace Blang = ::plinth::Blang::Stable;
namespace Date = ::plinth::Date::Stable;
namespace Interval = ::plinth::Interval::Stable;
namespace Month = ::plinth::Month::Stable;
namespace Ofday = ::plinth::Ofday::Stable;
namespace Result = ::plinth::Result::Stable;
namespace Span = ::plinth::Span::Stable;
namespace String_id = ::plinth::String_id::Stable;
namespace Time = ::plinth::Time::Stable;
namespace Weekday = ::plinth::Weekday::Stable;
namespace Zone = ::plinth::Zone::Stable;

}  // namespace plinth::Stable
