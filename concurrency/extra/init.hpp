#pragma once

namespace nimbic {

// Sets up the network layer; runs once and calls `nimbic::init_unix` first.
void init_extra();

}  // namespace nimbic
