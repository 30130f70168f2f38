#pragma once

// Persistent maps from typed keys to values of many types. Each key fixes its value's type,
// name and converter; every key is distinct (a fresh id), and keys are ordered by creation.
// Updates return a new map and leave the old one valid. Keys may be created on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/core/univ.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Univ_map {

namespace Key {
template <typename T>
struct t {
    int64_t id;
    Univ::Constr::t<T> constr;
};
namespace detail {
int64_t next_id();
}
template <typename T>
t<T> create(std::string name, std::function<parenlib::Sexp::t(const T&)> sexp_of) {
    return {detail::next_id(), Univ::Constr::create<T>(std::move(name), std::move(sexp_of))};
}
template <typename T>
const std::string& name(const t<T>& k) {
    return k.constr.name;
}
}  // namespace Key

struct t {
    Int::Map::t<Univ::t> m = Plinth_map::empty<int64_t, Univ::t>(Int::comparator());
};

inline t empty() {
    return {};
}
inline bool is_empty(const t& m) {
    return Plinth_map::is_empty(m.m);
}
// The old value under the key, if any, is replaced.
template <typename T>
t set(const t& m, const Key::t<T>& k, T v) {
    return {Plinth_map::add(m.m, k.id, Univ::create(k.constr, std::move(v)))};
}
template <typename T>
bool mem(const t& m, const Key::t<T>& k) {
    return Plinth_map::mem(m.m, k.id);
}
template <typename T>
std::optional<T> find(const t& m, const Key::t<T>& k);
// Failure "Univ_map.find_exn on unknown key NAME".
template <typename T>
T find_exn(const t& m, const Key::t<T>& k);

struct Ok {
    t value;
};
struct Duplicate {};
using add_result = std::variant<Ok, Duplicate>;
// `Duplicate` when the key has a value, the map being left alone; else `Ok` of `set`'s map.
template <typename T>
add_result add(const t& m, const Key::t<T>& k, T v) {
    if (mem(m, k)) {
        return Duplicate{};
    }
    return Ok{set(m, k, std::move(v))};
}
// Failure "Univ_map.add_exn on existing key NAME".
template <typename T>
t add_exn(const t& m, const Key::t<T>& k, T v);
// Stores what `f` makes of the old value; removes the key when it makes none (the very same
// map when there was none either). The changes answer from the map they were handed, which
// they hold: `f` may drop or rebind the caller's, the very one `m` may refer to.
template <typename T, typename F>
t change(const t& m, const Key::t<T>& k, F f) {
    const t held = m;
    std::optional<T> old = find(held, k);
    std::optional<T> next = f(old);
    if (next) {
        return set(held, k, *std::move(next));
    }
    if (!old) {
        return held;
    }
    return {Plinth_map::remove(held.m, k.id)};
}
// Failure "Univ_map.change_exn on unknown key NAME".
template <typename T, typename F>
t change_exn(const t& m, const Key::t<T>& k, F f);

namespace With_default::Key {
template <typename T>
struct t {
    Univ_map::Key::t<T> key;
    T default_;
};
template <typename T>
t<T> create(T default_, std::string name, std::function<parenlib::Sexp::t(const T&)> sexp_of) {
    return {Univ_map::Key::create<T>(std::move(name), std::move(sexp_of)), std::move(default_)};
}
}  // namespace With_default::Key
namespace With_default {
template <typename T>
T find(const Univ_map::t& m, const Key::t<T>& k) {
    return Univ_map::find(m, k.key).value_or(k.default_);
}
template <typename T>
Univ_map::t set(const Univ_map::t& m, const Key::t<T>& k, T v) {
    return Univ_map::set(m, k.key, std::move(v));
}
template <typename T, typename F>
Univ_map::t change(const Univ_map::t& m, const Key::t<T>& k, F f) {
    const Univ_map::t held = m;
    T v = f(find(held, k));
    return set(held, k, std::move(v));
}
}  // namespace With_default

namespace With_fold::Key {
// The accumulator type A, the added values' type V.
template <typename A, typename V>
struct t {
    With_default::Key::t<A> key;
    std::function<A(A, V)> f;
};
template <typename A, typename V>
t<A, V> create(A init, std::function<A(A, V)> f, std::string name,
               std::function<parenlib::Sexp::t(const A&)> sexp_of) {
    return {With_default::Key::create<A>(std::move(init), std::move(name), std::move(sexp_of)),
            std::move(f)};
}
}  // namespace With_fold::Key
namespace With_fold {
template <typename A, typename V>
A find(const Univ_map::t& m, const Key::t<A, V>& k) {
    return With_default::find(m, k.key);
}
template <typename A, typename V>
Univ_map::t set(const Univ_map::t& m, const Key::t<A, V>& k, A v) {
    return With_default::set(m, k.key, std::move(v));
}
template <typename A, typename V>
Univ_map::t add(const Univ_map::t& m, const Key::t<A, V>& k, V x) {
    const Univ_map::t held = m;
    A v = k.f(find(held, k), std::move(x));
    return set(held, k, std::move(v));
}
template <typename A, typename V, typename F>
Univ_map::t change(const Univ_map::t& m, const Key::t<A, V>& k, F g) {
    const Univ_map::t held = m;
    A v = g(find(held, k));
    return set(held, k, std::move(v));
}
}  // namespace With_fold

namespace Multi {
// The values added under a key, the most recent first: a shared immutable list, so an add
// puts one cell in front of the list already there and copies nothing else.
template <typename V>
using list = Fqueue::detail::plist<V>;
}  // namespace Multi
namespace Multi::Key {
template <typename V>
using t = With_fold::Key::t<Multi::list<V>, V>;
template <typename V>
t<V> create(std::string name, std::function<parenlib::Sexp::t(const V&)> sexp_of) {
    return With_fold::Key::create<list<V>, V>(
        {}, [](list<V> acc, V x) { return acc.cons(std::move(x)); }, std::move(name),
        [sexp_of](const list<V>& xs) {
            std::vector<parenlib::Sexp::t> items;
            for (list<V> rest = xs; !rest.is_empty(); rest = rest.tail()) {
                items.push_back(sexp_of(rest.head()));
            }
            return parenlib::Sexp::list(std::move(items));
        });
}
}  // namespace Multi::Key
// The added values, most recent first; `add` costs the same however many there are.
namespace Multi {
template <typename V>
std::vector<V> find(const Univ_map::t& m, const Key::t<V>& k) {
    return With_fold::find(m, k).to_vector();
}
template <typename V>
Univ_map::t set(const Univ_map::t& m, const Key::t<V>& k, const std::vector<V>& values) {
    return With_fold::set(m, k, list<V>::of_vector(values));
}
template <typename V>
Univ_map::t add(const Univ_map::t& m, const Key::t<V>& k, std::type_identity_t<V> x) {
    return With_fold::add(m, k, std::move(x));
}
// Stores `f` of the values.
template <typename V, typename F>
Univ_map::t change(const Univ_map::t& m, const Key::t<V>& k, F f) {
    const Univ_map::t held = m;
    auto vs = f(Multi::find(held, k));
    return Multi::set(held, k, vs);
}
}  // namespace Multi

// ((name value) ...) sorted by name, key-creation order among equal names.
parenlib::Sexp::t sexp_of_t(const t& m);

// ---- implementation ----

namespace detail {
// Raises the failure `format` of the key's name.
[[noreturn]] void fail(const char* format, const std::string& name);
// A stored value that its key cannot take back out: an assertion failure.
[[noreturn]] void broken_invariant();
}  // namespace detail

template <typename T>
std::optional<T> find(const t& m, const Key::t<T>& k) {
    std::optional<Univ::t> u = Plinth_map::find(m.m, k.id);
    if (!u) {
        return std::nullopt;
    }
    std::optional<T> v = Univ::match_(*u, k.constr);
    if (!v) {
        detail::broken_invariant();
    }
    return v;
}

template <typename T>
T find_exn(const t& m, const Key::t<T>& k) {
    if (std::optional<T> v = find(m, k)) {
        return *std::move(v);
    }
    detail::fail("Univ_map.find_exn on unknown key %s", Key::name(k));
}

template <typename T>
t add_exn(const t& m, const Key::t<T>& k, T v) {
    if (mem(m, k)) {
        detail::fail("Univ_map.add_exn on existing key %s", Key::name(k));
    }
    return set(m, k, std::move(v));
}

template <typename T, typename F>
t change_exn(const t& m, const Key::t<T>& k, F f) {
    const t held = m;
    std::optional<T> old = find(held, k);
    if (!old) {
        detail::fail("Univ_map.change_exn on unknown key %s", Key::name(k));
    }
    T v = f(*std::move(old));
    return set(held, k, std::move(v));
}

}  // namespace plinth::Univ_map
