#pragma once

// The structural hash of a record declared with `describe(parenlib::tag<R>)`: its fields in
// declaration order. Kept apart from "hash.hpp" so that hashing the base types does not pull in
// the record converters; code that hashes a declared record includes this header.

#include <tuple>
#include <type_traits>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth::Hash {

namespace detail {
template <typename D>
struct is_record_declaration : std::false_type {};
template <typename R, typename... Fs>
struct is_record_declaration<parenlib::record_declaration<R, Fs...>> : std::true_type {};
template <typename R>
concept declared_record = requires {
    describe(parenlib::tag<R>{});
}
&&is_record_declaration<std::decay_t<decltype(describe(parenlib::tag<R>{}))>>::value;
}  // namespace detail

template <detail::declared_record R>
void hash_fold(state& s, const R& r) {
    static constexpr auto declaration = describe(parenlib::tag<R>{});
    if (s.enter(declaration.size)) {
        std::apply([&](const auto&... field) { fold_all(s, r.*(field.member)...); },
                   declaration.fields);
    }
}

}  // namespace plinth::Hash
