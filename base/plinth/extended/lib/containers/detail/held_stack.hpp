#pragma once

// A short stack of counted objects, each held by a reference while it is on the stack, with a
// small trivially copyable payload beside each. The loops that run chains of iterators and
// sequence functions keep what they will step next on it: a caller's function that a step runs
// may drop every other reference to any of them.

#include <cstddef>

#include "base/plinth/extended/lib/containers/detail/chain_ref.hpp"
#include "base/plinth/extended/lib/containers/detail/short_stack.hpp"

namespace plinth_extended::detail {

template <typename T, typename Payload = std::nullptr_t, size_t N = 16>
class held_stack {
public:
    struct entry {
        const T* object;
        Payload payload;
    };
    held_stack() = default;
    held_stack(const held_stack&) = delete;
    held_stack& operator=(const held_stack&) = delete;
    ~held_stack() {
        while (!empty()) {
            pop();
        }
    }

    bool empty() const noexcept { return entries_.empty(); }
    // `object` is alive: the caller holds it.
    void push(const T* object, Payload payload = {}) {
        entries_.push({object, payload});
        Chain_ref::retain(object);
    }
    // Requires: not empty.
    const entry& top() noexcept { return entries_.top(); }
    // Requires: not empty.
    void pop() noexcept {
        const T* object = entries_.top().object;
        entries_.pop();
        Chain_ref::release(object);
    }

private:
    short_stack<entry, N> entries_;
};

}  // namespace plinth_extended::detail
