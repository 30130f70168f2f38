/*
 * Frees objects whose count has reached zero, using one pending list per thread.
 */
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Kernel_object {

void t::destroy(t* o) noexcept {
    thread_local bool draining = false;
    thread_local t* pending = nullptr;
    if (draining) {
        o->refs_ = reinterpret_cast<uintptr_t>(pending);
        pending = o;
        return;
    }
    draining = true;
    delete o;
    while (pending) {
        t* next = pending;
        // The link is read before the delete, whose destructor may push more objects onto
        // `pending`.
        pending = reinterpret_cast<t*>(next->refs_);
        delete next;
    }
    draining = false;
}

}  // namespace nimbic::Kernel_object
