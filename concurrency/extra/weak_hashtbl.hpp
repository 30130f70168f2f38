#pragma once

// A hash table that never keeps its data alive: data are heap blocks held in one-slot weak
// arrays, and once a data value is finalised its key leaves the table, unless the key has been
// given other data since. Each storing registers a finaliser that carries the id the entry got
// at that time; a finaliser removes the key only while the entry still has that id, so stale
// finalisers (of replaced data, or of a key removed and added again) leave the key alone.
//
// A table is used from one thread. With the unit's own instance the removal is a scheduler job
// queued by the finaliser hook, so it runs on the scheduler thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/system/heap_block.hpp"
#include "base/plinth/lib/system/plinth_weak.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "concurrency/unix/scheduler/nimbic_gc.hpp"

namespace nimbic::Weak_hashtbl {

namespace Hashable = plinth::Plinth_hashtbl::Hashable;

// `Desc::add_finalizer(block, f)` arranges that `f` is called once with the object after the
// block's last owner has gone.
template <typename Desc>
concept description = requires(const plinth::Heap_block::t<int>& b) {
    Desc::add_finalizer(b, [](const plinth::Heap_block::t<int>&) {});
};

template <description Desc>
struct Make {
    // Ids are this instance's own.
    using Id = plinth::Unique_id::Int63<Make>;

    template <typename T>
    struct entry {
        Id::t id;
        plinth::Plinth_weak::t<T> data;
    };

    // Shared so that a finaliser that outlives the table finds it gone instead of dangling.
    template <typename K, typename T>
    using t = std::shared_ptr<plinth::Plinth_hashtbl::t<K, std::shared_ptr<entry<T>>>>;

    template <typename T, typename K>
    static t<K, T> create(const Hashable::ptr<K>& hashable) {
        return std::make_shared<typename t<K, T>::element_type>(
            plinth::Plinth_hashtbl::create<K, std::shared_ptr<entry<T>>>(hashable));
    }

    // The key's data, or none when the key is absent or its slot is empty.
    template <typename K, typename T>
    static std::optional<plinth::Heap_block::t<T>> find(const t<K, T>& tbl,
                                                        const std::type_identity_t<K>& key) {
        const auto* e = plinth::Plinth_hashtbl::find_ptr(*tbl, key);
        if (e == nullptr) {
            return std::nullopt;
        }
        return plinth::Plinth_weak::get((*e)->data, 0);
    }

    // What `default_` raises propagates, and the key then stays with an empty slot.
    template <typename K, typename T, typename F>
    static plinth::Heap_block::t<T> find_or_add(const t<K, T>& tbl,
                                                const std::type_identity_t<K>& key, F&& default_) {
        std::shared_ptr<entry<T>> e = get_entry(tbl, key);
        if (std::optional<plinth::Heap_block::t<T>> data = plinth::Plinth_weak::get(e->data, 0)) {
            return std::move(*data);
        }
        plinth::Heap_block::t<T> data = std::forward<F>(default_)();
        set_data(tbl, key, *e, data);
        return data;
    }

    // Cancels no finaliser.
    template <typename K, typename T>
    static void remove(const t<K, T>& tbl, const std::type_identity_t<K>& key) {
        plinth::Plinth_hashtbl::remove(*tbl, key);
    }

    template <typename K, typename T>
    static void replace(const t<K, T>& tbl, const std::type_identity_t<K>& key,
                        const plinth::Heap_block::t<T>& data) {
        std::shared_ptr<entry<T>> e = get_entry(tbl, key);
        set_data(tbl, key, *e, data);
    }

private:
    template <typename K, typename T>
    static std::shared_ptr<entry<T>> get_entry(const t<K, T>& tbl, const K& key) {
        return plinth::Plinth_hashtbl::find_or_add(*tbl, key, [] {
            return std::make_shared<entry<T>>(
                entry<T>{Id::create(), plinth::Plinth_weak::create<T>(1)});
        });
    }

    template <typename K, typename T>
    static void set_data(const t<K, T>& tbl, const K& key, entry<T>& e,
                         const plinth::Heap_block::t<T>& data) {
        typename Id::t id = Id::create();
        e.id = id;
        plinth::Plinth_weak::set(e.data, 0, data);
        Desc::add_finalizer(data,
                            [table = std::weak_ptr(tbl), key, id](const plinth::Heap_block::t<T>&) {
                                if (t<K, T> live = table.lock()) {
                                    maybe_remove(*live, key, id);
                                }
                            });
    }

    template <typename Table, typename K>
    static void maybe_remove(Table& tbl, const K& key, typename Id::t id) {
        const auto* e = plinth::Plinth_hashtbl::find_ptr(tbl, key);
        if (e != nullptr && (*e)->id == id) {
            plinth::Plinth_hashtbl::remove(tbl, key);
        }
    }
};

// The unit's own instance: finalisers run as scheduler jobs through `Nimbic_gc`.
struct Scheduler_finalizer {
    template <typename T, typename F>
    static void add_finalizer(const plinth::Heap_block::t<T>& block, F f) {
        Nimbic_gc::add_finalizer(block, std::move(f));
    }
};
using Unit = Make<Scheduler_finalizer>;

template <typename K, typename T>
using t = Unit::t<K, T>;

template <typename T, typename K>
t<K, T> create(const Hashable::ptr<K>& hashable) {
    return Unit::create<T>(hashable);
}
template <typename K, typename T>
std::optional<plinth::Heap_block::t<T>> find(const t<K, T>& tbl,
                                             const std::type_identity_t<K>& key) {
    return Unit::find(tbl, key);
}
template <typename K, typename T, typename F>
plinth::Heap_block::t<T> find_or_add(const t<K, T>& tbl, const std::type_identity_t<K>& key,
                                     F&& default_) {
    return Unit::find_or_add(tbl, key, std::forward<F>(default_));
}
template <typename K, typename T>
void remove(const t<K, T>& tbl, const std::type_identity_t<K>& key) {
    Unit::remove(tbl, key);
}
template <typename K, typename T>
void replace(const t<K, T>& tbl, const std::type_identity_t<K>& key,
             const plinth::Heap_block::t<T>& data) {
    Unit::replace(tbl, key, data);
}

}  // namespace nimbic::Weak_hashtbl
