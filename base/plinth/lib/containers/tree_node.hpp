#pragma once

// The shared skeleton of the persistent tree nodes of maps and sets: a reference count, the
// stored height and whether the node has children. A node without children (a leaf) is
// allocated without the two child pointers. Counts are atomic, so trees may be shared between
// threads. Releasing a tree never recurses: a dead node's count field links it into a list of
// nodes still to be freed.

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "base/sexp/core/small_pool.hpp"

namespace plinth::detail::Tree_node {

struct header {
    mutable std::atomic<uintptr_t> refs{1};
    int32_t height;
    bool is_node;
    header(int32_t h, bool node) noexcept : height(h), is_node(node) {}
};

inline void retain(const header* p) noexcept {
    if (p != nullptr) {
        p->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

// Whether the caller held the last reference. A count of one cannot grow under us: nobody
// else holds a reference to copy.
inline bool drop(const header* p) noexcept {
    if (p->refs.load(std::memory_order_acquire) == 1) {
        return true;
    }
    return p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

template <typename T, typename... Args>
const T* make(Args&&... args) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* mem = parenlib::Small_pool::allocate(sizeof(T));
    try {
        return new (mem) T(std::forward<Args>(args)...);
    } catch (...) {
        parenlib::Small_pool::deallocate(mem, sizeof(T));
        throw;
    }
}

// Drops one reference to `p` and frees every node that no longer has one. `Node` derives
// from `Leaf`, which derives from `header`; a node has `left` and `right`.
template <typename Leaf, typename Node>
void release(const Leaf* p) noexcept {
    if (p == nullptr || !drop(p)) {
        return;
    }
    p->refs.store(0, std::memory_order_relaxed);
    const Leaf* pending = p;
    while (pending != nullptr) {
        const Leaf* cur = pending;
        pending = reinterpret_cast<const Leaf*>(cur->refs.load(std::memory_order_relaxed));
        if (cur->is_node) {
            const Node* n = static_cast<const Node*>(cur);
            const Leaf* children[2] = {n->left, n->right};
            n->~Node();
            parenlib::Small_pool::deallocate(const_cast<Node*>(n), sizeof(Node));
            for (const Leaf* c : children) {
                if (c != nullptr && drop(c)) {
                    c->refs.store(reinterpret_cast<uintptr_t>(pending), std::memory_order_relaxed);
                    pending = c;
                }
            }
        } else {
            cur->~Leaf();
            parenlib::Small_pool::deallocate(const_cast<Leaf*>(cur), sizeof(Leaf));
        }
    }
}

enum class Shape { Empty, Leaf, Node };

// A counted reference to a tree (null is the empty tree). `Derived` is the tree type, which
// adds the accessors of its payload.
template <typename Derived, typename Leaf, typename Node>
class handle {
public:
    handle() noexcept : p_(nullptr) {}
    handle(const handle& o) noexcept : p_(o.p_) { retain(p_); }
    handle(handle&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    handle& operator=(const handle& o) noexcept {
        handle c(o);
        std::swap(p_, c.p_);
        return *this;
    }
    handle& operator=(handle&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~handle() { Tree_node::release<Leaf, Node>(p_); }

    Shape shape() const noexcept {
        return p_ == nullptr ? Shape::Empty : p_->is_node ? Shape::Node : Shape::Leaf;
    }
    // The stored height: 0 for Empty, 1 for a Leaf, the Node's field.
    int64_t height() const noexcept { return p_ == nullptr ? 0 : p_->height; }
    // The children of a Node; Empty for the other shapes.
    Derived left() const noexcept { return share(is_node() ? as_node()->left : nullptr); }
    Derived right() const noexcept { return share(is_node() ? as_node()->right : nullptr); }
    // Whether both handles are the very same tree.
    bool same(const handle& o) const noexcept { return p_ == o.p_; }

    // Internal: the raw node, and handles taking a new or an existing reference to one.
    const Leaf* raw() const noexcept { return p_; }
    static Derived share(const Leaf* p) noexcept {
        retain(p);
        return adopt(p);
    }
    static Derived adopt(const Leaf* p) noexcept {
        Derived d;
        d.p_ = p;
        return d;
    }
    const Leaf* release() noexcept { return std::exchange(p_, nullptr); }

protected:
    bool is_node() const noexcept { return p_ != nullptr && p_->is_node; }
    const Node* as_node() const noexcept { return static_cast<const Node*>(p_); }
    const Leaf* p_;
};

}  // namespace plinth::detail::Tree_node
