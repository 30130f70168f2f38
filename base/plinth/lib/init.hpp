#pragma once

namespace plinth {
// Initialises the base library once, after the libraries it uses; later calls do nothing.
void init();
}  // namespace plinth
