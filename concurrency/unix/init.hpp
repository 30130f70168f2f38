#pragma once

namespace nimbic {

// Sets up the Unix side of the scheduler; runs once and calls `nimbic::init` first.
void init_unix();

}  // namespace nimbic
