#pragma once

namespace varadezoz_aro {
// Initialises the whole library stack in dependency order, then the game; later calls do
// nothing.
void init();
}  // namespace varadezoz_aro
