// The members each unit keeps to itself stay out of a caller's reach. A probe names a member
// through a view of the unit and a fallback of the same name: if the unit offers the member,
// the lookup is ambiguous and this file does not compile.

#include "base/wirepack/lib/size.hpp"

namespace {

namespace Size_probe {
namespace Fallback {
inline constexpr bool bin_size_int_nat0 = false;
inline constexpr bool bin_size_int_negative = false;
}  // namespace Fallback
namespace View {
using namespace ::wirepack::Size;
using namespace Fallback;
}  // namespace View
static_assert(!View::bin_size_int_nat0 && !View::bin_size_int_negative);
}  // namespace Size_probe

}  // namespace
