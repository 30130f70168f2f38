#pragma once

// The mutable hash table: an array of buckets, each a bucket tree (`Avltree`) ordered by the
// `compare` of the table's hashable record.
//
// A key's bucket is its hash modulo the bucket count (a negative hash raises
// `Hash_value_must_be_non_negative` before anything changes). The array doubles right after an
// insertion makes the binding count exceed the bucket count (unless growth is off) and never
// shrinks. Iteration order: buckets by increasing index, increasing key order inside a bucket;
// list conversions give the reverse of it. Neither is key order, and both depend on the bucket
// count.
//
// A caller's function may change the table it is walking: which bindings the walk then sees is
// unspecified, but bindings taken out during a walk stay alive until the walk ends, so the
// walk (and the key and data references it handed out) stay valid. This holds too when the
// function moves the table into another and changes or drops that one.
//
// Tables are movable, not copyable (`copy` makes an independent one). Every operation runs on
// the caller's thread; a table is not safe for concurrent use.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/avltree.hpp"
#include "base/plinth/lib/containers/hashtbl_intf.hpp"
#include "base/plinth/lib/containers/map_tree.hpp"
#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_hashtbl {

using Hashable::hash;
using Hashable::hash_param;

// `add_exn` met a bound key; carries the key's S-expression (the table's `sexp_of_key`).
class Add_key_already_present : public parenlib::Exception {
public:
    explicit Add_key_already_present(parenlib::Sexp::t key) : key_(std::move(key)) {}
    const parenlib::Sexp::t& key() const noexcept { return key_; }

private:
    parenlib::Sexp::t key_;
};

// Registers the S-expression forms of this module's exceptions; called by `plinth::init`.
void register_exceptions();

inline constexpr int64_t default_size = 128;
// The greatest bucket count: the platform's maximum array length.
inline constexpr int64_t max_buckets = (int64_t{1} << 54) - 1;

enum class add_result { Ok, Duplicate };

// Results of the builders: `Ok` of the table (the map's), or the repeated keys.
using Plinth_map::Tree0::Ok;
template <typename K>
struct Duplicate_key {
    K key;
};
template <typename K>
struct Duplicate_keys {
    std::vector<K> keys;  // increasing order, each once
};

// Per-binding choices of `partition_map` (the list module's) and `merge` (the map's).
using Plinth_list::Fst;
using Plinth_list::Snd;
using Plinth_map::Tree0::Both;
using Plinth_map::Tree0::Left;
using Plinth_map::Tree0::merge_element;
using Plinth_map::Tree0::Right;

template <typename K, typename D, typename O>
class t {
public:
    t(Hashable::ptr<K> hashable, bool allow_growth, int64_t size);
    t(t&& other) noexcept;
    t& operator=(t&& other) noexcept;
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    ~t();

    // Internal representation: use the module's operations.
    using tree = Avltree::t<K, D>;
    // Whether each bucket keeps a copy of its root's key: for numbers, whose comparison reads
    // nothing else, so that a hit at the root needs only the bucket array and the root's
    // address. Other keys (a pointer may be compared through) keep the hash bits.
    static constexpr bool root_key_in_bucket =
        (std::is_arithmetic_v<K> || std::is_enum_v<K>)&&sizeof(K) <= sizeof(void*);
    // A bucket tree, and what a lookup needs of its root before reading it: the root's key
    // (see above), else the hash bits the root block keeps.
    struct bucket {
        tree root = nullptr;
        std::conditional_t<root_key_in_bucket, K, uint32_t> root_mark{};
        void hold(tree r) noexcept {
            root = r;
            if constexpr (root_key_in_bucket) {
                root_mark = r == nullptr ? K{} : r->key;
            } else {
                root_mark = r == nullptr ? 0 : r->hash;
            }
        }
    };
    std::vector<bucket> buckets_;
    int64_t length_ = 0;
    bool allow_growth_;
    // Whether some bound key's hash does not fit the 32 bits that its block keeps; growing
    // then hashes every key again instead of reading the kept bits.
    bool wide_hashes_ = false;
    Hashable::ptr<K> hashable_;

    // The walks running over the trees of `buckets_`, and the trees taken out of them while
    // one runs, parked instead of freed until the last ends. It goes wherever the buckets go,
    // so a walk's hold follows a table moved away under it. Made by the first walk.
    struct walk_hold {
        int64_t walks = 0;
        std::vector<tree> parked_nodes;
        std::vector<tree> parked_trees;
        walk_hold() = default;
        walk_hold(const walk_hold&) = delete;
        walk_hold& operator=(const walk_hold&) = delete;
        ~walk_hold() { reclaim(); }
        void reclaim() noexcept;
    };
    mutable std::shared_ptr<walk_hold> hold_;
    bool walked() const noexcept { return hold_ != nullptr && hold_->walks > 0; }
    // Frees a block taken out of the buckets, or parks it while a walk runs; `drop_tree` the
    // same for a whole tree.
    void drop(tree x) const;
    void drop_tree(tree x) const;
};

// ---- basics ----

template <typename K, typename D, typename O = Hashable::by_record<K>>
t<K, D, O> create(const Hashable::ptr<K>& hashable, create_options o = {}) {
    return t<K, D, O>(hashable, o.allow_growth, o.size.value_or(default_size));
}

template <typename K, typename D, typename O>
void set(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data);
template <typename K, typename D, typename O>
void store(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data) {
    set(tbl, std::move(key), std::move(data));
}
// `Ok` after binding an absent key; `Duplicate` (table unchanged) when it is bound.
template <typename K, typename D, typename O>
add_result add(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data);
// As `add`; a bound key raises `Add_key_already_present`.
template <typename K, typename D, typename O>
void add_exn(t<K, D, O>& tbl, std::type_identity_t<K> key, std::type_identity_t<D> data);
// Removes every binding; keeps the bucket count.
template <typename K, typename D, typename O>
void clear(t<K, D, O>& tbl);
// The data bound to `key`, or null; valid until the binding changes.
template <typename K, typename D, typename O>
const D* find_ptr(const t<K, D, O>& tbl, const std::type_identity_t<K>& key);
template <typename K, typename D, typename O>
std::optional<D> find(const t<K, D, O>& tbl, const std::type_identity_t<K>& key) {
    const D* d = find_ptr(tbl, key);
    return d == nullptr ? std::nullopt : std::optional<D>(*d);
}
// The data bound to `key`; raises `Not_found` when absent.
template <typename K, typename D, typename O>
const D& find_exn(const t<K, D, O>& tbl, const std::type_identity_t<K>& key);
template <typename K, typename D, typename O>
bool mem(const t<K, D, O>& tbl, const std::type_identity_t<K>& key) {
    return find_ptr(tbl, key) != nullptr;
}
template <typename K, typename D, typename O>
void remove(t<K, D, O>& tbl, const std::type_identity_t<K>& key);
template <typename K, typename D, typename O>
int64_t length(const t<K, D, O>& tbl) noexcept {
    return tbl.length_;
}
template <typename K, typename D, typename O>
bool is_empty(const t<K, D, O>& tbl) noexcept {
    return tbl.length_ == 0;
}
template <typename K, typename D, typename O>
auto sexp_of_key(const t<K, D, O>& tbl) {
    return tbl.hashable_->sexp_of_t;
}
// Checks every bucket tree and the binding count; raises Assert_failure on a violation.
template <typename K, typename D, typename O>
void invariant(const t<K, D, O>& tbl);
// The bucket count (for tests and tuning).
template <typename K, typename D, typename O>
int64_t num_buckets(const t<K, D, O>& tbl) noexcept {
    return static_cast<int64_t>(tbl.buckets_.size());
}

// ---- traversals ----

// `f(key, data, acc)` on every binding in iteration order.
template <typename K, typename D, typename O, typename Acc, typename F>
Acc fold(const t<K, D, O>& tbl, Acc init, F&& f);
template <typename K, typename D, typename O, typename F>
void iter(const t<K, D, O>& tbl, F&& f);  // f(key, data)
template <typename K, typename D, typename O, typename F>
void iter_vals(const t<K, D, O>& tbl, F&& f);  // f(data)
// Whether `f(key, data)` holds for some binding; stops at the first.
template <typename K, typename D, typename O, typename F>
bool existsi(const t<K, D, O>& tbl, F&& f);
template <typename K, typename D, typename O, typename F>
bool exists(const t<K, D, O>& tbl, F&& f) {
    return existsi(tbl, [&f](const K&, const D& d) { return static_cast<bool>(f(d)); });
}
// Lists in the reverse of iteration order.
template <typename K, typename D, typename O>
std::vector<std::pair<K, D>> to_alist(const t<K, D, O>& tbl);
template <typename K, typename D, typename O>
std::vector<K> keys(const t<K, D, O>& tbl);
template <typename K, typename D, typename O>
std::vector<D> data(const t<K, D, O>& tbl);
// Same length and every binding of t1 (in its order) bound in t2 to equal data.
template <typename K, typename D, typename O1, typename O2, typename Eq>
bool equal(const t<K, D, O1>& t1, const t<K, D, O2>& t2, Eq&& data_equal);

// ---- derived tables (same record and growth flag, sized from the source's length) ----

template <typename K, typename D, typename O, typename F>
auto mapi(const t<K, D, O>& tbl, F&& f)
    -> t<K, std::decay_t<std::invoke_result_t<F&, const K&, const D&>>, O>;
template <typename K, typename D, typename O, typename F>
auto map(const t<K, D, O>& tbl, F&& f) {
    return mapi(tbl, [&f](const K&, const D& d) { return f(d); });
}
template <typename K, typename D, typename O>
t<K, D, O> copy(const t<K, D, O>& tbl) {
    return mapi(tbl, [](const K&, const D& d) { return d; });
}
// f(key, data) -> optional new data.
template <typename K, typename D, typename O, typename F>
auto filter_mapi(const t<K, D, O>& tbl, F&& f)
    -> t<K, typename std::decay_t<std::invoke_result_t<F&, const K&, const D&>>::value_type, O>;
template <typename K, typename D, typename O, typename F>
auto filter_map(const t<K, D, O>& tbl, F&& f) {
    return filter_mapi(tbl, [&f](const K&, const D& d) { return f(d); });
}
template <typename K, typename D, typename O, typename F>
t<K, D, O> filteri(const t<K, D, O>& tbl, F&& f) {
    return filter_mapi(
        tbl, [&f](const K& k, const D& d) { return f(k, d) ? std::optional<D>(d) : std::nullopt; });
}
template <typename K, typename D, typename O, typename F>
t<K, D, O> filter(const t<K, D, O>& tbl, F&& f) {
    return filteri(tbl, [&f](const K&, const D& d) { return static_cast<bool>(f(d)); });
}
// f(key, data) -> std::variant<Fst<A>, Snd<B>>; the pair of tables of the Fst and Snd results.
template <typename K, typename D, typename A, typename B, typename O, typename F>
std::pair<t<K, A, O>, t<K, B, O>> partition_mapi(const t<K, D, O>& tbl, F&& f);
template <typename A, typename B, typename K, typename D, typename O, typename F>
std::pair<t<K, A, O>, t<K, B, O>> partition_map(const t<K, D, O>& tbl, F&& f) {
    return partition_mapi<K, D, A, B>(tbl, [&f](const K&, const D& d) { return f(d); });
}
template <typename K, typename D, typename O, typename F>
std::pair<t<K, D, O>, t<K, D, O>> partitioni_tf(const t<K, D, O>& tbl, F&& f) {
    return partition_mapi<K, D, D, D>(tbl,
                                      [&f](const K& k, const D& d) -> std::variant<Fst<D>, Snd<D>> {
                                          if (f(k, d)) {
                                              return Fst<D>{d};
                                          }
                                          return Snd<D>{d};
                                      });
}
template <typename K, typename D, typename O, typename F>
std::pair<t<K, D, O>, t<K, D, O>> partition_tf(const t<K, D, O>& tbl, F&& f) {
    return partitioni_tf(tbl, [&f](const K&, const D& d) { return static_cast<bool>(f(d)); });
}

// ---- in-place updates ----

// The key's data; when absent, binds it to `default_()` and returns that.
template <typename K, typename D, typename O, typename F>
D find_or_add(t<K, D, O>& tbl, const std::type_identity_t<K>& key, F&& default_);
// f(optional data) -> optional data: Some binds, None removes.
template <typename K, typename D, typename O, typename F>
void change(t<K, D, O>& tbl, const std::type_identity_t<K>& key, F&& f);
template <typename K, typename O>
void incr(t<K, int64_t, O>& tbl, const std::type_identity_t<K>& key, int64_t by = 1) {
    change(tbl, key, [by](const std::optional<int64_t>& d) {
        return std::optional<int64_t>(d ? *d + by : by);
    });
}
// Tables whose data are lists (newest first).
template <typename K, typename V, typename O>
void add_multi(t<K, std::vector<V>, O>& tbl, const std::type_identity_t<K>& key, V data);
template <typename K, typename V, typename O>
void remove_multi(t<K, std::vector<V>, O>& tbl, const std::type_identity_t<K>& key);
template <typename K, typename V, typename O>
void remove_one(t<K, std::vector<V>, O>& tbl, const std::type_identity_t<K>& key) {
    remove_multi(tbl, key);
}
// Removes the bindings for which `f(key, data)` is false (decided before any removal).
template <typename K, typename D, typename O, typename F>
void filteri_inplace(t<K, D, O>& tbl, F&& f);
template <typename K, typename D, typename O, typename F>
void filter_inplace(t<K, D, O>& tbl, F&& f) {
    filteri_inplace(tbl, [&f](const K&, const D& d) { return static_cast<bool>(f(d)); });
}
// For each binding of src: f(key, data, optional dst data) -> Some sets it in dst.
template <typename K, typename D1, typename D2, typename O1, typename O2, typename F>
void merge_into(const t<K, D1, O1>& src, t<K, D2, O2>& dst, F&& f);
// f(key, merge_element) -> optional data, once per key of t1 or t2. The two tables must hold
// the same record object, else Invalid_argument "Hashtbl.merge: different 'hashable' values".
template <typename K, typename D1, typename D2, typename O1, typename O2, typename F>
auto merge(const t<K, D1, O1>& t1, const t<K, D2, O2>& t2, F&& f) -> t<
    K, typename std::decay_t<std::invoke_result_t<F&, const K&, merge_element<D1, D2>>>::value_type,
    O1>;

// ---- builders ----

// `Ok` of the table of `rows`, or the repeated keys (the first row of a key wins while building).
// Default size: the number of rows.
template <typename K, typename D, typename O = Hashable::by_record<K>, typename Row, typename KeyOf,
          typename DataOf>
std::variant<Ok<t<K, D, O>>, Duplicate_keys<K>>
create_mapped(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows, KeyOf&& key_of_row,
              DataOf&& data_of_row, create_options o = {});
template <typename K, typename O = Hashable::by_record<K>, typename Row, typename KeyOf>
std::variant<Ok<t<K, Row, O>>, Duplicate_keys<K>>
create_with_key(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows, KeyOf&& key_of_row,
                create_options o = {}) {
    return create_mapped<K, Row, O>(
        hashable, rows, key_of_row, [](const Row& r) { return r; }, o);
}
template <typename K, typename D, typename O = Hashable::by_record<K>>
std::variant<Ok<t<K, D, O>>, Duplicate_keys<K>>
of_alist_report_all_dups(const Hashable::ptr<K>& hashable, const std::vector<std::pair<K, D>>& rows,
                         create_options o = {}) {
    return create_mapped<K, D, O>(
        hashable, rows, [](const std::pair<K, D>& r) { return r.first; },
        [](const std::pair<K, D>& r) { return r.second; }, o);
}
// The smallest repeated key under `compare` when keys repeat.
template <typename K, typename D, typename O = Hashable::by_record<K>>
std::variant<Ok<t<K, D, O>>, Duplicate_key<K>> of_alist(const Hashable::ptr<K>& hashable,
                                                        const std::vector<std::pair<K, D>>& rows,
                                                        create_options o = {});
// Each key bound to its data, newest first. Default size: the number of pairs.
template <typename K, typename D, typename O = Hashable::by_record<K>>
t<K, std::vector<D>, O> of_alist_multi(const Hashable::ptr<K>& hashable,
                                       const std::vector<std::pair<K, D>>& rows,
                                       create_options o = {});
// Each key bound to combine(bound, new) over its rows. Default size: 128.
template <typename K, typename D, typename O = Hashable::by_record<K>, typename Row, typename KeyOf,
          typename DataOf, typename Combine>
t<K, D, O> group(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows, KeyOf&& key_of_row,
                 DataOf&& data_of_row, Combine&& combine, create_options o = {});

// As `of_alist`; a repeated key raises the error "Hashtbl.of_alist_exn: duplicate key" with
// the smallest repeated key.
template <typename K, typename D, typename O = Hashable::by_record<K>>
t<K, D, O> of_alist_exn(const Hashable::ptr<K>& hashable, const std::vector<std::pair<K, D>>& rows,
                        create_options o = {});
// As `create_with_key`; repeated keys raise the error "Hashtbl.create_with_key: duplicate keys"
// with the list of repeated keys.
template <typename K, typename O = Hashable::by_record<K>, typename Row, typename KeyOf>
t<K, Row, O> create_with_key_exn(const Hashable::ptr<K>& hashable, const std::vector<Row>& rows,
                                 KeyOf&& key_of_row, create_options o = {});

// ---- S-expression form ----

// The list of (key data) pairs, in the reverse of iteration order.
template <typename K, typename D, typename O, typename KeyConv, typename DataConv>
parenlib::Sexp::t sexp_of_t(KeyConv&& sexp_of_key, DataConv&& sexp_of_data, const t<K, D, O>& tbl);

// A table bound to `hashable` from a list of (key data) pairs; every pair is read before any
// insertion. Fails as the list and pair readers do, and on a repeated key as `of_alist_exn`.
template <typename K, typename O = Hashable::by_record<K>, typename KeyConv, typename DataConv>
auto t_of_sexp(const Hashable::ptr<K>& hashable, KeyConv&& key_of_sexp, DataConv&& data_of_sexp,
               const parenlib::Sexp::t& s)
    -> t<K, std::decay_t<std::invoke_result_t<DataConv&, const parenlib::Sexp::t&>>, O>;

// ---- instances ----

// Tables over any key with the structural record: structural hash and comparison, keys
// printed as "_". Besides its creators and converters it names every operation on tables, so
// that `Poly::find(tbl, k)` reads as the module's own; their binary form is `Poly::Bin_io<K, D>`
// (hashtbl_bin.hpp).
namespace Poly {
template <typename K>
const Hashable::ptr<K>& hashable() {
    return Hashable::structural<K>();
}
template <typename K, typename D>
t<K, D> create(create_options o = {}) {
    return Plinth_hashtbl::create<K, D>(hashable<K>(), o);
}
template <typename K, typename D>
auto of_alist(const std::vector<std::pair<K, D>>& rows, create_options o = {}) {
    return Plinth_hashtbl::of_alist(hashable<K>(), rows, o);
}
template <typename K, typename D>
auto of_alist_report_all_dups(const std::vector<std::pair<K, D>>& rows, create_options o = {}) {
    return Plinth_hashtbl::of_alist_report_all_dups(hashable<K>(), rows, o);
}
template <typename K, typename D>
t<K, D> of_alist_exn(const std::vector<std::pair<K, D>>& rows, create_options o = {}) {
    return Plinth_hashtbl::of_alist_exn(hashable<K>(), rows, o);
}
template <typename K, typename D>
t<K, std::vector<D>> of_alist_multi(const std::vector<std::pair<K, D>>& rows,
                                    create_options o = {}) {
    return Plinth_hashtbl::of_alist_multi(hashable<K>(), rows, o);
}
template <typename K, typename D, typename Row, typename KeyOf, typename DataOf>
auto create_mapped(const std::vector<Row>& rows, KeyOf&& key_of_row, DataOf&& data_of_row,
                   create_options o = {}) {
    return Plinth_hashtbl::create_mapped<K, D>(hashable<K>(), rows, key_of_row, data_of_row, o);
}
template <typename K, typename Row, typename KeyOf>
auto create_with_key(const std::vector<Row>& rows, KeyOf&& key_of_row, create_options o = {}) {
    return Plinth_hashtbl::create_with_key<K>(hashable<K>(), rows, key_of_row, o);
}
template <typename K, typename Row, typename KeyOf>
t<K, Row> create_with_key_exn(const std::vector<Row>& rows, KeyOf&& key_of_row,
                              create_options o = {}) {
    return Plinth_hashtbl::create_with_key_exn<K>(hashable<K>(), rows, key_of_row, o);
}
template <typename K, typename D, typename Row, typename KeyOf, typename DataOf, typename Combine>
t<K, D> group(const std::vector<Row>& rows, KeyOf&& key_of_row, DataOf&& data_of_row,
              Combine&& combine, create_options o = {}) {
    return Plinth_hashtbl::group<K, D>(hashable<K>(), rows, key_of_row, data_of_row, combine, o);
}
template <typename K, typename KeyConv, typename DataConv>
auto t_of_sexp(KeyConv&& key_of_sexp, DataConv&& data_of_sexp, const parenlib::Sexp::t& s) {
    return Plinth_hashtbl::t_of_sexp(hashable<K>(), key_of_sexp, data_of_sexp, s);
}
using Plinth_hashtbl::add;
using Plinth_hashtbl::add_exn;
using Plinth_hashtbl::add_multi;
using Plinth_hashtbl::change;
using Plinth_hashtbl::clear;
using Plinth_hashtbl::copy;
using Plinth_hashtbl::data;
using Plinth_hashtbl::equal;
using Plinth_hashtbl::exists;
using Plinth_hashtbl::existsi;
using Plinth_hashtbl::filter;
using Plinth_hashtbl::filter_inplace;
using Plinth_hashtbl::filter_map;
using Plinth_hashtbl::filter_mapi;
using Plinth_hashtbl::filteri;
using Plinth_hashtbl::filteri_inplace;
using Plinth_hashtbl::find;
using Plinth_hashtbl::find_exn;
using Plinth_hashtbl::find_or_add;
using Plinth_hashtbl::fold;
using Plinth_hashtbl::incr;
using Plinth_hashtbl::invariant;
using Plinth_hashtbl::is_empty;
using Plinth_hashtbl::iter;
using Plinth_hashtbl::iter_vals;
using Plinth_hashtbl::keys;
using Plinth_hashtbl::length;
using Plinth_hashtbl::map;
using Plinth_hashtbl::mapi;
using Plinth_hashtbl::mem;
using Plinth_hashtbl::merge;
using Plinth_hashtbl::merge_into;
using Plinth_hashtbl::partition_map;
using Plinth_hashtbl::partition_mapi;
using Plinth_hashtbl::partition_tf;
using Plinth_hashtbl::partitioni_tf;
using Plinth_hashtbl::remove;
using Plinth_hashtbl::remove_multi;
using Plinth_hashtbl::remove_one;
using Plinth_hashtbl::set;
using Plinth_hashtbl::sexp_of_key;
using Plinth_hashtbl::sexp_of_t;
using Plinth_hashtbl::store;
using Plinth_hashtbl::to_alist;
}  // namespace Poly

// The members of every instance over a key description (declared in hashtbl_intf.hpp).
template <Hashable::key_description Key, typename Ops>
template <typename D>
auto detail::Creators<Key, Ops>::create(create_options o) -> t<D> {
    return Plinth_hashtbl::create<key, D, ops>(hashable(), o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D>
auto detail::Creators<Key, Ops>::of_alist(const std::vector<std::pair<key, D>>& rows,
                                          create_options o) {
    return Plinth_hashtbl::of_alist<key, D, ops>(hashable(), rows, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D>
auto detail::Creators<Key, Ops>::of_alist_report_all_dups(
    const std::vector<std::pair<key, D>>& rows, create_options o) {
    return Plinth_hashtbl::of_alist_report_all_dups<key, D, ops>(hashable(), rows, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D>
auto detail::Creators<Key, Ops>::of_alist_exn(const std::vector<std::pair<key, D>>& rows,
                                              create_options o) -> t<D> {
    return Plinth_hashtbl::of_alist_exn<key, D, ops>(hashable(), rows, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D>
auto detail::Creators<Key, Ops>::of_alist_multi(const std::vector<std::pair<key, D>>& rows,
                                                create_options o) -> t<std::vector<D>> {
    return Plinth_hashtbl::of_alist_multi<key, D, ops>(hashable(), rows, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D, typename Row, typename KeyOf, typename DataOf>
auto detail::Creators<Key, Ops>::create_mapped(const std::vector<Row>& rows, KeyOf&& key_of_row,
                                               DataOf&& data_of_row, create_options o) {
    return Plinth_hashtbl::create_mapped<key, D, ops>(hashable(), rows, key_of_row, data_of_row, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename Row, typename KeyOf>
auto detail::Creators<Key, Ops>::create_with_key(const std::vector<Row>& rows, KeyOf&& key_of_row,
                                                 create_options o) {
    return Plinth_hashtbl::create_with_key<key, ops>(hashable(), rows, key_of_row, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename Row, typename KeyOf>
auto detail::Creators<Key, Ops>::create_with_key_exn(const std::vector<Row>& rows,
                                                     KeyOf&& key_of_row, create_options o)
    -> t<Row> {
    return Plinth_hashtbl::create_with_key_exn<key, ops>(hashable(), rows, key_of_row, o);
}
template <Hashable::key_description Key, typename Ops>
template <typename D, typename Row, typename KeyOf, typename DataOf, typename Combine>
auto detail::Creators<Key, Ops>::group(const std::vector<Row>& rows, KeyOf&& key_of_row,
                                       DataOf&& data_of_row, Combine&& combine, create_options o)
    -> t<D> {
    return Plinth_hashtbl::group<key, D, ops>(hashable(), rows, key_of_row, data_of_row, combine,
                                              o);
}
template <Hashable::key_description Key, typename Ops>
template <typename DataConv>
auto detail::Creators<Key, Ops>::t_of_sexp(DataConv&& data_of_sexp, const parenlib::Sexp::t& s) {
    return Plinth_hashtbl::t_of_sexp<key, ops>(hashable(), Key::t_of_sexp, data_of_sexp, s);
}
template <Hashable::key_description Key, typename Ops>
template <typename D, typename DataConv>
parenlib::Sexp::t detail::Creators<Key, Ops>::sexp_of_t(DataConv&& sexp_of_data, const t<D>& tbl) {
    return Plinth_hashtbl::sexp_of_t(Key::sexp_of_t, sexp_of_data, tbl);
}

// Tables for the key description `Key` (see hashtbl_intf.hpp), all holding the instance's one
// record. They call the description's hash and comparison directly.
template <Hashable::key_description Key>
struct Make : detail::Creators<Key, Hashable::by_key<Key>> {};
}  // namespace plinth::Plinth_hashtbl

// Hash sets' creators and converters, here with the tables' so that a key module's
// `Hash_set::create()` needs what its `Table::create` needs; the other set operations are in
// hash_set.hpp.
namespace plinth::Hash_set {

// An empty set, bucket count clamped as the table's (default 128).
template <typename K, typename O = Plinth_hashtbl::Hashable::by_record<K>>
t<K, O> create(const Plinth_hashtbl::Hashable::ptr<K>& hashable, create_options o = {}) {
    return Plinth_hashtbl::create<K, unit, O>(hashable, o);
}
template <typename K, typename O>
void add(t<K, O>& s, K x) {
    Plinth_hashtbl::set(s, std::move(x), unit());
}
// The elements of `l` added in order (a repeat is one member); default size: the length of `l`.
template <typename K, typename O = Plinth_hashtbl::Hashable::by_record<K>>
t<K, O> of_list(const Plinth_hashtbl::Hashable::ptr<K>& hashable, const std::vector<K>& l,
                create_options o = {}) {
    if (!o.size) {
        o.size = static_cast<int64_t>(l.size());
    }
    t<K, O> s = Hash_set::create<K, O>(hashable, o);
    for (const K& x : l) {
        add(s, x);
    }
    return s;
}
// The list of the elements' forms, in the reverse of iteration order.
template <typename K, typename O, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_elt, const t<K, O>& s) {
    return parenlib::Conv::sexp_of_list(sexp_of_elt, Plinth_hashtbl::keys(s));
}
// A set bound to `hashable` from a list; "Hash_set.t_of_sexp requires a list" for an atom,
// "Hash_set.t_of_sexp got a duplicate element" (carrying the item) for a repeat.
template <typename K, typename O = Plinth_hashtbl::Hashable::by_record<K>, typename Conv>
t<K, O> t_of_sexp(const Plinth_hashtbl::Hashable::ptr<K>& hashable, Conv&& elt_of_sexp,
                  const parenlib::Sexp::t& sexp) {
    if (sexp.is_atom()) {
        parenlib::Conv::of_sexp_error("Hash_set.t_of_sexp requires a list", sexp);
    }
    t<K, O> s =
        Hash_set::create<K, O>(hashable, {.size = static_cast<int64_t>(sexp.items().size())});
    for (const parenlib::Sexp::t& item : sexp.items()) {
        if (Plinth_hashtbl::add(s, elt_of_sexp(item), unit()) ==
            Plinth_hashtbl::add_result::Duplicate) {
            parenlib::Conv::of_sexp_error_exn(
                std::make_exception_ptr(
                    Info::Exn(Info::create("Hash_set.t_of_sexp got a duplicate element", item,
                                           [](const parenlib::Sexp::t& x) { return x; }))),
                item);
        }
    }
    return s;
}

// The members of every instance over a key description (declared in hashtbl_intf.hpp).
template <Plinth_hashtbl::Hashable::key_description Key>
auto Make<Key>::create(create_options o) -> t {
    return Hash_set::create<key, ops>(hashable(), o);
}
template <Plinth_hashtbl::Hashable::key_description Key>
auto Make<Key>::of_list(const std::vector<key>& l, create_options o) -> t {
    return Hash_set::of_list<key, ops>(hashable(), l, o);
}
template <Plinth_hashtbl::Hashable::key_description Key>
auto Make<Key>::t_of_sexp(const parenlib::Sexp::t& s) -> t {
    return Hash_set::t_of_sexp<key, ops>(hashable(), Key::t_of_sexp, s);
}
template <Plinth_hashtbl::Hashable::key_description Key>
parenlib::Sexp::t Make<Key>::sexp_of_t(const t& s) {
    return Hash_set::sexp_of_t(Key::sexp_of_t, s);
}

}  // namespace plinth::Hash_set

#include "base/plinth/lib/containers/detail/hashtbl_impl.hpp"
