#pragma once

// Disjoint classes of mutable handles, each class carrying one value: a forest with union by
// rank and full path compression (amortised near-constant cost per operation).
//
// A handle refers towards its class's root only; copies of a handle are the same handle.
// Every operation, reads included, compresses paths, so a structure belongs to one thread.

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

namespace plinth::Union_find {

template <typename V>
class t;

// A new handle in a class of its own with value `v` and rank 0.
template <typename V>
t<V> create(V v);
// The value of `h`'s class.
template <typename V>
const V& get(const t<V>& h);
// Replaces the value of `h`'s class; every member sees it.
template <typename V>
void set(const t<V>& h, V v);
// Whether `a` and `b` are in one class (the same root record).
template <typename V>
bool same_class(const t<V>& a, const t<V>& b);
// Merges the classes of `a` and `b`: the root of greater rank survives, `a`'s on equal ranks;
// the merged class keeps the survivor's value.
template <typename V>
void union_(const t<V>& a, const t<V>& b);

template <typename V>
class t {
public:
    t(const t& o) noexcept : n_(o.n_) { ++n_->refs; }
    t(t&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
    t& operator=(t o) noexcept {
        std::swap(n_, o.n_);
        return *this;
    }
    ~t() { release(n_); }

    // Internal representation: a handle in state Link (parent set) or Root (record held).
    struct node {
        uint32_t refs = 1;
        node* parent = nullptr;  // counted reference; null for a root
        int64_t rank = 0;
        std::optional<V> value;  // the root record's value, present only in a root
    };
    explicit t(node* n) noexcept : n_(n) {}
    node* raw() const noexcept { return n_; }

    // The root of the class after compressing the path from this handle.
    node* root() const noexcept {
        node* r = n_;
        while (r->parent != nullptr) {
            r = r->parent;
        }
        // Re-point every link of the path at the root. The reference a link held to its old
        // parent passes to this loop, which releases it once it has moved past that node.
        node* x = n_;
        node* owned = nullptr;
        while (x != r && x->parent != r) {
            node* next = x->parent;
            ++r->refs;
            x->parent = r;
            release(owned);
            owned = next;
            x = next;
        }
        release(owned);
        return r;
    }

    static void release(node* x) noexcept {
        while (x != nullptr && --x->refs == 0) {
            node* parent = x->parent;
            delete x;
            x = parent;
        }
    }

private:
    node* n_;
};

// ---- implementation ----

template <typename V>
t<V> create(V v) {
    auto* n = new typename t<V>::node();
    n->value.emplace(std::move(v));
    return t<V>(n);
}

template <typename V>
const V& get(const t<V>& h) {
    return *h.root()->value;
}

template <typename V>
void set(const t<V>& h, V v) {
    *h.root()->value = std::move(v);
}

template <typename V>
bool same_class(const t<V>& a, const t<V>& b) {
    auto* rb = b.root();
    auto* ra = a.root();
    return ra == rb;
}

template <typename V>
void union_(const t<V>& a, const t<V>& b) {
    auto* ra = a.root();
    auto* rb = b.root();
    if (ra == rb) {
        return;
    }
    if (ra->rank < rb->rank) {
        std::swap(ra, rb);
    } else if (ra->rank == rb->rank) {
        ++ra->rank;
    }
    // rb loses: it links to the survivor and its value is dropped.
    ++ra->refs;
    rb->parent = ra;
    rb->value.reset();
}

}  // namespace plinth::Union_find
