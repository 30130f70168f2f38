#pragma once

namespace tolvar {
// Initialises the domain library once, after the libraries it uses; later calls do nothing.
// Cheap and unable to fail: it reads no file, no environment variable and no zone.
void init();
}  // namespace tolvar
