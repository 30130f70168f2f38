#pragma once

namespace wirepack {
// Initialises the binary format once (registers its exceptions' forms), after the libraries
// it uses; later calls do nothing.
void init();
}  // namespace wirepack
