#pragma once

// A priority queue of (key, value) entries, each key at most once: the entry with the
// smallest value (by the comparison given at creation) is on top, and any entry is found,
// given a new value or removed by its key in logarithmic time. The entries live in a heap of
// position-tracking handles; a table maps each key to its handle.
//
// `Make<Key>` is the instance for a key description (hashtbl_intf.hpp); each instance has its
// own table record and its own exceptions. `iter` and `iter_vals` walk the heap's storage
// order (not sorted); changes made by their callback are not guarded. A change asked for by
// the value comparison is refused, as the heap refuses it, before anything changes.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/lists/heap.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Hash_heap {

enum class push_result { Ok, Key_already_present };

struct create_options {
    std::optional<int64_t> min_size;  // heap capacity and table size (default 50 buckets)
};

template <Plinth_hashtbl::Hashable::key_description Key>
struct Make {
    using key = typename Key::t;
    using ops = Plinth_hashtbl::Hashable::by_key<Key>;

    using keyed_exception = Plinth_hashtbl_intf::keyed_exception<key>;
    // `push_exn` of a present key.
    class Key_already_present : public keyed_exception {
        using Plinth_hashtbl_intf::keyed_exception<key>::keyed_exception;
    };
    // `find_exn` or `find_pop_exn` of an absent key.
    class Key_not_found : public keyed_exception {
        using Plinth_hashtbl_intf::keyed_exception<key>::keyed_exception;
    };

    template <typename V>
    using entry = std::pair<key, V>;

    template <typename V>
    class t {
    public:
        // Internal representation: use the instance's operations.
        t(Heap::t<entry<V>> heap, Plinth_hashtbl::t<key, Heap::heap_el<entry<V>>, ops> table)
            : heap_(std::move(heap)), table_(std::move(table)) {}
        Heap::t<entry<V>> heap_;
        Plinth_hashtbl::t<key, Heap::heap_el<entry<V>>, ops> table_;
    };

    // The instance's table record, made on first use.
    static const Plinth_hashtbl::Hashable::ptr<key>& hashable() {
        static const auto record = Plinth_hashtbl::Hashable::of_key<Key>();
        return record;
    }

    // An empty hash heap ordered by `compare` of values (negative, zero or positive).
    template <typename V>
    static t<V> create(std::function<int(const V&, const V&)> compare, create_options o = {}) {
        auto by_value = [compare = std::move(compare)](const entry<V>& a, const entry<V>& b) {
            return compare(a.second, b.second);
        };
        return t<V>(Heap::create<entry<V>>(by_value, {.min_size = o.min_size}),
                    Plinth_hashtbl::create<key, Heap::heap_el<entry<V>>, ops>(
                        hashable(), {.size = o.min_size.value_or(50)}));
    }
    // The same comparison and pairs, new handles; the two share no handle.
    template <typename V>
    static t<V> copy(const t<V>& h) {
        t<V> out(Heap::create<entry<V>>(Heap::get_cmp(h.heap_)),
                 Plinth_hashtbl::create<key, Heap::heap_el<entry<V>>, ops>(hashable()));
        Heap::iter(h.heap_, [&out](const entry<V>& e) { push_exn(out, e.first, e.second); });
        return out;
    }
    template <typename V>
    static int64_t length(const t<V>& h) {
        if (Heap::length(h.heap_) != Plinth_hashtbl::length(h.table_)) {
            throw parenlib::Assert_failure("hash_heap", __LINE__, 0);
        }
        return Plinth_hashtbl::length(h.table_);
    }
    template <typename V>
    static push_result push(t<V>& h, key k, V v) {
        if (Plinth_hashtbl::mem(h.table_, k)) {
            return push_result::Key_already_present;
        }
        auto& heap = h.heap_.impl();
        heap.ensure_can_change();
        const Heap::heap_el<entry<V>> el(
            Heap::detail::new_node(&heap, -1, entry<V>(k, std::move(v))));
        const size_t rest = heap.insert(el.node());
        const int64_t before = Plinth_hashtbl::length(h.table_);
        try {
            const frozen<V> hold(heap);
            Plinth_hashtbl::set(h.table_, std::move(k), el);
        } catch (...) {
            // A table that raises once the key is bound (growing) holds the pair: so does the
            // heap.
            if (Plinth_hashtbl::length(h.table_) == before) {
                heap.uninsert(rest);
            }
            throw;
        }
        return push_result::Ok;
    }
    // As `push`; raises `Key_already_present` with the key.
    template <typename V>
    static void push_exn(t<V>& h, key k, V v) {
        key copy = k;
        if (push(h, std::move(k), std::move(v)) != push_result::Ok) {
            raise<Key_already_present>(std::move(copy));
        }
    }
    // Gives a present key the new value (moving its entry), or pushes the pair.
    template <typename V>
    static void replace(t<V>& h, key k, V v) {
        if (const auto* el = Plinth_hashtbl::find_ptr(h.table_, k)) {
            Heap::update(*el, entry<V>(std::move(k), std::move(v)));
        } else {
            push(h, std::move(k), std::move(v));
        }
    }
    template <typename V>
    static void remove(t<V>& h, const key& k) {
        (void)find_pop(h, k);
    }
    template <typename V>
    static bool mem(const t<V>& h, const key& k) {
        return Plinth_hashtbl::mem(h.table_, k);
    }
    template <typename V>
    static std::optional<V> find(const t<V>& h, const key& k) {
        const auto* el = Plinth_hashtbl::find_ptr(h.table_, k);
        return el == nullptr ? std::nullopt : std::optional<V>(Heap::heap_el_get_el(*el).second);
    }
    // Raises `Key_not_found` with the key.
    template <typename V>
    static V find_exn(const t<V>& h, const key& k) {
        auto v = find(h, k);
        if (!v) {
            raise<Key_not_found>(k);
        }
        return *std::move(v);
    }
    // Takes the key's entry out and returns its value.
    template <typename V>
    static std::optional<V> find_pop(t<V>& h, const key& k) {
        const auto* found = Plinth_hashtbl::find_ptr(h.table_, k);
        if (found == nullptr) {
            return std::nullopt;
        }
        const Heap::heap_el<entry<V>> el = *found;
        return take_out(h, static_cast<size_t>(el.node().pos)).second;
    }
    template <typename V>
    static V find_pop_exn(t<V>& h, const key& k) {
        auto v = find_pop(h, k);
        if (!v) {
            raise<Key_not_found>(k);
        }
        return *std::move(v);
    }

    // The smallest entry, left in place; the `_exn` forms raise `Heap::Empty`.
    template <typename V>
    static std::optional<entry<V>> top_with_key(const t<V>& h) {
        return Heap::top(h.heap_);
    }
    template <typename V>
    static entry<V> top_with_key_exn(const t<V>& h) {
        return Heap::top_exn(h.heap_);
    }
    template <typename V>
    static std::optional<V> top(const t<V>& h) {
        auto e = Heap::top(h.heap_);
        return e ? std::optional<V>(std::move(e->second)) : std::nullopt;
    }
    template <typename V>
    static V top_exn(const t<V>& h) {
        return Heap::top_exn(h.heap_).second;
    }
    // Takes the smallest entry out; raises `Heap::Empty` when there is none.
    template <typename V>
    static entry<V> pop_with_key_exn(t<V>& h) {
        if (Heap::is_empty(h.heap_)) {
            throw Heap::Empty();
        }
        return take_out(h, 0);
    }
    template <typename V>
    static std::optional<entry<V>> pop_with_key(t<V>& h) {
        if (Heap::is_empty(h.heap_)) {
            return std::nullopt;
        }
        return pop_with_key_exn(h);
    }
    template <typename V>
    static std::optional<V> pop(t<V>& h) {
        auto e = pop_with_key(h);
        return e ? std::optional<V>(std::move(e->second)) : std::nullopt;
    }
    template <typename V>
    static V pop_exn(t<V>& h) {
        return pop_with_key_exn(h).second;
    }
    // Pops the top only when `f(key, value)` holds for it, and it is still the top once `f` has
    // returned (as `Heap::cond_pop`).
    template <typename V, typename F>
    static std::optional<entry<V>> cond_pop_with_key(t<V>& h, F&& f) {
        if (Heap::is_empty(h.heap_) || !Heap::detail::top_passes(h.heap_, [&f](const entry<V>& e) {
                return static_cast<bool>(f(static_cast<const key&>(e.first), e.second));
            })) {
            return std::nullopt;
        }
        return take_out(h, 0);
    }
    template <typename V, typename F>
    static std::optional<V> cond_pop(t<V>& h, F&& f) {
        auto e = cond_pop_with_key(h, [&f](const key&, const V& v) { return f(v); });
        return e ? std::optional<V>(std::move(e->second)) : std::nullopt;
    }

    // f(key, value) in the heap's storage order.
    template <typename V, typename F>
    static void iter(const t<V>& h, F&& f) {
        Heap::iter(h.heap_, [&f](const entry<V>& e) { f(e.first, e.second); });
    }
    template <typename V, typename F>
    static void iter_vals(const t<V>& h, F&& f) {
        Heap::iter(h.heap_, [&f](const entry<V>& e) { f(e.second); });
    }

    // Registers the S-expression forms of the instance's exceptions (done before any of them
    // is first raised).
    static void register_exceptions() {
        static std::once_flag once;
        std::call_once(once, [] {
            using parenlib::Sexp::atom;
            using parenlib::Sexp::list;
            parenlib::Conv::Exn_converter::add_auto<Key_already_present>(
                [](const Key_already_present& e) {
                    return list({atom("hash_heap.Make.Key_already_present"),
                                 Key::sexp_of_t(e.key_value())});
                });
            parenlib::Conv::Exn_converter::add_auto<Key_not_found>([](const Key_not_found& e) {
                return list({atom("hash_heap.Make.Key_not_found"), Key::sexp_of_t(e.key_value())});
            });
        });
    }

private:
    // Refuses changes of the heap while the table hashes and compares keys, so that a heap step
    // can be taken back when the table raises.
    template <typename V>
    using frozen = typename Heap::detail::impl<entry<V>>::comparing_guard;

    // Takes the entry at slot p out of heap and table; when either raises, both stay as they
    // were.
    template <typename V>
    static entry<V> take_out(t<V>& h, size_t p) {
        auto& heap = h.heap_.impl();
        auto out = heap.take(p);
        std::optional<entry<V>> e;
        try {
            const frozen<V> hold(heap);
            e.emplace(out.s.n->el);
            Plinth_hashtbl::remove(h.table_, e->first);
        } catch (...) {
            heap.untake(out);
            throw;
        }
        const Heap::heap_el<entry<V>> el(heap.finish(out));
        return *std::move(e);
    }

    template <typename E>
    [[noreturn]] static void raise(key k) {
        register_exceptions();
        throw E(std::move(k));
    }
};

}  // namespace plinth::Hash_heap
