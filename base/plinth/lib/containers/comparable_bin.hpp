#pragma once

// The binary-capable bundles: from a binable key description (the members of a `Make`
// description, and the key's nine binary converters, e.g. by deriving from its `Bin_io`),
// `Map_and_set_binable` gives the description's own members, its comparator
// (`Comparator::Make_binable`) and the maps and sets of `Plinth_map::Make_binable_using_comparator`
// and `Plinth_set::Make_binable_using_comparator`; `Make_binable` adds the comparisons of
// `Make_common`.

#include <concepts>
#include <cstdint>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/containers_bin.hpp"

namespace plinth::Comparable {

template <typename D>
struct Map_and_set_binable : Comparator::Make_binable<D> {
    using key_description = Comparator::Make_binable<D>;
    using Map = Plinth_map::Make_binable_using_comparator<key_description>;
    using Set = Plinth_set::Make_binable_using_comparator<key_description>;
};

template <typename D>
struct Make_binable : detail::Common<typename D::t, &D::compare>, Map_and_set_binable<D> {
    using t = typename D::t;
    using detail::Common<t, &D::compare>::compare;
};

// `Map_and_set<D>` with the binary forms of its maps and sets (`Map::Bin_io<V>`, `Set::Bin_io`):
// the same map and set types, keys written with the converters D carries, else in their type's
// own form. For the key modules whose comparisons are their own.
template <typename D>
struct Map_and_set_with_bin_io : Map_and_set<D> {
    using Map = Plinth_map::Make_binable_using_comparator<Comparator::Make<D>>;
    using Set = Plinth_set::Make_binable_using_comparator<Comparator::Make<D>>;
};

// `Make<D>` with the binary forms of its maps and sets, as above.
template <typename D>
struct Make_with_bin_io : detail::Common<typename D::t, &D::compare>, Map_and_set_with_bin_io<D> {};

// The members of a `Make_binable` bundle: those of `S`, the description's converters passed
// through, and maps and sets with binary forms.
template <typename B>
concept S_binable = S<B> && requires(const typename B::t& x, const parenlib::Sexp::t& s,
                                     wirepack::Common::buf& b, wirepack::Common::pos_ref p) {
    { B::t_of_sexp(s) } -> std::same_as<typename B::t>;
    { B::sexp_of_t(x) } -> std::same_as<parenlib::Sexp::t>;
    { B::bin_size_t(x) } -> std::same_as<int64_t>;
    { B::bin_write_t(b, p, x) } -> std::same_as<wirepack::Common::pos>;
    { B::bin_read_t(b, p) } -> std::same_as<typename B::t>;
    B::bin_write_t_;
    B::bin_read_t_;
    B::bin_read_t__;
    B::bin_writer_t;
    B::bin_reader_t;
    B::bin_t;
    typename B::Map::template Bin_io<int64_t>;
    typename B::Set::Bin_io;
};

}  // namespace plinth::Comparable
