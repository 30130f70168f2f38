#pragma once

// Operating-system signals handled by ordinary code on the scheduler thread. The handler
// installed for a managed signal only queues the delivery and wakes the main loop; the main
// loop then runs the program's handlers for each queued delivery, with the scheduler lock.

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/bag.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/system/thread_safe_queue.hpp"

namespace nimbic::Raw_signal_manager {

using Signal = plinth::Signal::t;
using handler = std::function<void(Signal)>;

// The handlers of one signal.
struct Handlers {
    plinth::Bag::t<handler> bag;
};

// What the operating-system handlers reach: it outlives the manager, as they do.
struct deliveries {
    plinth::Thread_safe_queue::t<std::pair<Signal, std::shared_ptr<Handlers>>> delivered;
    std::function<void()> thread_safe_notify_signal_delivered;
};

struct t {
    std::unordered_map<int64_t, std::shared_ptr<Handlers>> handlers_by_signal;
    std::shared_ptr<deliveries> delivered;
};

// One installation: the handler's element in the bag of each signal it was installed for.
using handler_id = std::vector<std::pair<std::shared_ptr<Handlers>, plinth::Bag::Elt::t<handler>>>;

// `notify` is called after each delivery, from any thread, without the lock.
t create(std::function<void()> notify);
void invariant(const t& m);
bool is_managing(const t& m, Signal s);
// Installs the operating-system handler the first time; the program's handlers stay as they are.
void manage(t& m, Signal s);
handler_id install_handler(t& m, const std::vector<Signal>& signals, handler h);
// The signals stay managed.
void remove_handler(t& m, const handler_id& id);
// Runs the handlers of every queued delivery; a handler that raises stops the handling with
// "signal handler unexpectedly raised".
void handle_delivered(t& m);
parenlib::Sexp::t sexp_of_t(const t& m);

}  // namespace nimbic::Raw_signal_manager
