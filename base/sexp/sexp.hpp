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

#include "base/sexp/small_pool.hpp"

namespace parenlib::Sexp {

class t;
// The elements of a list. Their arrays come from the small-object pool: short lists are the
// bulk of parsed data, and the general allocator dominated parsing.
using items_t = std::vector<t, Small_pool::allocator<t>>;

namespace detail {
struct node;
void release(node* n) noexcept;
// A list of the handles in [first, last), moved out (they are left empty); the parser builds
// its lists this way, with the element array allocated once and no vector passed by value.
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
    const items_t& items() const noexcept;

    // Whether both handles denote one node (identity, not structure).
    bool same_node(const t& other) const noexcept { return node_ == other.node_; }
    // A stable address naming the node, for tables keyed by identity.
    const void* node_id() const noexcept { return node_; }

    friend t atom(std::string text);
    friend t atom(std::string_view text);
    friend t list(items_t items);
    friend void detail::release(detail::node* n) noexcept;
    friend t detail::list_of_moved(t* first, t* last);

private:
    explicit t(detail::node* n) noexcept : node_(n) {}
    detail::node* node_;  // null is the shared empty list
};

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
struct node {
    static void* operator new(std::size_t bytes) { return Small_pool::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept {
        Small_pool::deallocate(p, bytes);
    }

    std::atomic<uint32_t> refs{1};
    bool is_atom;
    union {
        std::string text;
        items_t items;
    };
    explicit node(std::string s) : is_atom(true), text(std::move(s)) {}
    explicit node(std::string_view s) : is_atom(true), text(s) {}
    explicit node(items_t v) : is_atom(false), items(std::move(v)) {}
    ~node() {
        if (is_atom) {
            text.~basic_string();
        } else {
            items.~vector();
        }
    }
};
const items_t& empty_items() noexcept;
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
    if (node_ != nullptr) {
        detail::release(node_);
    }
}

inline bool t::is_atom() const noexcept {
    return node_ != nullptr && node_->is_atom;
}
inline const std::string& t::text() const noexcept {
    return node_->text;
}
inline const items_t& t::items() const noexcept {
    return node_ == nullptr ? detail::empty_items() : node_->items;
}

}  // namespace parenlib::Sexp

template <>
struct std::hash<parenlib::Sexp::t> {
    std::size_t operator()(const parenlib::Sexp::t& s) const noexcept {
        return parenlib::Sexp::hash(s);
    }
};
