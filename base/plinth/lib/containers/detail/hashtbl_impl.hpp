#pragma once

// Template bodies of `Plinth_hashtbl`; included by hashtbl.hpp only.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/lists/detail/sorting.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_hashtbl {

namespace detail {

[[noreturn]] inline void assert_failure(int line) {
    throw parenlib::Assert_failure("plinth_hashtbl", line, 0);
}

inline std::size_t clamp_size(int64_t size) {
    const int64_t most =
        std::min<int64_t>(max_buckets, static_cast<int64_t>(std::vector<void*>().max_size()));
    return static_cast<std::size_t>(std::clamp<int64_t>(size, 1, most));
}

// Counts a walk in the hold of the buckets it reads; when the last walk of a hold ends, frees
// what the walks kept alive.
template <typename K, typename D, typename O>
class walking {
public:
    explicit walking(const t<K, D, O>& tbl) { cover(tbl); }
    ~walking() {
        for (const auto& h : held_) {
            if (--h->walks == 0) {
                h->reclaim();
            }
        }
    }
    walking(const walking&) = delete;
    walking& operator=(const walking&) = delete;

    // Counts the walk in the hold of the table's buckets as they are now, if not yet: `f` may
    // have moved another table's buckets into the walked one.
    void cover(const t<K, D, O>& tbl) {
        if (tbl.hold_ != nullptr && !held_.empty() && tbl.hold_ == held_.back()) {
            return;
        }
        if (tbl.hold_ == nullptr) {
            tbl.hold_ = std::make_shared<typename t<K, D, O>::walk_hold>();
        } else if (std::find(held_.begin(), held_.end(), tbl.hold_) != held_.end()) {
            return;
        }
        held_.push_back(tbl.hold_);
        ++tbl.hold_->walks;
    }

private:
    std::vector<std::shared_ptr<typename t<K, D, O>::walk_hold>> held_;
};

// Out of line, so that every lookup's hashing stays small enough to inline.
[[noreturn]] void negative_hash();

template <typename K, typename D, typename O>
int64_t hash_of(const t<K, D, O>& tbl, const K& key) {
    const int64_t h = O::hash(*tbl.hashable_, key);
    if (h < 0) [[unlikely]] {
        negative_hash();
    }
    return h;
}

// The bucket of hash `h` among `n`: the remainder, which is a mask for the usual power of two.
inline std::size_t bucket_of(int64_t h, std::size_t n) noexcept {
    const auto u = static_cast<uint64_t>(h);
    return (n & (n - 1)) == 0 ? u & (n - 1) : u % n;
}

template <typename K, typename D, typename O>
std::size_t slot(const t<K, D, O>& tbl, const K& key) {
    return bucket_of(hash_of(tbl, key), tbl.buckets_.size());
}

// The table's key order as the bucket trees take it.
template <typename K, typename D, typename O>
auto comparer(const t<K, D, O>& tbl) {
    return [&r = *tbl.hashable_](const K& a, const K& b) { return O::compare(r, a, b); };
}

// The data bound to `key` in bucket tree `b`, whose keys hash to `bits` in their low 32 bits
// when the key is there; a leaf whose bits differ is passed without comparing keys.
template <typename K, typename D, typename Cmp>
D* find_in(Avltree::t<K, D> b, const Cmp& compare, const K& key, uint32_t bits) {
    while (b != nullptr) {
        if (b->kind_ == Avltree::kind::Leaf) {
            return b->hash == bits && compare(key, b->key) == 0 ? &b->value : nullptr;
        }
        const int c = compare(key, b->key);
        if (c == 0) {
            return &b->value;
        }
        auto* n = static_cast<Avltree::node<K, D>*>(b);
        b = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

// Below bucket root `b`, which compares `c` (non-zero) with `key`: kept apart from the root
// test so that the test inlines into every lookup.
template <typename K, typename D, typename O>
const D* find_below(const t<K, D, O>& tbl, Avltree::t<K, D> b, int c, const K& key, uint32_t bits) {
    if (b->kind_ == Avltree::kind::Leaf) {
        return nullptr;
    }
    auto* n = static_cast<const Avltree::node<K, D>*>(b);
    return find_in(c < 0 ? n->left : n->right, comparer(tbl), key, bits);
}

// The data bound to `key`, whose hash is `h`, or null. Most hits end at a bucket's root: what
// the bucket keeps of it decides before anything else of the root is read.
template <typename K, typename D, typename O>
const D* find_hashed(const t<K, D, O>& tbl, const K& key, int64_t h) {
    const auto bits = static_cast<uint32_t>(h);
    const auto& [b, root_mark] = tbl.buckets_[bucket_of(h, tbl.buckets_.size())];
    if (b == nullptr) {
        return nullptr;
    }
    int c = 0;
    if constexpr (t<K, D, O>::root_key_in_bucket) {
        // Any order finds a number equal to itself: the usual hit needs no call to it.
        if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
            if (key == root_mark) {
                return &b->value;
            }
        }
        c = O::compare(*tbl.hashable_, key, root_mark);
    } else {
        if (root_mark != bits) {
            return b->kind_ == Avltree::kind::Leaf ? nullptr : find_in(b, comparer(tbl), key, bits);
        }
        c = O::compare(*tbl.hashable_, key, b->key);
    }
    return c == 0 ? &b->value : find_below(tbl, b, c, key, bits);
}

// The insertion step for a key whose hash is `h`: binds key to data in its bucket, counting a
// new key in `length_`.
template <typename K, typename D, typename O>
void add_hashed(t<K, D, O>& tbl, bool& added, bool overwrite, int64_t h, K&& key, D&& data) {
    using tree = Avltree::t<K, D>;
    // Beside `add_worker`'s own check: `find_or_add`'s default function may have moved the
    // table away after the key was hashed.
    if (tbl.buckets_.empty()) {
        tbl.buckets_.resize(1);
    }
    const auto bits = static_cast<uint32_t>(h);
    if (h != bits) {
        tbl.wide_hashes_ = true;
    }
    const std::size_t i = bucket_of(h, tbl.buckets_.size());
    auto& bucket = tbl.buckets_[i];
    tree b = bucket.root;
    if (b == nullptr) {
        bucket.hold(Avltree::detail::make_leaf(std::move(key), std::move(data), bits));
        ++tbl.length_;
        added = true;
        return;
    }
    const auto compare = comparer(tbl);
    if (b->kind_ == Avltree::kind::Leaf) {
        const int c = compare(b->key, key);
        if (c == 0) {
            added = false;
            if (overwrite) {
                // A lone key is replaced too, key object included.
                bucket.hold(Avltree::detail::make_leaf(std::move(key), std::move(data), bits));
                tbl.drop(b);
            }
            return;
        }
        bucket.hold(
            c < 0
                ? Avltree::detail::make_node(b, std::move(key), std::move(data), 2, tree(), bits)
                : Avltree::detail::make_node(tree(), std::move(key), std::move(data), 2, b, bits));
        ++tbl.length_;
        added = true;
        return;
    }
    tree r = Avltree::add(b, overwrite, compare, added, std::move(key), std::move(data), bits);
    if (added) {
        ++tbl.length_;
    }
    if (r != b) {
        bucket.hold(r);
    }
}

template <typename K, typename D, typename O>
void add_worker(t<K, D, O>& tbl, bool& added, bool overwrite, K&& key, D&& data) {
    // A moved-from table takes its bucket before the key is hashed, even when hashing fails.
    if (tbl.buckets_.empty()) {
        tbl.buckets_.resize(1);
    }
    add_hashed(tbl, added, overwrite, hash_of(tbl, key), std::move(key), std::move(data));
}

template <typename K, typename D, typename O>
void maybe_resize_table(t<K, D, O>& tbl) {
    using tree = Avltree::t<K, D>;
    using node = Avltree::node<K, D>;
    const std::size_t n = tbl.buckets_.size();
    if (tbl.length_ <= static_cast<int64_t>(n) || !tbl.allow_growth_) {
        return;
    }
    const std::size_t bigger = clamp_size(static_cast<int64_t>(
        std::min<uint64_t>(2 * static_cast<uint64_t>(n), static_cast<uint64_t>(max_buckets))));
    if (bigger <= n) {
        return;
    }
    // The new buckets are filled while the old trees stay whole, and the switch to them cannot
    // fail: a failure (hashing, comparing, allocating, copying) leaves every binding in place.
    t<K, D, O> fresh(tbl.hashable_, false, static_cast<int64_t>(bigger));
    if (tbl.walked()) {
        // A running walk may stand on the old trees: copy out of them and park them whole.
        tbl.hold_->parked_trees.reserve(tbl.hold_->parked_trees.size() + n);
        bool added = false;
        for (const auto& b : tbl.buckets_) {
            Avltree::iter(b.root, [&](const K& k, const D& d) {
                add_worker(fresh, added, true, K(k), D(d));
            });
        }
        fresh.buckets_.swap(tbl.buckets_);
        for (auto& b : fresh.buckets_) {
            if (b.root != nullptr) {
                tbl.hold_->parked_trees.push_back(b.root);
                b.hold(nullptr);
            }
        }
        return;
    }
    // Otherwise the blocks of the bindings themselves go to the new buckets. First, with
    // nothing changed: each block's new bucket, and a node block's links, to put the old trees
    // back if the move fails.
    struct block {
        tree x;
        std::size_t slot;
        tree left = nullptr;
        tree right = nullptr;
        int64_t height = 0;
    };
    std::vector<block> blocks;
    blocks.reserve(static_cast<std::size_t>(tbl.length_));
    std::size_t leaves = 0;
    std::vector<tree> pending;
    for (const auto& b : tbl.buckets_) {
        if (b.root != nullptr) {
            pending.push_back(b.root);
        }
        while (!pending.empty()) {
            tree x = pending.back();
            pending.pop_back();
            block blk{x, tbl.wide_hashes_ ? slot(fresh, x->key) : bucket_of(x->hash, bigger)};
            if (x->kind_ == Avltree::kind::Node) {
                const node* nd = static_cast<const node*>(x);
                blk.left = nd->left;
                blk.right = nd->right;
                blk.height = nd->height;
                for (tree c : {nd->left, nd->right}) {
                    if (c != nullptr) {
                        pending.push_back(c);
                    }
                }
            } else {
                ++leaves;
            }
            blocks.push_back(blk);
        }
    }
    // A leaf block that must take children gives its binding to a new node block: moved when
    // that cannot fail (and is moved back on failure), copied otherwise.
    constexpr bool move = std::conjunction_v<
        std::is_nothrow_move_constructible<K>, std::is_nothrow_move_assignable<K>,
        std::is_nothrow_move_constructible<D>, std::is_nothrow_move_assignable<D>>;
    std::vector<std::pair<tree, tree>> converted;  // (leaf block, node block)
    converted.reserve(leaves);
    auto make = [&converted](tree x, tree l, tree r) {
        tree y = nullptr;
        if constexpr (move) {
            y = Avltree::detail::make_node(l, std::move(x->key), std::move(x->value), 2, r,
                                           x->hash);
        } else {
            y = Avltree::detail::make_node(l, K(x->key), D(x->value), 2, r, x->hash);
        }
        converted.emplace_back(x, y);
        return y;
    };
    try {
        for (const block& blk : blocks) {
            if (blk.x->kind_ == Avltree::kind::Node) {
                node* nd = static_cast<node*>(blk.x);
                nd->left = nullptr;
                nd->right = nullptr;
                nd->height = 1;
            }
            auto& b = fresh.buckets_[blk.slot];
            b.hold(Avltree::insert_block(b.root, comparer(fresh), blk.x, make));
        }
    } catch (...) {
        for (const auto& [x, y] : converted) {
            if constexpr (move) {
                x->key = std::move(y->key);
                x->value = std::move(y->value);
            }
            Avltree::destroy_one(y);
        }
        for (const block& blk : blocks) {
            if (blk.x->kind_ == Avltree::kind::Node) {
                node* nd = static_cast<node*>(blk.x);
                nd->left = blk.left;
                nd->right = blk.right;
                nd->height = blk.height;
            }
        }
        std::fill(fresh.buckets_.begin(), fresh.buckets_.end(),
                  typename t<K, D, O>::bucket());  // old blocks only
        throw;
    }
    for (const auto& [x, y] : converted) {
        Avltree::destroy_one(x);
    }
    fresh.buckets_.swap(tbl.buckets_);
    std::fill(fresh.buckets_.begin(), fresh.buckets_.end(),
              typename t<K, D, O>::bucket());  // now in the new trees
}

// Whether every key of tree `b` hashes to bucket `i`, its block keeps that hash's low bits,
// and a wider hash is known to the table.
template <typename K, typename D, typename O>
bool placed(const t<K, D, O>& tbl, Avltree::t<K, D> b, std::size_t i) {
    if (b == nullptr) {
        return true;
    }
    const int64_t h = hash_of(tbl, b->key);
    const auto bits = static_cast<uint32_t>(h);
    if (bucket_of(h, tbl.buckets_.size()) != i || b->hash != bits ||
        (h != bits && !tbl.wide_hashes_)) {
        return false;
    }
    if (b->kind_ == Avltree::kind::Leaf) {
        return true;
    }
    const auto* n = static_cast<const Avltree::node<K, D>*>(b);
    return placed(tbl, n->left, i) && placed(tbl, n->right, i);
}

// Walks every binding in iteration order until f(key, data) returns false.
template <typename K, typename D, typename O, typename F>
bool walk_until(const t<K, D, O>& tbl, F&& f) {
    if (tbl.length_ == 0) {
        return true;
    }
    walking<K, D, O> guard(tbl);
    // No further than the buckets there were at the start, nor than those there are now: `f`
    // may have moved a smaller table into the walked one.
    const std::size_t n = tbl.buckets_.size();
    for (std::size_t i = 0; i < n && i < tbl.buckets_.size(); ++i) {
        Avltree::t<K, D> b = tbl.buckets_[i].root;
        if (b == nullptr) {
            continue;
        }
        guard.cover(tbl);
        if (b->kind_ == Avltree::kind::Leaf) {
            if (!f(static_cast<const K&>(b->key), static_cast<const D&>(b->value))) {
                return false;
            }
        } else if (!Avltree::iter_until(b, [&f](const K& k, const D& d) { return f(k, d); })) {
            return false;
        }
    }
    return true;
}

// A new empty table for the result of an operation on `src`.
template <typename D2, typename O, typename K, typename D>
t<K, D2, O> derived(const t<K, D, O>& src) {
    return t<K, D2, O>(src.hashable_, src.allow_growth_, src.length_);
}

}  // namespace detail

template <typename K, typename D, typename O>
t<K, D, O>::t(Hashable::ptr<K> hashable, bool allow_growth, int64_t size)
    : buckets_(detail::clamp_size(size)), allow_growth_(allow_growth),
      hashable_(std::move(hashable)) {}

// The moved-from table keeps its record and no bucket: it reads as empty and takes new
// bindings (the first one allocates a bucket). The hold of the walks over the buckets goes with
// them.
template <typename K, typename D, typename O>
t<K, D, O>::t(t&& other) noexcept
    : buckets_(std::move(other.buckets_)), length_(other.length_),
      allow_growth_(other.allow_growth_), wide_hashes_(other.wide_hashes_),
      hashable_(other.hashable_), hold_(std::move(other.hold_)) {
    other.buckets_.clear();
    other.length_ = 0;
}

template <typename K, typename D, typename O>
t<K, D, O>& t<K, D, O>::operator=(t&& other) noexcept {
    if (this != &other) {
        t moved(std::move(other));
        std::swap(buckets_, moved.buckets_);
        std::swap(length_, moved.length_);
        std::swap(allow_growth_, moved.allow_growth_);
        std::swap(wide_hashes_, moved.wide_hashes_);
        std::swap(hashable_, moved.hashable_);
        // The trees replaced go with their hold, and wait for its walks' end.
        std::swap(hold_, moved.hold_);
    }
    return *this;
}

// A table dropped by a walk's function leaves its trees to the walks' hold.
template <typename K, typename D, typename O>
t<K, D, O>::~t() {
    for (const bucket& b : buckets_) {
        if (b.root != nullptr) {
            drop_tree(b.root);
        }
    }
}

template <typename K, typename D, typename O>
void t<K, D, O>::drop(tree x) const {
    if (walked()) {
        hold_->parked_nodes.push_back(x);
    } else {
        Avltree::destroy_one(x);
    }
}

template <typename K, typename D, typename O>
void t<K, D, O>::drop_tree(tree x) const {
    if (walked()) {
        hold_->parked_trees.push_back(x);
    } else {
        Avltree::destroy(x);
    }
}

template <typename K, typename D, typename O>
void t<K, D, O>::walk_hold::reclaim() noexcept {
    for (tree x : parked_nodes) {
        Avltree::destroy_one(x);
    }
    parked_nodes.clear();
    for (tree x : parked_trees) {
        Avltree::destroy(x);
    }
    parked_trees.clear();
}

template <typename K, typename D, typename O>
void set(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data) {
    bool added = false;
    detail::add_worker(tbl, added, true, std::move(key), std::move(data));
    detail::maybe_resize_table(tbl);
}

template <typename K, typename D, typename O>
add_result add(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data) {
    bool added = false;
    detail::add_worker(tbl, added, false, std::move(key), std::move(data));
    if (!added) {
        return add_result::Duplicate;
    }
    detail::maybe_resize_table(tbl);
    return add_result::Ok;
}

template <typename K, typename D, typename O>
void add_exn(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data) {
    if (mem(tbl, key)) {
        throw Add_key_already_present(tbl.hashable_->sexp_of_t(key));
    }
    add(tbl, std::move(key), std::move(data));
}

template <typename K, typename D, typename O>
void clear(t<K, D, O>& tbl) {
    for (auto& b : tbl.buckets_) {
        if (b.root != nullptr) {
            tbl.drop_tree(b.root);
            b.hold(nullptr);
        }
    }
    tbl.length_ = 0;
}

template <typename K, typename D, typename O>
const D* find_ptr(const t<K, D, O>& tbl, const std::type_identity_t<K>& key) {
    if (tbl.buckets_.empty()) {
        return nullptr;
    }
    return detail::find_hashed(tbl, key, detail::hash_of(tbl, key));
}

template <typename K, typename D, typename O>
const D& find_exn(const t<K, D, O>& tbl, const std::type_identity_t<K>& key) {
    const D* d = find_ptr(tbl, key);
    if (d == nullptr) {
        throw parenlib::Not_found();
    }
    return *d;
}

template <typename K, typename D, typename O>
void remove(t<K, D, O>& tbl, const std::type_identity_t<K>& key) {
    if (tbl.buckets_.empty()) {
        return;
    }
    const int64_t h = detail::hash_of(tbl, key);
    auto& bucket = tbl.buckets_[detail::bucket_of(h, tbl.buckets_.size())];
    Avltree::t<K, D> b = bucket.root;
    if (b == nullptr) {
        return;
    }
    if (b->kind_ == Avltree::kind::Leaf) {
        if (b->hash == static_cast<uint32_t>(h) && O::compare(*tbl.hashable_, key, b->key) == 0) {
            bucket.hold(nullptr);
            --tbl.length_;
            tbl.drop(b);
        }
        return;
    }
    // A running walk may stand on the blocks taken out: they keep their bindings whole.
    bool removed = false;
    Avltree::t<K, D> r = Avltree::remove(
        b, removed, detail::comparer(tbl), key, [&tbl](Avltree::t<K, D> x) { tbl.drop(x); },
        tbl.walked());
    if (r != b) {
        bucket.hold(r);
    }
    if (removed) {
        --tbl.length_;
    }
}

template <typename K, typename D, typename O>
void invariant(const t<K, D, O>& tbl) {
    for (std::size_t i = 0; i < tbl.buckets_.size(); ++i) {
        const auto& b = tbl.buckets_[i];
        Avltree::invariant(b.root, detail::comparer(tbl));
        if (!detail::placed(tbl, b.root, i)) {
            detail::assert_failure(__LINE__);
        }
        bool kept = true;
        if constexpr (t<K, D, O>::root_key_in_bucket) {
            kept = b.root == nullptr || O::compare(*tbl.hashable_, b.root_mark, b.root->key) == 0;
        } else {
            kept = b.root_mark == (b.root == nullptr ? 0 : b.root->hash);
        }
        if (!kept) {
            detail::assert_failure(__LINE__);
        }
    }
    const int64_t n =
        fold(tbl, int64_t{0}, [](const K&, const D&, int64_t acc) { return acc + 1; });
    if (n != tbl.length_) {
        detail::assert_failure(__LINE__);
    }
}

template <typename K, typename D, typename O, typename Acc, typename F>
Acc fold(const t<K, D, O>& tbl, Acc init, F&& f) {
    detail::walk_until(tbl, [&](const K& k, const D& d) {
        init = f(k, d, std::move(init));
        return true;
    });
    return init;
}

template <typename K, typename D, typename O, typename F>
void iter(const t<K, D, O>& tbl, F&& f) {
    detail::walk_until(tbl, [&f](const K& k, const D& d) {
        f(k, d);
        return true;
    });
}

template <typename K, typename D, typename O, typename F>
void iter_vals(const t<K, D, O>& tbl, F&& f) {
    detail::walk_until(tbl, [&f](const K&, const D& d) {
        f(d);
        return true;
    });
}

template <typename K, typename D, typename O, typename F>
bool existsi(const t<K, D, O>& tbl, F&& f) {
    return !detail::walk_until(tbl, [&f](const K& k, const D& d) { return !f(k, d); });
}

template <typename K, typename D, typename O>
std::vector<std::pair<K, D>> to_alist(const t<K, D, O>& tbl) {
    std::vector<std::pair<K, D>> out;
    out.reserve(static_cast<std::size_t>(tbl.length_));
    iter(tbl, [&out](const K& k, const D& d) { out.emplace_back(k, d); });
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename K, typename D, typename O>
std::vector<K> keys(const t<K, D, O>& tbl) {
    std::vector<K> out;
    out.reserve(static_cast<std::size_t>(tbl.length_));
    iter(tbl, [&out](const K& k, const D&) { out.push_back(k); });
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename K, typename D, typename O>
std::vector<D> data(const t<K, D, O>& tbl) {
    std::vector<D> out;
    out.reserve(static_cast<std::size_t>(tbl.length_));
    iter(tbl, [&out](const K&, const D& d) { out.push_back(d); });
    std::reverse(out.begin(), out.end());
    return out;
}

template <typename K, typename D, typename O1, typename O2, typename Eq>
bool equal(const t<K, D, O1>& t1, const t<K, D, O2>& t2, Eq&& data_equal) {
    if (t1.length_ != t2.length_) {
        return false;
    }
    return detail::walk_until(t1, [&](const K& k, const D& d1) {
        const D* d2 = find_ptr(t2, k);
        return d2 != nullptr && static_cast<bool>(data_equal(d1, *d2));
    });
}

template <typename K, typename D, typename O, typename F>
auto mapi(const t<K, D, O>& tbl, F&& f)
    -> t<K, std::decay_t<std::invoke_result_t<F&, const K&, const D&>>, O> {
    using D2 = std::decay_t<std::invoke_result_t<F&, const K&, const D&>>;
    t<K, D2, O> out = detail::derived<D2>(tbl);
    iter(tbl, [&](const K& k, const D& d) { set(out, K(k), f(k, d)); });
    return out;
}

template <typename K, typename D, typename O, typename F>
auto filter_mapi(const t<K, D, O>& tbl, F&& f)
    -> t<K, typename std::decay_t<std::invoke_result_t<F&, const K&, const D&>>::value_type, O> {
    using D2 = typename std::decay_t<std::invoke_result_t<F&, const K&, const D&>>::value_type;
    t<K, D2, O> out = detail::derived<D2>(tbl);
    iter(tbl, [&](const K& k, const D& d) {
        if (std::optional<D2> r = f(k, d)) {
            set(out, K(k), *std::move(r));
        }
    });
    return out;
}

template <typename K, typename D, typename A, typename B, typename O, typename F>
std::pair<t<K, A, O>, t<K, B, O>> partition_mapi(const t<K, D, O>& tbl, F&& f) {
    t<K, A, O> fst = detail::derived<A>(tbl);
    t<K, B, O> snd = detail::derived<B>(tbl);
    iter(tbl, [&](const K& k, const D& d) {
        std::variant<Fst<A>, Snd<B>> r = f(k, d);
        if (auto* a = std::get_if<Fst<A>>(&r)) {
            set(fst, K(k), std::move(a->value));
        } else {
            set(snd, K(k), std::move(std::get<Snd<B>>(r).value));
        }
    });
    return {std::move(fst), std::move(snd)};
}

template <typename K, typename D, typename O, typename F>
D find_or_add(t<K, D, O>& tbl, const std::type_identity_t<K>& key, F&& default_) {
    if (tbl.buckets_.empty()) {
        D d = default_();
        set(tbl, K(key), D(d));
        return d;
    }
    // One hash serves the lookup and the insertion; the bucket is found again, since
    // `default_` may have changed the table. It may also have put a table of another record in
    // place of this one: the key is hashed again then. The record is held meanwhile, so that no
    // other can take its address.
    int64_t h = detail::hash_of(tbl, key);
    if (const D* d = detail::find_hashed(tbl, key, h)) {
        return *d;
    }
    const Hashable::ptr<K> hashed_by = tbl.hashable_;
    D d = default_();
    if (tbl.hashable_ != hashed_by) {
        h = detail::hash_of(tbl, key);
    }
    bool added = false;
    detail::add_hashed(tbl, added, true, h, K(key), D(d));
    detail::maybe_resize_table(tbl);
    return d;
}

template <typename K, typename D, typename O, typename F>
void change(t<K, D, O>& tbl, const std::type_identity_t<K>& key, F&& f) {
    std::optional<D> r = f(find(tbl, key));
    if (r) {
        set(tbl, K(key), *std::move(r));
    } else {
        remove(tbl, key);
    }
}

template <typename K, typename V, typename O>
void add_multi(t<K, std::vector<V>, O>& tbl, const std::type_identity_t<K>& key, V data) {
    std::vector<V> l;
    if (const std::vector<V>* old = find_ptr(tbl, key)) {
        l.reserve(old->size() + 1);
        l.push_back(std::move(data));
        l.insert(l.end(), old->begin(), old->end());
    } else {
        l.push_back(std::move(data));
    }
    set(tbl, K(key), std::move(l));
}

template <typename K, typename V, typename O>
void remove_multi(t<K, std::vector<V>, O>& tbl, const std::type_identity_t<K>& key) {
    const std::vector<V>* old = find_ptr(tbl, key);
    if (old == nullptr) {
        return;
    }
    if (old->size() <= 1) {
        remove(tbl, key);
    } else {
        set(tbl, K(key), std::vector<V>(old->begin() + 1, old->end()));
    }
}

template <typename K, typename D, typename O, typename F>
void filteri_inplace(t<K, D, O>& tbl, F&& f) {
    std::vector<K> doomed;
    iter(tbl, [&](const K& k, const D& d) {
        if (!f(k, d)) {
            doomed.push_back(k);
        }
    });
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        remove(tbl, *it);
    }
}

template <typename K, typename D1, typename D2, typename O1, typename O2, typename F>
void merge_into(const t<K, D1, O1>& src, t<K, D2, O2>& dst, F&& f) {
    iter(src, [&](const K& k, const D1& d) {
        std::optional<D2> r = f(k, d, find(dst, k));
        if (r) {
            set(dst, K(k), *std::move(r));
        }
    });
}

template <typename K, typename D1, typename D2, typename O1, typename O2, typename F>
auto merge(const t<K, D1, O1>& t1, const t<K, D2, O2>& t2, F&& f) -> t<
    K, typename std::decay_t<std::invoke_result_t<F&, const K&, merge_element<D1, D2>>>::value_type,
    O1> {
    using D3 = typename std::decay_t<
        std::invoke_result_t<F&, const K&, merge_element<D1, D2>>>::value_type;
    if (t1.hashable_ != t2.hashable_) {
        throw parenlib::Invalid_argument("Hashtbl.merge: different 'hashable' values");
    }
    t<K, D3, O1> out = detail::derived<D3>(t1);
    t<K, std::monostate, O1> all_keys = detail::derived<std::monostate>(t1);
    iter(t1, [&](const K& k, const D1&) { set(all_keys, K(k), std::monostate()); });
    iter(t2, [&](const K& k, const D2&) { set(all_keys, K(k), std::monostate()); });
    iter(all_keys, [&](const K& k, const std::monostate&) {
        const D1* d1 = find_ptr(t1, k);
        const D2* d2 = find_ptr(t2, k);
        std::optional<D3> r;
        if (d1 != nullptr && d2 != nullptr) {
            r = f(k, merge_element<D1, D2>(Both<D1, D2>{*d1, *d2}));
        } else if (d1 != nullptr) {
            r = f(k, merge_element<D1, D2>(Left<D1>{*d1}));
        } else if (d2 != nullptr) {
            r = f(k, merge_element<D1, D2>(Right<D2>{*d2}));
        } else {
            detail::assert_failure(__LINE__);
        }
        if (r) {
            set(out, K(k), *std::move(r));
        }
    });
    return out;
}

template <typename K, typename D, typename O, typename Row, typename KeyOf, typename DataOf>
std::variant<Ok<t<K, D, O>>, Duplicate_keys<K>>
create_mapped(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows, KeyOf&& key_of_row,
              DataOf&& data_of_row, create_options o) {
    t<K, D, O> tbl(hashable, o.allow_growth, o.size.value_or(static_cast<int64_t>(rows.size())));
    std::vector<K> dups;
    for (const Row& row : rows) {
        K key = key_of_row(row);
        D d = data_of_row(row);
        if (mem(tbl, key)) {
            dups.push_back(std::move(key));
        } else {
            set(tbl, std::move(key), std::move(d));
        }
    }
    if (dups.empty()) {
        return Ok<t<K, D, O>>{std::move(tbl)};
    }
    // Repeats were met newest first; sort stably, then keep one of each run.
    std::reverse(dups.begin(), dups.end());
    const auto compare = detail::comparer(tbl);
    plinth::detail::Sorting::stable_sort(
        dups.begin(), dups.end(), [&compare](const K& a, const K& b) { return compare(a, b) < 0; });
    dups.erase(std::unique(dups.begin(), dups.end(),
                           [&compare](const K& a, const K& b) { return compare(a, b) == 0; }),
               dups.end());
    return Duplicate_keys<K>{std::move(dups)};
}

template <typename K, typename D, typename O>
std::variant<Ok<t<K, D, O>>, Duplicate_key<K>> of_alist(const Hashable::ptr<K>& hashable,
                                                        const std::vector<std::pair<K, D>>& rows,
                                                        create_options o) {
    auto r = of_alist_report_all_dups<K, D, O>(hashable, rows, o);
    if (auto* dups = std::get_if<Duplicate_keys<K>>(&r)) {
        return Duplicate_key<K>{std::move(dups->keys.front())};
    }
    return std::move(std::get<Ok<t<K, D, O>>>(r));
}

template <typename K, typename D, typename O>
t<K, D, O> of_alist_exn(const Hashable::ptr<K>& hashable, const std::vector<std::pair<K, D>>& rows,
                        create_options o) {
    auto r = of_alist<K, D, O>(hashable, rows, o);
    if (auto* dup = std::get_if<Duplicate_key<K>>(&r)) {
        Error::failwiths("Hashtbl.of_alist_exn: duplicate key", std::move(dup->key),
                         hashable->sexp_of_t);
    }
    return std::move(std::get<Ok<t<K, D, O>>>(r).value);
}

template <typename K, typename O, typename Row, typename KeyOf>
t<K, Row, O> create_with_key_exn(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows,
                                 KeyOf&& key_of_row, create_options o) {
    auto r = create_with_key<K, O>(hashable, rows, key_of_row, o);
    if (auto* dups = std::get_if<Duplicate_keys<K>>(&r)) {
        auto* sexp_of_key = hashable->sexp_of_t;
        Error::failwiths("Hashtbl.create_with_key: duplicate keys", std::move(dups->keys),
                         [sexp_of_key](const std::vector<K>& keys) {
                             return parenlib::Conv::sexp_of_list(sexp_of_key, keys);
                         });
    }
    return std::move(std::get<Ok<t<K, Row, O>>>(r).value);
}

template <typename K, typename O, typename KeyConv, typename DataConv>
auto t_of_sexp(const Hashable::ptr<K>& hashable, KeyConv&& key_of_sexp, DataConv&& data_of_sexp,
               const parenlib::Sexp::t& s)
    -> t<K, std::decay_t<std::invoke_result_t<DataConv&, const parenlib::Sexp::t&>>, O> {
    using D = std::decay_t<std::invoke_result_t<DataConv&, const parenlib::Sexp::t&>>;
    std::vector<std::pair<K, D>> pairs = parenlib::Conv::list_of_sexp(
        [&](const parenlib::Sexp::t& item) {
            if (!item.is_list() || item.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected(
                    "plinth_hashtbl.Creators line 634:  (k * d) list ", 2, item);
            }
            K k = key_of_sexp(item.items()[0]);
            D d = data_of_sexp(item.items()[1]);
            return std::pair<K, D>(std::move(k), std::move(d));
        },
        s);
    return of_alist_exn<K, D, O>(
        hashable, pairs, {.allow_growth = true, .size = static_cast<int64_t>(pairs.size())});
}

template <typename K, typename D, typename O>
t<K, std::vector<D>, O> of_alist_multi(const Hashable::ptr<K>& hashable,
                                       const std::vector<std::pair<K, D>>& rows, create_options o) {
    t<K, std::vector<D>, O> tbl(hashable, o.allow_growth,
                                o.size.value_or(static_cast<int64_t>(rows.size())));
    // Each key's data are gathered oldest first and reversed once at the end, so no list is
    // copied per binding; every pair still `set`s its key, as prepending would.
    for (const auto& [k, d] : rows) {
        std::vector<D> l;
        if (const std::vector<D>* old = find_ptr(tbl, k)) {
            l = std::move(*const_cast<std::vector<D>*>(old));
        }
        l.push_back(d);
        set(tbl, K(k), std::move(l));
    }
    for (const auto& b : tbl.buckets_) {
        Avltree::iter(b.root,
                      [](const K&, std::vector<D>& l) { std::reverse(l.begin(), l.end()); });
    }
    return tbl;
}

template <typename K, typename D, typename O, typename Row, typename KeyOf, typename DataOf,
          typename Combine>
t<K, D, O> group(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows, KeyOf&& key_of_row,
                 DataOf&& data_of_row, Combine&& combine, create_options o) {
    t<K, D, O> tbl(hashable, o.allow_growth, o.size.value_or(default_size));
    for (const Row& row : rows) {
        K key = key_of_row(row);
        D d = data_of_row(row);
        if (const D* old = find_ptr(tbl, key)) {
            D combined = combine(*old, std::move(d));
            set(tbl, std::move(key), std::move(combined));
        } else {
            set(tbl, std::move(key), std::move(d));
        }
    }
    return tbl;
}

template <typename K, typename D, typename O, typename KeyConv, typename DataConv>
parenlib::Sexp::t sexp_of_t(KeyConv&& sexp_of_key, DataConv&& sexp_of_data, const t<K, D, O>& tbl) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(static_cast<std::size_t>(tbl.length_));
    iter(tbl, [&](const K& k, const D& d) {
        parenlib::Sexp::t ds = sexp_of_data(d);
        parenlib::Sexp::t ks = sexp_of_key(k);
        items.push_back(parenlib::Sexp::list({std::move(ks), std::move(ds)}));
    });
    std::reverse(items.begin(), items.end());
    return parenlib::Sexp::list(std::move(items));
}

}  // namespace plinth::Plinth_hashtbl
