#pragma once

namespace plinth_extended {
// Initialises the base-library extension once, after the libraries it uses; later calls do
// nothing.
void init();
}  // namespace plinth_extended
