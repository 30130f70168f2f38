/*
 * Keeps each binding as one shared entry object that two arrays point to: one indexed by the key's
 * number, for lookup, and one packed without gaps, for iteration. An operation on a key first
 * turns it into a checked index through `detail::index`, then works on the slot found there. New
 * bindings go through `detail::add_entry`, which fills both arrays, and `remove` empties both,
 * moving the last packed entry into the hole. The entry records its packed slot, so neither step
 * searches. Failures are reported with S-expressions that show the keys but print data as `_`.
 */
#pragma once

// A mutable map for keys numbered densely from 0 to `num_keys` - 1 by `key_to_int`. Both
// arrays are sized at creation and never grow; lookups, additions and removals take constant
// time, and iteration visits only the entries present, in the slots of `defined_entries`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Bounded_int_table {

// Run `invariant` after every creation, addition and removal (all tables share it).
inline bool debug_checks = false;

namespace Entry {
template <typename K, typename D>
struct t {
    // Replaced together with the data when another key with the same index is set.
    K key;
    D data;
    // The entry's slot in `defined_entries`. It must change whenever the entry moves, since
    // `remove` finds the slot to vacate from it.
    int64_t defined_entries_index;
};
}  // namespace Entry

// Slot i of `entries_by_key` is null when no key with index i is bound. In `defined_entries`,
// slots 0 to `length` - 1 are filled and the rest are null. Copying the struct copies the
// pointers, not the entries.
template <typename K, typename D>
struct t {
    using entry = std::shared_ptr<Entry::t<K, D>>;
    int64_t num_keys = 0;
    std::function<parenlib::Sexp::t(const K&)> sexp_of_key;  // empty: keys show as indexes
    // Must give the same result for a key as long as it is bound. Keys are told apart by this
    // number alone, so two keys with the same index are one key to the table.
    std::function<int64_t(const K&)> key_to_int;
    // Both the number of bindings and the next free slot of `defined_entries`.
    int64_t length = 0;
    std::vector<entry> entries_by_key;
    std::vector<entry> defined_entries;
};

struct Ok {};
template <typename D>
struct Duplicate {
    // The data already in the table, not the data that was refused.
    D data;
};
template <typename D>
using add_result = std::variant<Ok, Duplicate<D>>;

namespace detail {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Without a converter the key is shown as its index, which calls `key_to_int` once more.
template <typename K, typename D>
parenlib::Sexp::t sexp_of_key(const t<K, D>& tbl, const K& k) {
    return tbl.sexp_of_key ? tbl.sexp_of_key(k) : parenlib::Conv::sexp_of_int(tbl.key_to_int(k));
}

inline parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

template <typename K, typename D>
parenlib::Sexp::t sexp_of_slot(const t<K, D>& tbl, const typename t<K, D>::entry& e) {
    // The slot is written as an option: an empty list when null, otherwise a list of one record.
    if (e == nullptr) {
        return list({});
    }
    return list({list(
        {field("key", sexp_of_key(tbl, e->key)), field("data", atom("_")),
         field("defined_entries_index", parenlib::Conv::sexp_of_int(e->defined_entries_index))})});
}

// The record form of error values.
template <typename K, typename D>
parenlib::Sexp::t sexp_of_record(const t<K, D>& tbl) {
    auto slots = [&](const std::vector<typename t<K, D>::entry>& v) {
        std::vector<parenlib::Sexp::t> out;
        for (const auto& e : v) {
            out.push_back(sexp_of_slot(tbl, e));
        }
        return list(std::move(out));
    };
    return list({field("num_keys", parenlib::Conv::sexp_of_int(tbl.num_keys)),
                 field("sexp_of_key", tbl.sexp_of_key ? list({atom("<fun>")}) : list({})),
                 field("key_to_int", atom("<fun>")),
                 field("length", parenlib::Conv::sexp_of_int(tbl.length)),
                 field("entries_by_key", slots(tbl.entries_by_key)),
                 field("defined_entries", slots(tbl.defined_entries))});
}

// The checked index of `k`.
template <typename K, typename D>
int64_t index(const t<K, D>& tbl, const K& k) {
    int64_t i = tbl.key_to_int(k);
    // With `num_keys` 4, indexes 0 to 3 pass, while -1 and 4 are errors. With `num_keys` 0 no key
    // passes, and the message gives -1 as the upper bound.
    if (i < 0 || i >= tbl.num_keys) {
        Error::failwiths("key's index out of range",
                         list({sexp_of_key(tbl, k), parenlib::Conv::sexp_of_int(i),
                               list({atom("Should_be_between_0_and"),
                                     parenlib::Conv::sexp_of_int(tbl.num_keys - 1)})}),
                         [](const parenlib::Sexp::t& s) { return s; });
    }
    return i;
}

// The reference is to the slot itself, null when the key is unbound. The array is never resized
// after creation, but a later removal empties the slot.
template <typename K, typename D>
const typename t<K, D>::entry& find_entry(const t<K, D>& tbl, const K& k) {
    return tbl.entries_by_key[static_cast<size_t>(index(tbl, k))];
}

// f(entry) for the entries from the last slot to the first.
template <typename K, typename D, typename F>
auto map_entries_rev(const t<K, D>& tbl, F&& f) {
    // The call inside `decltype` is not evaluated, so slot 0 is not touched even when the table
    // has no entries or no slots.
    std::vector<std::decay_t<decltype(f(*tbl.defined_entries[0]))>> out;
    for (int64_t i = tbl.length - 1; i >= 0; --i) {
        out.push_back(f(*tbl.defined_entries[static_cast<size_t>(i)]));
    }
    return out;
}

// Binds `k`, whose checked index is i (a free slot), to d.
template <typename K, typename D>
void add_entry(t<K, D>& tbl, int64_t i, const K& k, D d);

}  // namespace detail

template <typename K, typename D>
void invariant(const t<K, D>& tbl);

template <typename K, typename D>
t<K, D> create(int64_t num_keys, std::function<int64_t(const K&)> key_to_int,
               std::function<parenlib::Sexp::t(const K&)> sexp_of_key = {}) {
    // Checked before the resizes below, where a negative count would convert to a huge unsigned
    // size.
    if (num_keys < 0) {
        Error::failwiths("num_keys must be nonnegative", num_keys, parenlib::Conv::sexp_of_int64);
    }
    t<K, D> tbl;
    tbl.num_keys = num_keys;
    tbl.sexp_of_key = std::move(sexp_of_key);
    tbl.key_to_int = std::move(key_to_int);
    // The new slots are null pointers, so the table starts with no bindings.
    tbl.entries_by_key.resize(static_cast<size_t>(num_keys));
    tbl.defined_entries.resize(static_cast<size_t>(num_keys));
    if (debug_checks) {
        invariant(tbl);
    }
    return tbl;
}

template <typename K, typename D>
int64_t length(const t<K, D>& tbl) {
    return tbl.length;
}

// Returns a copy of the data. Only an unbound key gives an empty result; an index out of range is
// an error here, as it is in `mem`.
template <typename K, typename D>
std::optional<D> find(const t<K, D>& tbl, const K& k) {
    const auto& e = detail::find_entry(tbl, k);
    return e ? std::optional<D>(e->data) : std::nullopt;
}

template <typename K, typename D>
bool mem(const t<K, D>& tbl, const K& k) {
    return detail::find_entry(tbl, k) != nullptr;
}

template <typename K, typename D>
D find_exn(const t<K, D>& tbl, const K& k) {
    const auto& e = detail::find_entry(tbl, k);
    if (e == nullptr) {
        // Built only on failure: the message lists the key asked for, then the bound ones from the
        // last slot to the first.
        std::vector<parenlib::Sexp::t> pairs =
            detail::map_entries_rev(tbl, [&](const Entry::t<K, D>& x) {
                return parenlib::Sexp::list(
                    {detail::sexp_of_key(tbl, x.key), parenlib::Sexp::atom("_")});
            });
        Error::failwiths(
            "Bounded_int_table.find_exn got unknown key",
            parenlib::Sexp::list({detail::sexp_of_key(tbl, k), parenlib::Sexp::list(pairs)}),
            [](const parenlib::Sexp::t& s) { return s; });
    }
    return e->data;
}

template <typename K, typename D>
add_result<D> add(t<K, D>& tbl, const K& key, D data) {
    const int64_t i = detail::index(tbl, key);
    // On a duplicate nothing changes: the old key and data stay, and the new data are dropped.
    if (const auto& e = tbl.entries_by_key[static_cast<size_t>(i)]) {
        return Duplicate<D>{e->data};
    }
    detail::add_entry(tbl, i, key, std::move(data));
    return Ok{};
}

template <typename K, typename D>
void add_exn(t<K, D>& tbl, const K& key, D data) {
    if (std::holds_alternative<Duplicate<D>>(add(tbl, key, std::move(data)))) {
        Error::failwiths("Bounded_int_table.add_exn of key whose index is already present",
                         parenlib::Sexp::list({detail::sexp_of_key(tbl, key),
                                               parenlib::Conv::sexp_of_int(tbl.key_to_int(key))}),
                         [](const parenlib::Sexp::t& s) { return s; });
    }
}

template <typename K, typename D>
void set(t<K, D>& tbl, const K& key, D data) {
    const int64_t i = detail::index(tbl, key);
    if (const auto& e = tbl.entries_by_key[static_cast<size_t>(i)]) {
        // The key is replaced too, since a different key may share the index. The entry keeps its
        // slot, so its place in the iteration order does not change.
        e->key = key;
        e->data = std::move(data);
    } else {
        detail::add_entry(tbl, i, key, std::move(data));
    }
}

// `make` may change the table: when it has added the key itself, the data it returns replace
// what it added, as `set` would.
template <typename K, typename D, typename F>
D find_or_add(t<K, D>& tbl, const K& key, F&& make) {
    const int64_t i = detail::index(tbl, key);
    if (const auto& e = tbl.entries_by_key[static_cast<size_t>(i)]) {
        return e->data;
    }
    D d = make();
    // The slot is read again because `make` may have filled it. Calling `add_entry` on a filled
    // slot would leave the earlier entry behind in `defined_entries`.
    if (const auto& e = tbl.entries_by_key[static_cast<size_t>(i)]) {
        e->key = key;
        e->data = d;
    } else {
        detail::add_entry(tbl, i, key, d);
    }
    return d;
}

template <typename K, typename D>
void remove(t<K, D>& tbl, const K& key) {
    // The index is taken once: the steps below call nothing of the caller's.
    auto& found = tbl.entries_by_key[static_cast<size_t>(detail::index(tbl, key))];
    // Removing an unbound key does nothing, but its index must still be in range.
    if (found) {
        // This pointer keeps the entry alive after both arrays let go of it, so its index, and a
        // `key` that refers into it, stay readable.
        const typename t<K, D>::entry e = std::exchange(found, nullptr);
        --tbl.length;
        auto last = static_cast<size_t>(tbl.length);
        int64_t i = e->defined_entries_index;
        // The last entry fills the hole. With four entries, removing slot 1 brings `length` to 3,
        // moves the entry of slot 3 to slot 1 and corrects its index. When the removed entry is
        // itself the last, nothing moves. Removal can therefore change the iteration order.
        if (i < tbl.length) {
            auto& moved = tbl.defined_entries[last];
            moved->defined_entries_index = i;
            tbl.defined_entries[static_cast<size_t>(i)] = moved;
        }
        // Needed in both cases: slots from `length` on must be null, and after a move this one
        // still points to the moved entry.
        tbl.defined_entries[last] = nullptr;
    }
    if (debug_checks) {
        invariant(tbl);
    }
}

// f(key, data, acc) over slots 0 .. length - 1 of `defined_entries`, the length read again
// after every call. `f` may change the table: the entry it is given is held for the call.
template <typename K, typename D, typename A, typename F>
A fold(const t<K, D>& tbl, A init, F&& f) {
    // An entry that `f` adds goes to the end and is visited too. If `f` removes the entry it was
    // given, the last one moves into the slot already passed: with A, B, C, removing A during its
    // call puts C in slot 0, then B is visited and the walk ends without C.
    for (int64_t i = 0; i < tbl.length; ++i) {
        const typename t<K, D>::entry e = tbl.defined_entries[static_cast<size_t>(i)];
        init = f(static_cast<const K&>(e->key), static_cast<const D&>(e->data), std::move(init));
    }
    return init;
}
template <typename K, typename D, typename F>
void iter(const t<K, D>& tbl, F&& f) {
    for (int64_t i = 0; i < tbl.length; ++i) {
        // A copy of the pointer, not a reference to the slot, so the key and data outlive a
        // removal made by `f`.
        const typename t<K, D>::entry e = tbl.defined_entries[static_cast<size_t>(i)];
        f(static_cast<const K&>(e->key), static_cast<const D&>(e->data));
    }
}
template <typename K, typename D, typename F>
void iter_vals(const t<K, D>& tbl, F&& f) {
    iter(tbl, [&](const K&, const D& d) { f(d); });
}

// The three lists run opposite to the iteration order.
template <typename K, typename D>
std::vector<std::pair<K, D>> to_alist(const t<K, D>& tbl) {
    return detail::map_entries_rev(
        tbl, [](const Entry::t<K, D>& e) { return std::pair<K, D>(e.key, e.data); });
}
// The same walk as `to_alist` and `data`, so on an unchanged table equal positions in the three
// results belong to the same entry.
template <typename K, typename D>
std::vector<K> keys(const t<K, D>& tbl) {
    return detail::map_entries_rev(tbl, [](const Entry::t<K, D>& e) { return e.key; });
}
template <typename K, typename D>
std::vector<D> data(const t<K, D>& tbl) {
    return detail::map_entries_rev(tbl, [](const Entry::t<K, D>& e) { return e.data; });
}

// ((key data) ...) in the order of `to_alist`.
template <typename K, typename D, typename FK, typename FD>
parenlib::Sexp::t sexp_of_t(FK&& sexp_of_k, FD&& sexp_of_d, const t<K, D>& tbl) {
    std::vector<parenlib::Sexp::t> out;
    for (const auto& [k, d] : to_alist(tbl)) {
        out.push_back(parenlib::Sexp::list({sexp_of_k(k), sexp_of_d(d)}));
    }
    return parenlib::Sexp::list(std::move(out));
}

// Walks both arrays in full and calls `key_to_int` for the entries, so with `debug_checks` on,
// each change costs time proportional to `num_keys`.
template <typename K, typename D>
void invariant(const t<K, D>& tbl) {
    auto check = [](bool ok) {
        if (!ok) {
            throw parenlib::Assert_failure("bounded_int_table", __LINE__, 0);
        }
    };
    // Whatever is raised inside, a failed check or an exception from `key_to_int`, is reported
    // together with the whole table.
    try {
        auto n = static_cast<size_t>(tbl.num_keys);
        // Comes first because the loops below index both arrays up to `n`.
        check(tbl.entries_by_key.size() == n && tbl.defined_entries.size() == n);
        check(tbl.length >= 0 && tbl.length <= tbl.num_keys);
        int64_t present = 0;
        for (size_t i = 0; i < n; ++i) {
            if (const auto& e = tbl.entries_by_key[i]) {
                ++present;
                check(tbl.key_to_int(e->key) == static_cast<int64_t>(i));
                // The range tests stand before the lookup, which they guard by short-circuit.
                check(e->defined_entries_index >= 0 && e->defined_entries_index < tbl.length &&
                      tbl.defined_entries[static_cast<size_t>(e->defined_entries_index)] == e);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const auto& e = tbl.defined_entries[i];
            check(static_cast<int64_t>(i) < tbl.length
                      ? e != nullptr && e->defined_entries_index == static_cast<int64_t>(i)
                      : e == nullptr);
        }
        // Each entry of `defined_entries` is in its own slot of `entries_by_key`, and the
        // counts match, so the two hold the same objects.
        check(present == tbl.length);
        // The index needs no range test: the checks above have already matched each of these
        // entries to the position its key gives.
        for (int64_t i = 0; i < tbl.length; ++i) {
            const auto& e = tbl.defined_entries[static_cast<size_t>(i)];
            check(tbl.entries_by_key[static_cast<size_t>(tbl.key_to_int(e->key))] == e);
        }
    } catch (...) {
        Error::failwiths(
            "invariant failed",
            parenlib::Sexp::list({parenlib::Conv::sexp_of_exn(std::current_exception()),
                                  detail::sexp_of_record(tbl)}),
            [](const parenlib::Sexp::t& s) { return s; });
    }
}

// The caller has checked that i is in range and its slot is free. A free slot means fewer than
// `num_keys` entries, so `defined_entries` has room too.
template <typename K, typename D>
void detail::add_entry(t<K, D>& tbl, int64_t i, const K& k, D d) {
    // Made before the table is touched, so if the allocation or a copy raises, nothing has
    // changed. In an empty table, a key with index 2 gets packed slot 0, and `length` becomes 1.
    auto e = std::make_shared<Entry::t<K, D>>(Entry::t<K, D>{k, std::move(d), tbl.length});
    tbl.entries_by_key[static_cast<size_t>(i)] = e;
    tbl.defined_entries[static_cast<size_t>(tbl.length)] = e;
    ++tbl.length;
    // Runs after the count is raised, since the check compares it with the filled slots.
    if (debug_checks) {
        invariant(tbl);
    }
}

}  // namespace plinth::Bounded_int_table
