/*
 * Takes kernel objects' memory from a node pool and destroys them without recursion: objects
 * released during a `delete` join a per-thread list, so long chains do not deepen the stack.
 */
#include "concurrency/kernel/kernel_object.hpp"

#include "base/plinth/lib/node_pool.hpp"

namespace nimbic::Kernel_object {

void* t::operator new(std::size_t size) {
    return plinth::detail::Node_pool::allocate(size);
}
void t::operator delete(void* p, std::size_t size) noexcept {
    plinth::detail::Node_pool::deallocate(p, size);
}

void t::destroy(t* o) noexcept {
    thread_local bool draining = false;
    thread_local t* pending = nullptr;
    if (draining) {
        o->next_pending_ = pending;
        pending = o;
        return;
    }
    draining = true;
    delete o;
    while (pending) {
        t* next = pending;
        // Read the link first: `delete` frees the object holding it.
        pending = next->next_pending_;
        delete next;
    }
    draining = false;
}

}  // namespace nimbic::Kernel_object
