// What the extended library keeps inside its units stays out of a caller's reach. Each view
// opens a unit beside a fallback of the same names: a name the unit offers makes the lookup
// ambiguous and this file fail to compile.

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace {

// ---- text/system/command ----
namespace Text_system_command_probe {
namespace Fallback {
inline constexpr bool lookup = false;
}  // namespace Fallback
#define EXT_UNIT_VIEW(VIEW, UNIT)                                                                  \
    namespace VIEW {                                                                               \
    using namespace UNIT;                                                                          \
    using namespace Fallback;                                                                      \
    }
EXT_UNIT_VIEW(Flag, ::plinth_extended::Deprecated_command::Flag)
#undef EXT_UNIT_VIEW
static_assert(!Flag::lookup);
}  // namespace Text_system_command_probe

// ---- core/containers/procfs ----
namespace Core_containers_procfs_probe {}  // namespace Core_containers_procfs_probe

}  // namespace
