// What the referee keeps to itself, probed through a view of the module and a fallback of the
// same name: the lookup is ambiguous, and this file does not compile, if `Server` ever offers
// it.

#include "game/serve.hpp"

namespace Game_probe {
namespace Fallback {
inline constexpr bool validate_team_name = false;
inline constexpr bool validate_num_chomplets = false;
}  // namespace Fallback
namespace Server {
using namespace ::varadezoz_aro::Server;
using namespace Fallback;
}  // namespace Server
static_assert(!Server::validate_team_name && !Server::validate_num_chomplets);
}  // namespace Game_probe
