#pragma once

// The S-expression value: an atom (any byte string) or a list of values.
//
// A value is a handle to an immutable, reference-counted node, so copies are O(1) and share
// the node; `same_node` tells whether two handles are the very same node (conversion errors
// point at the node of the caller's tree). `==` and `<=>` are structural. Destruction,
// comparison and hashing never recurse on the depth of the tree.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/core/small_pool.hpp"

namespace parenlib::Sexp {

class t;
class elements;
// A vector of values, for building a list. Its arrays come from the small-object pool.
using items_t = std::vector<t, Small_pool::allocator<t>>;

namespace detail {
struct node;
struct access;
bool drop(node* n) noexcept;
// Frees a node whose count reached zero, with every node only it held.
void destroy(node* n) noexcept;
// A list of the handles in [first, last), moved out (they are left empty); the parser builds
// its lists this way, straight from its value stack.
t list_of_moved(t* first, t* last);
}  // namespace detail

class t {
public:
    // The empty list.
    t() noexcept;
    t(const t& other) noexcept;
    t(t&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    t& operator=(const t& other) noexcept;
    t& operator=(t&& other) noexcept;
    ~t();

    bool is_atom() const noexcept;
    bool is_list() const noexcept { return !is_atom(); }

    // Requires: is_atom(). The atom's bytes.
    const std::string& text() const noexcept;
    // Requires: is_list(). The list's elements, in order.
    const elements& items() const noexcept;

    // Whether both handles denote one node (identity, not structure).
    bool same_node(const t& other) const noexcept { return node_ == other.node_; }
    // A stable address naming the node, for tables keyed by identity.
    const void* node_id() const noexcept { return node_; }

    friend struct detail::access;

private:
    explicit t(detail::node* n) noexcept : node_(n) {}
    detail::node* node_;  // null is the shared empty list
};

// The elements of a list: a count, with the handles stored right after it in the list's
// node, so a list is one allocation. Not copyable; converts to `items_t` to build a changed
// list.
class elements {
public:
    using value_type = t;
    using size_type = std::size_t;
    using const_iterator = const t*;
    using iterator = const t*;

    elements(const elements&) = delete;
    elements& operator=(const elements&) = delete;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const t* data() const noexcept { return reinterpret_cast<const t*>(this + 1); }
    const t* begin() const noexcept { return data(); }
    const t* end() const noexcept { return data() + size_; }
    const t& operator[](std::size_t i) const noexcept { return data()[i]; }
    const t& front() const noexcept { return data()[0]; }
    const t& back() const noexcept { return data()[size_ - 1]; }

    operator items_t() const { return items_t(begin(), end()); }

    // The elements of the empty list.
    static const elements none;

private:
    friend struct detail::node;
    friend struct detail::access;

    // The count that marks an atom's node.
    static constexpr uint32_t atom_mark = UINT32_MAX;

    constexpr explicit elements(uint32_t n) noexcept : size_(n) {}
    t* data() noexcept { return reinterpret_cast<t*>(this + 1); }

    uint32_t size_;
};
inline const elements elements::none{0};

// An atom holding `text`.
t atom(std::string text);
t atom(std::string_view text);
t atom(const char* text);
// A list of `items`, in order.
t list(items_t items);
t list(std::vector<t> items);
t list(std::initializer_list<t> items);

// Structural equality and the total order of the system's comparison: atoms before lists,
// atoms by bytes, lists element by element, a proper prefix first.
bool operator==(const t& a, const t& b) noexcept;
std::strong_ordering operator<=>(const t& a, const t& b) noexcept;
int compare(const t& a, const t& b) noexcept;

// A hash consistent with `==`.
std::size_t hash(const t& s) noexcept;

// ---- implementation ----

namespace detail {
// A node is a reference count and an element count; an atom's text, or a list's handles,
// follow it.
struct alignas(t) node {
    static constexpr uint32_t atom_mark = elements::atom_mark;

    explicit node(uint32_t count) noexcept : refs(1), items(count) {}

    std::atomic<uint32_t> refs;
    elements items;

    bool is_atom() const noexcept { return items.size_ == atom_mark; }
};
// The handles of a list start right after its `items`.
static_assert(offsetof(node, items) + sizeof(elements) == sizeof(node));

struct atom_node : node {
    explicit atom_node(std::string s) noexcept : node(atom_mark), text(std::move(s)) {}
    explicit atom_node(std::string_view s) : node(atom_mark), text(s) {}

    std::string text;
};

// Takes one reference away; true when it was the last.
inline bool drop(node* n) noexcept {
    // A count of one means this handle is the only one: nobody can copy it meanwhile, so
    // the atomic decrement is skipped.
    return n->refs.load(std::memory_order_acquire) == 1 ||
           n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
}  // namespace detail

inline t::t() noexcept : node_(nullptr) {}

inline t::t(const t& other) noexcept : node_(other.node_) {
    if (node_ != nullptr) {
        node_->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

inline t& t::operator=(const t& other) noexcept {
    t copy(other);
    std::swap(node_, copy.node_);
    return *this;
}

inline t& t::operator=(t&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
}

inline t::~t() {
    if (node_ != nullptr && detail::drop(node_)) {
        detail::destroy(node_);
    }
}

inline bool t::is_atom() const noexcept {
    return node_ != nullptr && node_->is_atom();
}
inline const std::string& t::text() const noexcept {
    return static_cast<const detail::atom_node*>(node_)->text;
}
inline const elements& t::items() const noexcept {
    return node_ == nullptr ? elements::none : node_->items;
}

}  // namespace parenlib::Sexp

template <>
struct std::hash<parenlib::Sexp::t> {
    std::size_t operator()(const parenlib::Sexp::t& s) const noexcept {
        return parenlib::Sexp::hash(s);
    }
};
