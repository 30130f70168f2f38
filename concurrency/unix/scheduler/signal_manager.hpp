#pragma once

// The signal manager as the scheduler and the signal module use it: the operations of
// `Raw_signal_manager` on its record, without the delivery records behind it.

#include "concurrency/unix/scheduler/raw_signal_manager.hpp"

namespace nimbic::Signal_manager {

using Raw_signal_manager::handler;
using Raw_signal_manager::handler_id;
using Raw_signal_manager::t;

using Raw_signal_manager::create;
using Raw_signal_manager::handle_delivered;
using Raw_signal_manager::install_handler;
using Raw_signal_manager::invariant;
using Raw_signal_manager::is_managing;
using Raw_signal_manager::manage;
using Raw_signal_manager::remove_handler;
using Raw_signal_manager::sexp_of_t;

}  // namespace nimbic::Signal_manager
