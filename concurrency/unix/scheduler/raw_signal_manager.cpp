/*
 * Carries signals from the delivery thread to handlers run by `handle_delivered`. The first use of
 * a signal installs one callback, which queues the signal with its handler bag and then calls
 * `notify`; later installs and removals only change the bag. The queue and `notify` sit in a
 * shared `deliveries` that each callback keeps alive, independent of the manager.
 */
#include "concurrency/unix/scheduler/raw_signal_manager.hpp"

#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Raw_signal_manager {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {

std::shared_ptr<Handlers> handlers_of(t& m, Signal s) {
    // A new signal starts with a null pointer here, which the block below must fill or erase:
    // `is_managing` looks only at whether the key exists.
    auto [it, added] = m.handlers_by_signal.try_emplace(plinth::Signal::to_runtime_int(s));
    if (added) {
        // A handler the system refuses to install (no descriptor or thread for the delivery)
        // leaves the signal unmanaged, to be tried again.
        try {
            it->second = std::make_shared<Handlers>();
            // Runs on the layer's delivery thread, never in the signal context.
            plinth::Signal::handle(s, [d = m.delivered, hs = it->second](Signal delivered) {
                // Queued before notifying, or the woken loop could find the queue empty and miss
                // the signal.
                d->delivered.enqueue({delivered, hs});
                d->thread_safe_notify_signal_delivered();
            });
        } catch (...) {
            m.handlers_by_signal.erase(it);
            throw;
        }
    }
    return it->second;
}

}  // namespace

t create(std::function<void()> notify) {
    auto d = std::make_shared<deliveries>();
    d->thread_safe_notify_signal_delivered = std::move(notify);
    return {{}, std::move(d)};
}

void invariant(const t&) {}

bool is_managing(const t& m, Signal s) {
    return m.handlers_by_signal.contains(plinth::Signal::to_runtime_int(s));
}

void manage(t& m, Signal s) {
    handlers_of(m, s);
}

handler_id install_handler(t& m, const std::vector<Signal>& signals, handler h) {
    handler_id id;
    // A signal listed twice gets the handler twice, so it runs twice per delivery.
    for (Signal s : signals) {
        std::shared_ptr<Handlers> hs = handlers_of(m, s);
        id.emplace_back(hs, plinth::Bag::add(hs->bag, h));
    }
    return id;
}

void remove_handler(t&, const handler_id& id) {
    // The id holds the bags themselves, so no lookup in the manager is needed.
    for (const auto& [hs, elt] : id) {
        plinth::Bag::remove(hs->bag, elt);
    }
}

void handle_delivered(t& m) {
    // Each bag is read now, not at delivery, so a handler added since then runs and one removed
    // since does not.
    plinth::Thread_safe_queue::dequeue_until_empty(m.delivered->delivered, [](auto delivery) {
        // A copy, so that a handler may remove handlers while the others run.
        for (const handler& h : plinth::Bag::to_list(delivery.second->bag)) {
            try {
                h(delivery.first);
            } catch (...) {
                Sexp_failure::raise("signal handler unexpectedly raised",
                                    Sexp_failure::sexp_of_exn(std::current_exception()));
            }
        }
    });
}

parenlib::Sexp::t sexp_of_t(const t& m) {
    std::vector<parenlib::Sexp::t> table;
    for (const auto& [signal, hs] : m.handlers_by_signal) {
        table.push_back(list({plinth::Signal::sexp_of_t(plinth::Signal::of_runtime_int(signal)),
                              list({list({atom("bag"), atom("<opaque>")})})}));
    }
    return list({list({atom("handlers_by_signal"), list(std::move(table))}),
                 list({atom("delivered"), atom("<opaque>")}),
                 list({atom("thread_safe_notify_signal_delivered"), atom("<fun>")})});
}

}  // namespace nimbic::Raw_signal_manager
