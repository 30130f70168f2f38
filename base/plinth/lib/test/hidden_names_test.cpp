// The members each unit keeps to itself stay out of a caller's reach. A probe names a member
// through a view of the unit and a fallback of the same name: if the unit offers the member,
// the lookup is ambiguous and this file does not compile.

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/info_bin.hpp"

namespace {

// ---- core, lists, text, numbers, bytes ----

namespace Info_probe {
namespace Fallback {
inline constexpr bool protect = false;
inline constexpr bool to_message = false;
inline constexpr bool of_message = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Info;
using namespace Fallback;
}  // namespace View
static_assert(!View::protect && !View::to_message && !View::of_message);
}  // namespace Info_probe

namespace Info_message_probe {
namespace Fallback {
inline constexpr bool to_strings_hum = false;
inline constexpr bool to_string_hum = false;
inline constexpr bool to_sexps_hum = false;
inline constexpr bool to_sexp_hum = false;
inline constexpr bool sexp_of_t = false;
}  // namespace Fallback
namespace View {
using namespace ::plinth::Info::Message;
using namespace Fallback;
}  // namespace View
static_assert(!View::to_strings_hum && !View::to_string_hum && !View::to_sexps_hum &&
              !View::to_sexp_hum && !View::sexp_of_t);
}  // namespace Info_message_probe

// ---- containers, time, utility ----

// ---- os, system, command; boolean expressions; intervals ----

}  // namespace
