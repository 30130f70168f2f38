#pragma once

namespace nimbic {

// Reads the scheduler configuration (ending the process on a bad one), registers the kernel's
// exceptions and creates the main monitor. Runs once; calls `plinth::init` first.
void init();

}  // namespace nimbic
