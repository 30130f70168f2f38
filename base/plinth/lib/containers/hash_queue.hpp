#pragma once

// A first-in first-out queue of (key, value) entries, each key at most once, in which any entry
// is found, changed or taken out by its key in constant expected time: a doubly linked list in
// queue order plus a hash table from key to list element.
//
// While an iteration over a queue runs (`iter`, `fold`, `exists`, ... and their keyed forms),
// every modification of that queue fails with `Failure` "It is an error to modify a
// Hash_queue.t while iterating over it." before changing anything; lookups work.
//
// `Make<Key>` is the instance for a key description (hashtbl_intf.hpp); each instance has its
// own table record and its own exceptions.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/doubly_linked.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Hash_queue {

enum class enqueue_result { Ok, Key_already_present };
enum class change_result { Ok, No_such_key };

template <Plinth_hashtbl::Hashable::key_description Key>
struct Make {
    using key = typename Key::t;
    using ops = Plinth_hashtbl::Hashable::by_key<Key>;

    using keyed_exception = Plinth_hashtbl_intf::keyed_exception<key>;
    // `enqueue_exn` of a queued key.
    class Enqueue_duplicate_key : public keyed_exception {
        using Plinth_hashtbl_intf::keyed_exception<key>::keyed_exception;
    };
    // `dequeue_with_key_exn` of an empty queue.
    class Dequeue_with_key_empty : public parenlib::Exception {};
    // `dequeue_exn` of an empty queue.
    class Dequeue_empty : public parenlib::Exception {};
    // `remove_exn` of a key that is not queued.
    class Remove_unknown_key : public keyed_exception {
        using Plinth_hashtbl_intf::keyed_exception<key>::keyed_exception;
    };
    // `replace_exn` of a key that is not queued.
    class Replace_unknown_key : public keyed_exception {
        using Plinth_hashtbl_intf::keyed_exception<key>::keyed_exception;
    };

    template <typename V>
    struct entry {
        key k;
        mutable V value;  // `replace` overwrites it in place
    };

    template <typename V>
    class t {
    public:
        // Internal representation: use the instance's operations.
        mutable int64_t reader_count_ = 0;
        Doubly_linked::t<entry<V>> queue_;
        Plinth_hashtbl::t<key, Doubly_linked::Elt::t<entry<V>>, ops> table_ =
            Plinth_hashtbl::create<key, Doubly_linked::Elt::t<entry<V>>, ops>(hashable(),
                                                                              {.size = 16});
    };

    // The instance's table record, made on first use.
    static const Plinth_hashtbl::Hashable::ptr<key>& hashable() {
        static const auto record = Plinth_hashtbl::Hashable::of_key<Key>();
        return record;
    }

    template <typename V>
    static t<V> create() {
        return t<V>();
    }
    template <typename V>
    static int64_t length(const t<V>& q) noexcept {
        return Plinth_hashtbl::length(q.table_);
    }
    template <typename V>
    static bool is_empty(const t<V>& q) noexcept {
        return length(q) == 0;
    }

    // ---- iterations (front to back; the queue cannot be modified meanwhile) ----

    template <typename V, typename Acc, typename F>
    static Acc foldi(const t<V>& q, Acc init, F&& f) {  // f(acc, key, value)
        reading<V> guard(q);
        return Doubly_linked::fold(q.queue_, std::move(init), [&f](Acc acc, const entry<V>& e) {
            return f(std::move(acc), static_cast<const key&>(e.k), static_cast<const V&>(e.value));
        });
    }
    template <typename V, typename F>
    static void iteri(const t<V>& q, F&& f) {  // f(key, value)
        reading<V> guard(q);
        Doubly_linked::iter(q.queue_, [&f](const entry<V>& e) {
            f(static_cast<const key&>(e.k), static_cast<const V&>(e.value));
        });
    }
    template <typename V, typename Acc, typename F>
    static Acc fold(const t<V>& q, Acc init, F&& f) {  // f(acc, value)
        return foldi(q, std::move(init),
                     [&f](Acc acc, const key&, const V& v) { return f(std::move(acc), v); });
    }
    template <typename V, typename F>
    static void iter(const t<V>& q, F&& f) {
        iteri(q, [&f](const key&, const V& v) { f(v); });
    }
    template <typename V, typename F>
    static bool exists(const t<V>& q, F&& f) {
        reading<V> guard(q);
        return Doubly_linked::exists(q.queue_, [&f](const entry<V>& e) {
            return static_cast<bool>(f(static_cast<const V&>(e.value)));
        });
    }
    template <typename V, typename F>
    static bool for_all(const t<V>& q, F&& f) {
        reading<V> guard(q);
        return Doubly_linked::for_all(q.queue_, [&f](const entry<V>& e) {
            return static_cast<bool>(f(static_cast<const V&>(e.value)));
        });
    }
    template <typename V, typename F>
    static int64_t count(const t<V>& q, F&& f) {
        return fold(q, int64_t{0}, [&f](int64_t n, const V& v) { return f(v) ? n + 1 : n; });
    }
    template <typename V, typename F>
    static std::optional<V> find(const t<V>& q, F&& f) {
        reading<V> guard(q);
        auto e = Doubly_linked::find(q.queue_, [&f](const entry<V>& x) {
            return static_cast<bool>(f(static_cast<const V&>(x.value)));
        });
        return e ? std::optional<V>(e->value) : std::nullopt;
    }
    template <typename V, typename F>
    static auto find_map(const t<V>& q, F&& f) {
        reading<V> guard(q);
        return Doubly_linked::find_map(
            q.queue_, [&f](const entry<V>& e) { return f(static_cast<const V&>(e.value)); });
    }

    // ---- reading without callbacks ----

    template <typename V>
    static std::vector<V> to_list(const t<V>& q) {
        std::vector<V> out;
        out.reserve(static_cast<std::size_t>(length(q)));
        for (const entry<V>& e : Doubly_linked::to_list(q.queue_)) {
            out.push_back(e.value);
        }
        return out;
    }
    template <typename V>
    static std::vector<V> to_array(const t<V>& q) {
        return to_list(q);
    }
    template <typename V>
    static std::vector<key> keys(const t<V>& q) {
        std::vector<key> out;
        out.reserve(static_cast<std::size_t>(length(q)));
        for (const entry<V>& e : Doubly_linked::to_list(q.queue_)) {
            out.push_back(e.k);
        }
        return out;
    }
    template <typename V>
    static bool mem(const t<V>& q, const key& k) {
        return Plinth_hashtbl::mem(q.table_, k);
    }
    template <typename V>
    static std::optional<V> lookup(const t<V>& q, const key& k) {
        const auto* e = Plinth_hashtbl::find_ptr(q.table_, k);
        return e == nullptr ? std::nullopt : std::optional<V>(Doubly_linked::Elt::value(*e).value);
    }
    // Raises `Not_found` when `k` is not queued.
    template <typename V>
    static V lookup_exn(const t<V>& q, const key& k) {
        return Doubly_linked::Elt::value(Plinth_hashtbl::find_exn(q.table_, k)).value;
    }
    template <typename V>
    static std::optional<V> first(const t<V>& q) {
        auto e = Doubly_linked::first(q.queue_);
        return e ? std::optional<V>(e->value) : std::nullopt;
    }
    // Checks that list and table agree; raises Assert_failure ("hash_queue").
    template <typename V>
    static void invariant(const t<V>& q);

    // ---- modifications ----

    template <typename V>
    static void clear(t<V>& q) {
        ensure_can_modify(q);
        Doubly_linked::clear(q.queue_);
        Plinth_hashtbl::clear(q.table_);
    }
    // Adds at the back; `Key_already_present` (nothing changes) when `k` is queued.
    template <typename V>
    static enqueue_result enqueue(t<V>& q, key k, V v);
    // As `enqueue`; raises `Enqueue_duplicate_key`.
    template <typename V>
    static void enqueue_exn(t<V>& q, key k, V v) {
        key copy = k;
        if (enqueue(q, std::move(k), std::move(v)) != enqueue_result::Ok) {
            raise<Enqueue_duplicate_key>(std::move(copy));
        }
    }
    template <typename V>
    static std::optional<std::pair<key, V>> dequeue_with_key(t<V>& q);
    // Raises `Dequeue_with_key_empty` on an empty queue.
    template <typename V>
    static std::pair<key, V> dequeue_with_key_exn(t<V>& q) {
        auto r = dequeue_with_key(q);
        if (!r) {
            raise<Dequeue_with_key_empty>();
        }
        return *std::move(r);
    }
    template <typename V>
    static std::optional<V> dequeue(t<V>& q) {
        auto r = dequeue_with_key(q);
        return r ? std::optional<V>(std::move(r->second)) : std::nullopt;
    }
    // Raises `Dequeue_empty` on an empty queue.
    template <typename V>
    static V dequeue_exn(t<V>& q) {
        auto r = dequeue_with_key(q);
        if (!r) {
            raise<Dequeue_empty>();
        }
        return std::move(r->second);
    }
    // Dequeues until the queue is empty, calling f on each value; f may enqueue.
    template <typename V, typename F>
    static void dequeue_all(t<V>& q, F&& f) {
        while (auto v = dequeue(q)) {
            f(*v);
        }
    }
    // Takes `k`'s entry out wherever it stands.
    template <typename V>
    static change_result remove(t<V>& q, const key& k);
    // As `remove`; raises `Remove_unknown_key`.
    template <typename V>
    static void remove_exn(t<V>& q, const key& k) {
        if (remove(q, k) != change_result::Ok) {
            raise<Remove_unknown_key>(k);
        }
    }
    // Gives `k`'s entry the value `v`, keeping its place.
    template <typename V>
    static change_result replace(t<V>& q, const key& k, V v);
    // As `replace`; raises `Replace_unknown_key`.
    template <typename V>
    static void replace_exn(t<V>& q, const key& k, V v) {
        if (replace(q, k, std::move(v)) != change_result::Ok) {
            raise<Replace_unknown_key>(k);
        }
    }

    // Registers the S-expression forms of the instance's exceptions (done before any of them
    // is first raised).
    static void register_exceptions();

private:
    template <typename V>
    class reading {
    public:
        explicit reading(const t<V>& q) : q_(q) { ++q_.reader_count_; }
        ~reading() { --q_.reader_count_; }
        reading(const reading&) = delete;
        reading& operator=(const reading&) = delete;

    private:
        const t<V>& q_;
    };

    template <typename V>
    static void ensure_can_modify(const t<V>& q) {
        if (q.reader_count_ > 0) {
            throw parenlib::Failure(
                "It is an error to modify a Hash_queue.t while iterating over it.");
        }
    }
    template <typename E, typename... Args>
    [[noreturn]] static void raise(Args&&... args) {
        register_exceptions();
        throw E(std::forward<Args>(args)...);
    }
};

}  // namespace plinth::Hash_queue

#include "base/plinth/lib/containers/detail/hash_queue_impl.hpp"
