#pragma once

// The hashable record: the key operations that every hash-based container (hash table, hash
// set, hash queue, hash heap) is created with and consults to hash, compare and print keys.
//
// A record is immutable and shared: a container holds it by reference for its whole life, and
// every container derived from another takes the same record object. Identity matters: tables
// merge only when they hold the very same record.
//
// A key description is a type with `using t = Key;` and the static functions
// `compare(const t&, const t&) -> int`, `hash(const t&) -> int64_t` (zero or positive, equal
// for keys that compare equal), `t_of_sexp(const Sexp::t&) -> t` and
// `sexp_of_t(const t&) -> Sexp::t`.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth {

namespace Plinth_hashtbl_intf {
// Values to and from the bytes of their binary form, handed on to the hash tables' users.
namespace Binable = ::plinth::Binable;
}  // namespace Plinth_hashtbl_intf

namespace Plinth_hashtbl_intf::Hashable {

template <typename Key>
concept key_description = requires(const typename Key::t& k, const parenlib::Sexp::t& s) {
    { Key::compare(k, k) } -> std::convertible_to<int>;
    { Key::hash(k) } -> std::convertible_to<int64_t>;
    { Key::sexp_of_t(k) } -> std::same_as<parenlib::Sexp::t>;
    { Key::t_of_sexp(s) } -> std::convertible_to<typename Key::t>;
};

// The record: bucket hash, order inside a bucket (0 means the same key), key printer.
template <typename K>
struct t {
    int64_t (*hash)(const K&);
    int (*compare)(const K&, const K&);
    parenlib::Sexp::t (*sexp_of_t)(const K&);
};
// How containers hold a record: shared, never copied.
template <typename K>
using ptr = std::shared_ptr<const t<K>>;

// The structural hash of any value (limits 10 and 100).
template <typename V>
int64_t hash(const V& v) {
    return Hash::hash_value(v);
}
template <typename V>
int64_t hash_param(int64_t meaningful, int64_t total, const V& v) {
    return Hash::hash_param(meaningful, total, v);
}

// The structural record of key type `K`: structural hash and comparison, every key printed
// as the atom "_". One object per key type, made on first use.
template <typename K>
const ptr<K>& structural() {
    static const ptr<K> record = std::make_shared<const t<K>>(t<K>{
        [](const K& k) { return Hash::hash_value(k); },
        [](const K& a, const K& b) { return Polymorphic_compare::compare(a, b); },
        [](const K&) { return parenlib::Sexp::atom("_"); },
    });
    return record;
}

// How a container reaches its keys' hash and order. `by_record` goes through the record's
// function pointers and serves any record; `by_key` calls the key description's own functions,
// which the compiler inlines. Containers hold the record either way: it prints keys and tells
// instances apart.
template <typename K>
struct by_record {
    static int64_t hash(const t<K>& r, const K& k) { return r.hash(k); }
    static int compare(const t<K>& r, const K& a, const K& b) { return r.compare(a, b); }
};
template <key_description Key>
struct by_key {
    using K = typename Key::t;
    static int64_t hash(const t<K>&, const K& k) { return static_cast<int64_t>(Key::hash(k)); }
    static int compare(const t<K>&, const K& a, const K& b) {
        return static_cast<int>(Key::compare(a, b));
    }
};

// A new record from a key description; each call makes a distinct object.
template <key_description Key>
ptr<typename Key::t> of_key() {
    using K = typename Key::t;
    return std::make_shared<const t<K>>(t<K>{
        [](const K& k) { return static_cast<int64_t>(Key::hash(k)); },
        [](const K& a, const K& b) { return static_cast<int>(Key::compare(a, b)); },
        [](const K& k) { return Key::sexp_of_t(k); },
    });
}

}  // namespace Plinth_hashtbl_intf::Hashable

namespace Plinth_hashtbl {
// A key's hash was negative; raised before the container changes.
class Hash_value_must_be_non_negative : public parenlib::Exception {};

// The mutable hash table (hashtbl.hpp) of keys `K` and data `D`, reaching the keys' hash and
// order through `Ops` (a `Hashable::by_record` or `Hashable::by_key`).
template <typename K, typename D, typename Ops = Plinth_hashtbl_intf::Hashable::by_record<K>>
class t;

namespace Hashable = Plinth_hashtbl_intf::Hashable;

struct create_options {
    bool allow_growth = true;
    std::optional<int64_t> size;  // bucket count; absent means the operation's default
};

namespace detail {
// The table instance over the key description `Key` whose tables reach their keys through
// `Ops` (`Hashable::by_key<Key>` or `by_record`): its one record and the creators and
// converters bound to it, from which `Make` and the key modules' `Table` are made. Declared
// here so that a key module names its `Table` from its own header; the members are defined in
// hashtbl.hpp, which code that makes tables includes.
template <Hashable::key_description Key, typename Ops>
struct Creators {
    using key = typename Key::t;
    using ops = Ops;
    template <typename D>
    using t = Plinth_hashtbl::t<key, D, ops>;

    // Made on first use; instances naming the same `Key` and `Ops` share it.
    static const Hashable::ptr<key>& hashable() {
        static const Hashable::ptr<key> record = Hashable::of_key<Key>();
        return record;
    }
    template <typename D>
    static t<D> create(create_options o = {});
    template <typename D>
    static auto of_alist(const std::vector<std::pair<key, D>>& rows, create_options o = {});
    template <typename D>
    static auto of_alist_report_all_dups(const std::vector<std::pair<key, D>>& rows,
                                         create_options o = {});
    template <typename D>
    static t<D> of_alist_exn(const std::vector<std::pair<key, D>>& rows, create_options o = {});
    template <typename D>
    static t<std::vector<D>> of_alist_multi(const std::vector<std::pair<key, D>>& rows,
                                            create_options o = {});
    template <typename D, typename Row, typename KeyOf, typename DataOf>
    static auto create_mapped(const std::vector<Row>& rows, KeyOf&& key_of_row,
                              DataOf&& data_of_row, create_options o = {});
    template <typename Row, typename KeyOf>
    static auto create_with_key(const std::vector<Row>& rows, KeyOf&& key_of_row,
                                create_options o = {});
    template <typename Row, typename KeyOf>
    static t<Row> create_with_key_exn(const std::vector<Row>& rows, KeyOf&& key_of_row,
                                      create_options o = {});
    template <typename D, typename Row, typename KeyOf, typename DataOf, typename Combine>
    static t<D> group(const std::vector<Row>& rows, KeyOf&& key_of_row, DataOf&& data_of_row,
                      Combine&& combine, create_options o = {});
    // Keys read and written with the description's converters.
    template <typename DataConv>
    static auto t_of_sexp(DataConv&& data_of_sexp, const parenlib::Sexp::t& s);
    template <typename D, typename DataConv>
    static parenlib::Sexp::t sexp_of_t(DataConv&& sexp_of_data, const t<D>& tbl);
};
}  // namespace detail
}  // namespace Plinth_hashtbl

namespace Hash_set {
// A hash set (hash_set.hpp) is a table whose data are all `unit`.
template <typename K, typename O = Plinth_hashtbl::Hashable::by_record<K>>
using t = Plinth_hashtbl::t<K, unit, O>;
using Plinth_hashtbl::create_options;

// The hash set instance over the key description `Key`: its own record, and the creators and
// converters bound to it, which call the description's hash and comparison directly. Declared
// here, as the table instance is, so that a key module names its `Hash_set` from its own
// header; the members are defined in hashtbl.hpp.
template <Plinth_hashtbl::Hashable::key_description Key>
struct Make {
    using key = typename Key::t;
    using ops = Plinth_hashtbl::Hashable::by_key<Key>;
    using t = Hash_set::t<key, ops>;
    // The instance's own record, made on first use.
    static const Plinth_hashtbl::Hashable::ptr<key>& hashable() {
        static const auto record = Plinth_hashtbl::Hashable::of_key<Key>();
        return record;
    }
    static t create(create_options o = {});
    static t of_list(const std::vector<key>& l, create_options o = {});
    static t t_of_sexp(const parenlib::Sexp::t& s);
    static parenlib::Sexp::t sexp_of_t(const t& s);
};
}  // namespace Hash_set

namespace Plinth_hashtbl_intf {
// The base of a generic instance's exceptions that carry a key.
template <typename K>
class keyed_exception : public parenlib::Exception {
public:
    explicit keyed_exception(K k) : key_(std::move(k)) {}
    const K& key_value() const noexcept { return key_; }

private:
    K key_;
};
}  // namespace Plinth_hashtbl_intf
}  // namespace plinth
