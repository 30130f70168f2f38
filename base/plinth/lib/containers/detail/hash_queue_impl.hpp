/*
 * Keeps entries in insertion order and also reachable by key: a doubly linked list holds the
 * order, and a hash table maps each key to the handle of its list element. Entries join at the
 * back and leave from the front or by key. Both containers must hold the same keys between calls,
 * so adding or removing an entry touches both, in an order that lets a failure part-way leave them
 * in step. The changing operations call `ensure_can_modify` before they touch either.
 */
#pragma once

// Template bodies of `Hash_queue`; included by hash_queue.hpp only.

#include <mutex>
#include <optional>
#include <utility>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Hash_queue {

template <Plinth_hashtbl::Hashable::key_description Key>
void Make<Key>::register_exceptions() {
    // There is one flag per instantiation of `Make`, so each `Key` registers its own converters.
    // If the callback throws, the flag stays unset and the next call runs it again.
    static std::once_flag once;
    std::call_once(once, [] {
        using parenlib::Conv::Exn_converter::add_auto;
        using parenlib::Sexp::atom;
        using parenlib::Sexp::list;
        // The converter keeps only the pointer `name`, so the text must outlive it; string
        // literals do.
        auto keyed = [](const char* name) {
            return [name](const keyed_exception& e) {
                return list({atom(name), Key::sexp_of_t(e.key_value())});
            };
        };
        add_auto<Enqueue_duplicate_key>(keyed("hash_queue.Make.Enqueue_duplicate_key"));
        add_auto<Remove_unknown_key>(keyed("hash_queue.Make.Remove_unknown_key"));
        add_auto<Replace_unknown_key>(keyed("hash_queue.Make.Replace_unknown_key"));
        add_auto<Dequeue_with_key_empty>([](const Dequeue_with_key_empty&) {
            return atom("hash_queue.Make.Dequeue_with_key_empty");
        });
        add_auto<Dequeue_empty>(
            [](const Dequeue_empty&) { return atom("hash_queue.Make.Dequeue_empty"); });
    });
}

// Equal lengths, list keys that are all in the table and no key met twice together prove that both
// hold the same keys. For a list a, a and a table with a, b the lengths agree at 2, and `seen`
// catches the second a.
template <Plinth_hashtbl::Hashable::key_description Key>
template <typename V>
void Make<Key>::invariant(const t<V>& q) {
    auto fail = [](int line) { throw parenlib::Assert_failure("hash_queue", line, 0); };
    if (Doubly_linked::length(q.queue_) != Plinth_hashtbl::length(q.table_)) {
        fail(__LINE__);
    }
    auto seen = Plinth_hashtbl::create<key, std::monostate>(hashable(), {.size = length(q)});
    for (const entry<V>& e : Doubly_linked::to_list(q.queue_)) {
        if (!Plinth_hashtbl::mem(q.table_, e.k) || Plinth_hashtbl::mem(seen, e.k)) {
            fail(__LINE__);
        }
        Plinth_hashtbl::set(seen, e.k, std::monostate());
    }
}

template <Plinth_hashtbl::Hashable::key_description Key>
template <typename V>
enqueue_result Make<Key>::enqueue(t<V>& q, key k, V v) {
    ensure_can_modify(q);
    if (Plinth_hashtbl::mem(q.table_, k)) {
        return enqueue_result::Key_already_present;
    }
    auto elt = Doubly_linked::insert_last(q.queue_, entry<V>{k, std::move(v)});
    // The length shows how far a failed `set` got. Say one key sits in one bucket and the table
    // may grow: a hashing failure leaves the length at 1, so the new element is unlinked; a
    // failure while growing leaves it at 2, so the element stays.
    const int64_t before = Plinth_hashtbl::length(q.table_);
    try {
        Plinth_hashtbl::set(q.table_, std::move(k), elt);
    } catch (...) {
        // A table that raises once the key is bound (growing) holds the entry: so does the
        // list.
        if (Plinth_hashtbl::length(q.table_) == before) {
            Doubly_linked::remove(q.queue_, elt);
        }
        throw;
    }
    return enqueue_result::Ok;
}

template <Plinth_hashtbl::Hashable::key_description Key>
template <typename V>
auto Make<Key>::dequeue_with_key(t<V>& q) -> std::optional<std::pair<key, V>> {
    ensure_can_modify(q);
    // This handle keeps the element allocated after the table and the list let go of it, so `e` is
    // valid until the return.
    const auto front = Doubly_linked::first_elt(q.queue_);
    if (!front) {
        return std::nullopt;
    }
    // The steps that may raise come first: the key's copy, then the table's hashing and
    // comparing. The value moves out once the entry is unlinked.
    const entry<V>& e = Doubly_linked::Elt::value(*front);
    key k = e.k;
    Plinth_hashtbl::remove(q.table_, k);
    Doubly_linked::remove(q.queue_, *front);
    return std::pair<key, V>(std::move(k), std::move(e.value));
}

template <Plinth_hashtbl::Hashable::key_description Key>
template <typename V>
change_result Make<Key>::remove(t<V>& q, const key& k) {
    ensure_can_modify(q);
    const auto* found = Plinth_hashtbl::find_ptr(q.table_, k);
    if (found == nullptr) {
        return change_result::No_such_key;
    }
    // Copied because `found` points into the table and dangles once the binding is removed. The
    // copy also keeps alive the entry's key, which the removal below reads.
    const Doubly_linked::Elt::t<entry<V>> elt = *found;
    // The table first: its hashing and comparing may raise, the unlinking may not.
    Plinth_hashtbl::remove(q.table_, Doubly_linked::Elt::value(elt).k);
    Doubly_linked::remove(q.queue_, elt);
    return change_result::Ok;
}

template <Plinth_hashtbl::Hashable::key_description Key>
template <typename V>
change_result Make<Key>::replace(t<V>& q, const key& k, V v) {
    ensure_can_modify(q);
    const auto* found = Plinth_hashtbl::find_ptr(q.table_, k);
    if (found == nullptr) {
        return change_result::No_such_key;
    }
    // Assigned in place: the entry keeps its position and key, and the table's handle still refers
    // to it.
    Doubly_linked::Elt::value(*found).value = std::move(v);
    return change_result::Ok;
}

}  // namespace plinth::Hash_queue
