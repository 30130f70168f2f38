#pragma once

// Binary forms of the base library's containers and generic values: results, lazy values,
// S-expressions, maps, sets, queues and stacks, and each module's nine converters (`Bin_io`)
// over its parameters' types. Maps, sets and queues are iterable forms (the
// count, then the elements in iteration order); the readers of maps and sets rebuild with the
// witness's comparator and reject repeated keys. A key is written in its type's own form,
// unless the witness carries the key's binary converters (`Comparator::Make_binable`) or is
// the comparator of a description that carries them (`Comparator::Make`): then in theirs.
// `Plinth_map::Make_binable` and `Plinth_set::Make_binable` (and their
// `_using_comparator` forms) are the instances whose modules offer these forms as `Bin_io`;
// `Poly::Bin_io<K, V>` and `Poly::Bin_io<E>` are those of the structural maps and sets.

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/detail/key_form.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/containers/queue.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/stack.hpp"
#include "base/plinth/lib/core/info_bin.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/wirepack/lib/sexp_form.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth::Bin_forms {
inline constexpr std::string_view result_name = "result.Stable.V1.t";
inline constexpr std::string_view lazy_name = "lazy";
inline constexpr std::string_view sexp_name = "plinth_sexp.t";
inline constexpr std::string_view stack_name = "plinth_stack.t";

// The comparator that witness W gives keys of type K.
template <typename K, typename W>
const Comparator::t<K, W>& comparator_of() {
    if constexpr (requires { W::template comparator<K>(); }) {
        return W::template comparator<K>();
    } else {
        return W::comparator();
    }
}

// The form of keys of type K under witness W: the witness's own converters, or those of the
// description its comparator was made from.
template <typename K, typename W>
struct key_form_of {
    using type = described_form<W, K>;
};
template <typename K, typename D>
struct key_form_of<K, Comparator::Make<D>> {
    using type = described_form<D, K>;
};
template <typename K, typename W>
using key_form = typename key_form_of<K, W>::type;

template <typename K, typename V, typename W>
struct map_description {
    using t = Plinth_map::t<K, V, W>;
    using El = wirepack::Form::pair<key_form<K, W>, wirepack::Bin<V>>;
    static constexpr std::string_view module_name = "Plinth.Plinth_map";
    static int64_t length(const t& m) { return Plinth_map::length(m); }
    template <typename F>
    static void iter(const t& m, F f) {
        Plinth_map::iter(m, [&](const K& k, const V& v) { f(std::pair<K, V>(k, v)); });
    }
    // The announced count is no size hint: the map grows binding by binding.
    static t init(int64_t) { return Plinth_map::empty<K, V>(comparator_of<K, W>()); }
    static t insert(t m, std::pair<K, V> kv, int64_t) {
        if (Plinth_map::mem(m, kv.first)) {
            throw parenlib::Failure("Map.bin_read_t_: duplicate element in map");
        }
        return Plinth_map::add(m, kv.first, kv.second);
    }
    static t finish(t m) { return m; }
};

template <typename E, typename W>
struct set_description {
    using t = Plinth_set::t<E, W>;
    using El = key_form<E, W>;
    static constexpr std::string_view module_name = "Plinth.Set";
    static int64_t length(const t& s) { return Plinth_set::length(s); }
    template <typename F>
    static void iter(const t& s, F f) {
        Plinth_set::iter(s, f);
    }
    static t init(int64_t) { return Plinth_set::empty(comparator_of<E, W>()); }
    static t insert(t s, E x, int64_t) {
        if (Plinth_set::mem(s, x)) {
            throw parenlib::Failure("Set.bin_read_t_: duplicate element in set");
        }
        return Plinth_set::add(s, x);
    }
    static t finish(t s) { return s; }
};

template <typename V>
struct queue_description {
    using t = Plinth_queue::t<V>;
    using El = wirepack::Bin<V>;
    static constexpr std::string_view module_name = "Queue";
    static int64_t length(const t& q) { return Plinth_queue::length(q); }
    template <typename F>
    static void iter(const t& q, F f) {
        Plinth_queue::iter(q, f);
    }
    static t init(int64_t) { return Plinth_queue::create<V>(); }
    static t insert(t q, V x, int64_t) {
        Plinth_queue::enqueue(q, std::move(x));
        return q;
    }
    static t finish(t q) { return q; }
};
}  // namespace plinth::Bin_forms

namespace wirepack {

// Tag byte 0 and the value for `Ok`, 1 and the error for `Error`.
template <typename A, typename B>
struct Bin<plinth::Result::t<A, B>> {
    using value_type = plinth::Result::t<A, B>;
    static constexpr std::string_view name = plinth::Bin_forms::result_name;
    static int64_t size(const value_type& r) {
        return 1 + (r.is_ok() ? Bin<A>::size(r.ok_value()) : Bin<B>::size(r.error_value()));
    }
    static sptr write(sptr p, eptr e, const value_type& r) {
        p = Encoding::write_byte(p, e, r.is_ok() ? 0 : 1);
        return r.is_ok() ? Bin<A>::write(p, e, r.ok_value()) : Bin<B>::write(p, e, r.error_value());
    }
    static value_type read(sptr_ptr c, eptr e) {
        switch (Encoding::read_byte(*c, e)) {
        case 0:
            return plinth::Result::Ok(Bin<A>::read(c, e));
        case 1:
            return plinth::Result::Error(Bin<B>::read(c, e));
        default:
            Unsafe_read_c::raise_sum_tag(name);
        }
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

// The forced value's form; reading gives an evaluated lazy value.
template <typename T>
struct Bin<plinth::Plinth_lazy::t<T>> {
    using value_type = plinth::Plinth_lazy::t<T>;
    static constexpr std::string_view name = plinth::Bin_forms::lazy_name;
    static int64_t size(const value_type& l) { return Bin<T>::size(l.force()); }
    static sptr write(sptr p, eptr e, const value_type& l) {
        return Bin<T>::write(p, e, l.force());
    }
    static value_type read(sptr_ptr c, eptr e) {
        return plinth::Plinth_lazy::lazy_from_val(Bin<T>::read(c, e));
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

template <>
struct Bin<parenlib::Sexp::t> : Sexp_form::named<plinth::Bin_forms::sexp_name> {};

template <typename K, typename V, typename W>
struct Bin<plinth::Plinth_map::t<K, V, W>>
    : Utils::Make_iterable_binable<plinth::Bin_forms::map_description<K, V, W>> {};

template <typename E, typename W>
struct Bin<plinth::Plinth_set::t<E, W>>
    : Utils::Make_iterable_binable<plinth::Bin_forms::set_description<E, W>> {};

template <typename V>
struct Bin<plinth::Plinth_queue::t<V>>
    : Utils::Make_iterable_binable<plinth::Bin_forms::queue_description<V>> {};

// The stack's two fields: its elements top first as a list, then its stored length, read back
// as they are (the two counts are not compared). The list's count is that of the elements
// written, never the stored length, so what is read back is written back the same.
template <typename V>
struct Bin<plinth::Plinth_stack::t<V>> {
    using value_type = plinth::Plinth_stack::t<V>;
    static constexpr std::string_view name = plinth::Bin_forms::stack_name;
    static int64_t size(const value_type& s) {
        int64_t count = 0;
        int64_t total = 0;
        plinth::Plinth_stack::iter(s, [&](const V& x) {
            ++count;
            total += Bin<V>::size(x);
        });
        return Encoding::size_nat0(count) + total +
               Size::bin_size_int(plinth::Plinth_stack::length(s));
    }
    static sptr write(sptr p, eptr e, const value_type& s) {
        int64_t count = 0;
        plinth::Plinth_stack::iter(s, [&](const V&) { ++count; });
        p = Encoding::write_nat0(p, e, count);
        plinth::Plinth_stack::iter(s, [&](const V& x) { p = Bin<V>::write(p, e, x); });
        return Unsafe_write_c::bin_write_int(p, e, plinth::Plinth_stack::length(s));
    }
    static value_type read(sptr_ptr c, eptr e) {
        value_type s = plinth::Plinth_stack::of_list(Bin<std::vector<V>>::read(c, e));
        plinth::Plinth_stack::detail::set(s, s.elts_, Unsafe_read_c::bin_read_int(c, e));
        return s;
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

}  // namespace wirepack

namespace plinth {
namespace Result {
template <typename A, typename B>
using Bin_io = wirepack::Binable::S<t<A, B>>;
namespace Stable::V1 {
using Result::Bin_io;
}  // namespace Stable::V1
}  // namespace Result
namespace Or_error {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Or_error
namespace Plinth_lazy {
template <typename T>
using Bin_io = wirepack::Binable::S<t<T>>;
}  // namespace Plinth_lazy
namespace Plinth_list {
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>>;
}  // namespace Plinth_list
namespace Plinth_array {
// The array form: the list's bytes, a count bounded by the array limit.
template <typename A>
using Bin_io = wirepack::Binable::S<t<A>, wirepack::Form::array<wirepack::Bin<A>>>;
}  // namespace Plinth_array
namespace Plinth_queue {
template <typename V>
using Bin_io = wirepack::Binable::S<t<V>>;
}  // namespace Plinth_queue
namespace Plinth_stack {
template <typename V>
using Bin_io = wirepack::Binable::S<t<V>>;
}  // namespace Plinth_stack
}  // namespace plinth

namespace plinth::Plinth_map {
// `Make_using_comparator` for a comparator description that carries the key's binary
// converters (`Comparator::Make_binable`), and `Bin_io<V>`, the nine converters of its maps.
template <typename CD>
struct Make_binable_using_comparator : Make_using_comparator<CD> {
    template <typename V>
    using Bin_io = wirepack::Binable::S<typename Make_using_comparator<CD>::template t<V>>;
};
// From a binable key description: its own comparator, then the above.
template <typename D>
struct Make_binable : Make_binable_using_comparator<Comparator::Make_binable<D>> {};
template <typename K, typename V>
struct Poly::Bin_io : wirepack::Binable::S<map<K, V>> {};
}  // namespace plinth::Plinth_map

namespace plinth::Plinth_set {
// As the map's: `Make_using_comparator` and `Bin_io`, the nine converters of its sets.
template <typename CD>
struct Make_binable_using_comparator : Make_using_comparator<CD> {
    using Bin_io = wirepack::Binable::S<typename Make_using_comparator<CD>::t>;
};
template <typename D>
struct Make_binable : Make_binable_using_comparator<Comparator::Make_binable<D>> {};
template <typename E>
struct Poly::Bin_io : wirepack::Binable::S<set<E>> {};
}  // namespace plinth::Plinth_set
