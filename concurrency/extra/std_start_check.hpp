#pragma once

namespace nimbic::Std_start_check {

// Raises `Assert_failure` at ("std", 6) if the process's scheduler already exists: the library
// is initialised before the program runs, so only an initialiser can have created it, and
// `Scheduler::go_main` would then refuse to start.
void run();

}  // namespace nimbic::Std_start_check
