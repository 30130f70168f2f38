#include "base/plinth/extended/lib/containers/detail/chain_ref.hpp"

// How it works: a release that takes the count to zero while no destruction is under way on
// its thread destroys the object; the destructor drops the references the object held, and any
// of those that dies now is not destroyed in place but pushed on the thread's waiting list,
// linked through its dead count. The outermost release then destroys the waiting objects one by
// one, each of which may push more, until the list is empty.

namespace plinth_extended::detail::Chain_ref {

void release(const object* p) noexcept {
    thread_local bool draining = false;
    thread_local const object* waiting = nullptr;
    if (p == nullptr) {
        return;
    }
    if (p->refs_.load(std::memory_order_acquire) != 1 &&
        p->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (draining) {
        p->refs_.store(reinterpret_cast<uintptr_t>(waiting), std::memory_order_relaxed);
        waiting = p;
        return;
    }
    draining = true;
    delete p;
    while (waiting != nullptr) {
        const object* next = waiting;
        waiting = reinterpret_cast<const object*>(next->refs_.load(std::memory_order_relaxed));
        delete next;
    }
    draining = false;
}

}  // namespace plinth_extended::detail::Chain_ref
