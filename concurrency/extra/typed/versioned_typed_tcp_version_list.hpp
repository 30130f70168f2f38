#pragma once

// Descriptions of one direction of traffic (`Datumable`): one to five consecutive protocol
// versions, each a message type with a binary form and a converter to and from the datum, the
// one message type the program works with. A description yields, for an agreed version, the
// function that marshals a datum into the description's reused buffer and the one that reads a
// body back.
//
// A version type `V` has a binary form (`wirepack::Bin<V>`); its converter `C` has
//   static std::optional<Datum> datum_of_version(const V&);
//   static std::optional<V> version_of_datum(const Datum&);

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/extra/typed/versioned_typed_tcp_version.hpp"

namespace nimbic::Versioned_typed_tcp {

namespace Datumable {
template <typename Datum>
using marshal_fun = std::function<std::optional<plinth::Bigsubstring::t>(const Datum&)>;
template <typename Datum>
using unmarshal_fun = std::function<std::optional<Datum>(const plinth::Bigsubstring::t&)>;
template <typename F>
using lookup_result = plinth::Result::t<F, std::exception_ptr>;

template <typename Datum>
struct t {
    using datum_type = Datum;
    Version::t oldest_version = 0;
    Version::t production_version = 0;
    Version::t newest_version = 0;
    std::function<lookup_result<marshal_fun<Datum>>(Version::t)> lookup_marshal_fun;
    std::function<lookup_result<unmarshal_fun<Datum>>(Version::t)> lookup_unmarshal_fun;
};
}  // namespace Datumable

namespace Version_list {

struct Versions {
    Version::t oldest_version = 0;
    Version::t production_version = 0;
};
struct Versions5 {
    Version::t oldest_version = 0;
    Version::t production_version = 0;
    Version::t newest_version = 0;
};

// The types of one version of a list: its message type `t`, its converter and the datum that
// converter translates to. Types only; it names the pairing that the builders take as two
// arguments.
template <typename T, typename C>
struct V {
    using t = T;
    using converter = C;
    using datum =
        typename std::invoke_result_t<decltype(&C::datum_of_version), const T&>::value_type;
    static_assert(std::is_same_v<std::invoke_result_t<decltype(&C::version_of_datum), const datum&>,
                                 std::optional<T>>,
                  "a converter translates both ways between one version and one datum");
};

// The marshal and unmarshal functions of one version.
template <typename Datum, typename V, typename C>
struct F {
    using Bin_io = wirepack::Binable::S<V>;
    static Datumable::marshal_fun<Datum> marshal(allocation_function allocate) {
        return [allocate =
                    std::move(allocate)](const Datum& d) -> std::optional<plinth::Bigsubstring::t> {
            std::optional<V> x = C::version_of_datum(d);
            if (!x) {
                return std::nullopt;
            }
            const int64_t size = Bin_io::bin_size_t(*x);
            plinth::Bigsubstring::t w = allocate(size);
            const int64_t end = Bin_io::bin_write_t(w.base, w.pos, *x);
            if (end - w.pos != size) {
                plinth::Plinth_printf::failwithf("marshal failure: %d - %d <> %d", end, w.pos,
                                                 size);
            }
            return w;
        };
    }
    static Datumable::unmarshal_fun<Datum> unmarshal() {
        return [](const plinth::Bigsubstring::t& w) -> std::optional<Datum> {
            int64_t pos = w.pos;
            V x = Bin_io::bin_read_t(w.base, pos);
            if (pos - w.pos != w.length) {
                plinth::Plinth_printf::failwithf("unmarshal failure: %d - %d <> %d", pos, w.pos,
                                                 w.length);
            }
            return C::datum_of_version(x);
        };
    }
};

namespace detail {
template <typename Datum>
struct version_pair {
    Datumable::marshal_fun<Datum> marshal;
    Datumable::unmarshal_fun<Datum> unmarshal;
};
void check_versions(const Versions5& v);
// The slot of `v`: its distance from `oldest`, when that is 0 to 4.
std::optional<size_t> slot(Version::t oldest, Version::t v);
std::exception_ptr index_out_of_bounds();

template <typename Datum, typename Fn>
auto lookup(std::shared_ptr<const std::array<version_pair<Datum>, 5>> table, Version::t oldest,
            Fn pick) {
    using result = Datumable::lookup_result<
        std::remove_cvref_t<std::invoke_result_t<Fn, const version_pair<Datum>&>>>;
    return [table = std::move(table), oldest, pick](Version::t v) -> result {
        std::optional<size_t> i = slot(oldest, v);
        if (!i) {
            return plinth::Result::Error(index_out_of_bounds());
        }
        return plinth::Result::Ok(pick((*table)[*i]));
    };
}
}  // namespace detail

// Five slots, slot i for `oldest_version` + i. Requires oldest <= production <= newest <=
// oldest + 4 (else `Assert_failure`).
template <typename Datum, typename V1, typename V2, typename V3, typename V4, typename V5,
          typename C1, typename C2, typename C3, typename C4, typename C5>
Datumable::t<Datum> Make_datumable5(Versions5 v) {
    detail::check_versions(v);
    allocation_function allocate = bigsubstring_allocator();
    auto pair = [&]<typename V, typename C>(std::type_identity<V>, std::type_identity<C>) {
        return detail::version_pair<Datum>{F<Datum, V, C>::marshal(allocate),
                                           F<Datum, V, C>::unmarshal()};
    };
    using std::type_identity;
    auto table = std::make_shared<const std::array<detail::version_pair<Datum>, 5>>(
        std::array<detail::version_pair<Datum>, 5>{pair(type_identity<V1>{}, type_identity<C1>{}),
                                                   pair(type_identity<V2>{}, type_identity<C2>{}),
                                                   pair(type_identity<V3>{}, type_identity<C3>{}),
                                                   pair(type_identity<V4>{}, type_identity<C4>{}),
                                                   pair(type_identity<V5>{}, type_identity<C5>{})});
    return Datumable::t<Datum>{
        v.oldest_version, v.production_version, v.newest_version,
        detail::lookup<Datum>(table, v.oldest_version,
                              [](const detail::version_pair<Datum>& p) { return p.marshal; }),
        detail::lookup<Datum>(table, v.oldest_version,
                              [](const detail::version_pair<Datum>& p) { return p.unmarshal; })};
}

// Fewer versions: the last one fills the remaining slots.
template <typename Datum, typename V1, typename V2, typename V3, typename V4, typename V5,
          typename C1, typename C2, typename C3, typename C4, typename C5>
Datumable::t<Datum> Five_versions(Versions v) {
    return Make_datumable5<Datum, V1, V2, V3, V4, V5, C1, C2, C3, C4, C5>(
        {v.oldest_version, v.production_version, v.oldest_version + 4});
}
template <typename Datum, typename V1, typename V2, typename V3, typename V4, typename C1,
          typename C2, typename C3, typename C4>
Datumable::t<Datum> Four_versions(Versions v) {
    return Make_datumable5<Datum, V1, V2, V3, V4, V4, C1, C2, C3, C4, C4>(
        {v.oldest_version, v.production_version, v.oldest_version + 3});
}
template <typename Datum, typename V1, typename V2, typename V3, typename C1, typename C2,
          typename C3>
Datumable::t<Datum> Three_versions(Versions v) {
    return Make_datumable5<Datum, V1, V2, V3, V3, V3, C1, C2, C3, C3, C3>(
        {v.oldest_version, v.production_version, v.oldest_version + 2});
}
template <typename Datum, typename V1, typename V2, typename C1, typename C2>
Datumable::t<Datum> Two_versions(Versions v) {
    return Make_datumable5<Datum, V1, V2, V2, V2, V2, C1, C2, C2, C2, C2>(
        {v.oldest_version, v.production_version, v.oldest_version + 1});
}
template <typename Datum, typename V1, typename C1>
Datumable::t<Datum> One_version(Versions v) {
    return Make_datumable5<Datum, V1, V1, V1, V1, V1, C1, C1, C1, C1, C1>(
        {v.oldest_version, v.production_version, v.oldest_version});
}

}  // namespace Version_list

}  // namespace nimbic::Versioned_typed_tcp
