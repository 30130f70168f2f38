/*
 * Builds size, write and read functions at compile time from a type's declaration, choosing a
 * specialization by the kind of declaration. Size and write walk the same members through the same
 * forms, so the byte count matches what is written, while read consumes them in the same order. A
 * writer takes a position and returns the one after its output; a reader advances a shared cursor.
 * For polymorphic variants reading is split into tag and body, so that an including type can offer
 * one tag to several included types in turn. The last layer turns an unmatched tag into a read
 * error and plugs the result into `Bin`.
 */
#pragma once

// Binary forms derived from a type's `describe(parenlib::tag<T>)` declaration, the same one its
// S-expression converters come from:
//   - a record: its fields in declaration order; a `sexp_option` field is an option, a
//     `sexp_list` field a list, a field with `.conv<C>()` takes C's form (int64, nativeint,
//     array);
//   - a variant or enumeration: the constructor's index as one byte (`int_8bit`), then its
//     arguments in order; an unknown index fails with `Sum_tag` and the location, the cursor
//     just after the byte;
//   - a polymorphic variant: the 4-byte tag of the constructor's name hash, then its argument;
//     an included type writes its own tag. An unknown tag fails with `Variant` and the
//     location (the cursor after the tag).
// Read errors carry the declaration's location as the type name.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace wirepack::detail {

// The binary form of a record field (a plain field never names A::value_type).
template <typename F>
struct field_form_of {
    using A = typename F::value_type;
    using C = typename F::converter_type;
    // Never called: only its return type is used, through decltype. The compile-time branches let
    // each kind return a different type, and std::type_identity carries the form without
    // constructing one.
    static auto pick() {
        using K = parenlib::Slotgen::Field::form;
        // The converter applies to the element, not to the optional around it, hence the inner
        // value_type; the same holds for lists below.
        if constexpr (F::kind == K::sexp_option) {
            return std::type_identity<Form::option<form_of_converter<C, typename A::value_type>>>{};
        } else if constexpr (F::kind == K::sexp_list) {
            return std::type_identity<Form::list<form_of_converter<C, typename A::value_type>>>{};
        } else {
            return std::type_identity<form_of_converter<C, A>>{};
        }
    }
    using type = typename decltype(pick())::type;
};

// The form of a variant argument member M.
template <typename M>
using arg_form = form_of_converter<typename parenlib::detail::member_traits<M>::conv,
                                   typename parenlib::detail::member_traits<M>::value_type>;

// Left undefined, so a declaration matching none of the specializations below fails to compile.
template <typename T, typename Decl>
struct derived_bin;

// Fs and decl.fields run in parallel: index i picks both the form and the member pointer.
// Reordering the declared fields therefore changes the binary layout.
template <typename R, typename... Fs>
struct derived_bin<R, parenlib::record_declaration<R, Fs...>> {
    static constexpr auto decl = describe(parenlib::tag<R>{});
    static constexpr std::size_t n = sizeof...(Fs);
    template <std::size_t I>
    using form = typename field_form_of<std::tuple_element_t<I, std::tuple<Fs...>>>::type;

    // A record without fields takes 0 bytes; nothing marks its start or its field count.
    static int64_t size(const R& r) {
        int64_t total = 0;
        parenlib::detail::for_each_index<n>(
            [&](auto i) { total += form<i>::size(r.*(std::get<i>(decl.fields).member)); });
        return total;
    }
    // Each field's writer returns where the next one starts, so p has to be threaded through the
    // calls in order.
    static sptr write(sptr p, eptr e, const R& r) {
        parenlib::detail::for_each_index<n>(
            [&](auto i) { p = form<i>::write(p, e, r.*(std::get<i>(decl.fields).member)); });
        return p;
    }
    // R must be default-constructible, as the fields are assigned one by one. If a field's reader
    // throws, the partly filled record is dropped and the cursor is not put back.
    static R read(sptr_ptr c, eptr e) {
        R r{};
        parenlib::detail::for_each_index<n>(
            [&](auto i) { r.*(std::get<i>(decl.fields).member) = form<i>::read(c, e); });
        return r;
    }
};

// Reads the constructor index byte; `Sum_tag` with the cursor after it when out of range.
inline std::size_t read_index(sptr_ptr c, eptr e, std::size_t n, std::string_view location) {
    // With 3 constructors, bytes 0 to 2 pass and 3 raises `Sum_tag`. Callers rely on the result
    // being below n.
    const auto i = static_cast<std::size_t>(Encoding::read_byte(*c, e));
    if (i >= n) {
        Unsafe_read_c::raise_sum_tag(location);
    }
    return i;
}

// The enumerator's value is itself the index byte, so the enumerators must be numbered 0 to N - 1
// in declaration order.
template <typename E, std::size_t N>
struct derived_bin<E, parenlib::enum_declaration<E, N, parenlib::variant_kind::ordinary>> {
    static constexpr auto decl = describe(parenlib::tag<E>{});
    static int64_t size(const E&) { return 1; }
    static sptr write(sptr p, eptr e, const E& v) {
        return Encoding::write_byte(p, e, static_cast<unsigned char>(v));
    }
    static E read(sptr_ptr c, eptr e) { return static_cast<E>(read_index(c, e, N, decl.location)); }
};

// The value indexes decl.names, so the enumerators must run from 0 to N - 1 here too. The bytes
// depend on the name's hash alone: reordering constructors keeps old data readable, while renaming
// one changes its tag.
template <typename E, std::size_t N>
struct derived_bin<E, parenlib::enum_declaration<E, N, parenlib::variant_kind::polymorphic>> {
    static constexpr auto decl = describe(parenlib::tag<E>{});
    static int64_t size(const E&) { return 4; }
    static sptr write(sptr p, eptr e, const E& v) {
        return Encoding::write_variant_tag(
            p, e, Encoding::hash_variant(decl.names[static_cast<std::size_t>(v)]));
    }
    // The caller has already consumed the tag, and a constant constructor has no argument, so the
    // cursor is not needed. The index of the matching name becomes the value.
    static E read_after_tag(sptr_ptr, eptr, int64_t hash) {
        for (std::size_t i = 0; i < N; ++i) {
            if (Encoding::hash_variant(decl.names[i]) == hash) {
                return static_cast<E>(i);
            }
        }
        // Not yet a read error: an including type may still find the tag among its other cases.
        // `derived_form::read` converts it when nobody does.
        throw Common::No_variant_match();
    }
};

// The arguments of one constructor, in order.
template <typename S, typename Members>
int64_t size_args(const S& s, const Members& members) {
    // The fold starts from a 64-bit zero, so a constructor without arguments gives 0 and the sum
    // stays in int64_t.
    return std::apply(
        [&](const auto&... m) {
            return (
                int64_t{0} + ... +
                arg_form<std::remove_cvref_t<decltype(m)>>::size(parenlib::detail::argument(s, m)));
        },
        members);
}
template <typename S, typename Members>
sptr write_args(sptr p, eptr e, const S& s, const Members& members) {
    // The comma fold runs left to right, so each argument is written where the previous one ended;
    // without arguments p comes back unchanged.
    std::apply(
        [&](const auto&... m) {
            ((p = arg_form<std::remove_cvref_t<decltype(m)>>::write(
                  p, e, parenlib::detail::argument(s, m))),
             ...);
        },
        members);
    return p;
}
template <typename S, typename Members>
S read_args(sptr_ptr c, eptr e, const Members& members) {
    // Built empty and then assigned member by member, because the comma fold fixes the reading
    // order, which the arguments of a function call would not.
    S s{};
    std::apply(
        [&](const auto&... m) {
            using parenlib::detail::member_traits;
            ((s.*member_traits<std::remove_cvref_t<decltype(m)>>::ptr(m) =
                  arg_form<std::remove_cvref_t<decltype(m)>>::read(c, e)),
             ...);
        },
        members);
    return s;
}

// The index byte is the alternative's position in V, and the same position selects the case in
// decl.cases, so both must list the constructors in the same order.
template <typename V, typename... Cs>
struct derived_bin<V, parenlib::variant_declaration<V, parenlib::variant_kind::ordinary, Cs...>> {
    static constexpr auto decl = describe(parenlib::tag<V>{});
    static constexpr std::size_t n = sizeof...(Cs);

    static int64_t size(const V& v) {
        // One byte for the index plus the arguments: a constructor with none takes 1 byte.
        return 1 + std::visit(
                       [&](const auto& s) {
                           using S = std::remove_cvref_t<decltype(s)>;
                           return size_args(s, std::get<index_of<S>()>(decl.cases).members);
                       },
                       v);
    }
    static sptr write(sptr p, eptr e, const V& v) {
        p = Encoding::write_byte(p, e, static_cast<unsigned char>(v.index()));
        return std::visit(
            [&](const auto& s) {
                using S = std::remove_cvref_t<decltype(s)>;
                return write_args(p, e, s, std::get<index_of<S>()>(decl.cases).members);
            },
            v);
    }
    static V read(sptr_ptr c, eptr e) {
        const std::size_t index = read_index(c, e, n, decl.location);
        // Optional, because V need not be default-constructible and the alternative is known only
        // at run time.
        std::optional<V> out;
        parenlib::detail::for_each_index<n>([&](auto i) {
            // Turns the run-time index into a compile-time one: every case is compiled, but only
            // the matching one reads. Since read_index guarantees index < n, one case matches and
            // `out` is filled on return.
            if (i == index) {
                const auto& k = std::get<i>(decl.cases);
                using S = typename std::remove_cvref_t<decltype(k)>::struct_type;
                out.emplace(std::in_place_index<i>, read_args<S>(c, e, k.members));
            }
        });
        return std::move(*out);
    }

private:
    // Finds the alternative's position by its type, since std::visit hands over the value without
    // its index. The starting value n means not found and would make the std::get on the cases
    // fail to compile.
    template <typename S>
    static constexpr std::size_t index_of() {
        std::size_t found = n;
        parenlib::detail::for_each_index<n>([&](auto i) {
            if (std::is_same_v<std::variant_alternative_t<i, V>, S>) {
                found = i;
            }
        });
        return found;
    }
};

template <typename V, typename... Cs>
struct derived_bin<V,
                   parenlib::variant_declaration<V, parenlib::variant_kind::polymorphic, Cs...>> {
    static constexpr auto decl = describe(parenlib::tag<V>{});
    static constexpr std::size_t n = sizeof...(Cs);

    static int64_t size(const V& v) {
        int64_t total = 0;
        visit_case(v, [&](const auto& k, const auto& s) {
            using C = std::remove_cvref_t<decltype(k)>;
            // An included type counts its own tag, so adding 4 here would count it twice.
            if constexpr (C::is_inherit) {
                total = Bin<std::remove_cvref_t<decltype(s.*k.member)>>::size(s.*k.member);
            } else {
                total = 4 + size_args(s, k.members);
            }
        });
        return total;
    }
    static sptr write(sptr p, eptr e, const V& v) {
        visit_case(v, [&](const auto& k, const auto& s) {
            using C = std::remove_cvref_t<decltype(k)>;
            // The included value is written as if it stood alone; no trace of the wrapping case
            // reaches the bytes, which is why reading has to try the included types by tag.
            if constexpr (C::is_inherit) {
                p = Bin<std::remove_cvref_t<decltype(s.*k.member)>>::write(p, e, s.*k.member);
            } else {
                p = Encoding::write_variant_tag(p, e, Encoding::hash_variant(k.name));
                p = write_args(p, e, s, k.members);
            }
        });
        return p;
    }
    // Tries the cases in declaration order with the tag already consumed; the first that accepts
    // the hash wins.
    static V read_after_tag(sptr_ptr c, eptr e, int64_t hash) {
        std::optional<V> out;
        parenlib::detail::for_each_index<n>([&](auto i) {
            // The return leaves only this step and the remaining cases are still visited. Without
            // the test, a later case accepting the same hash would read a second body and move the
            // cursor too far.
            if (out) {
                return;
            }
            const auto& k = std::get<i>(decl.cases);
            using C = std::remove_cvref_t<decltype(k)>;
            using S = typename C::struct_type;
            if constexpr (C::is_inherit) {
                using Included = std::remove_cvref_t<decltype(std::declval<S>().*k.member)>;
                // Only a tag mismatch is caught; a malformed body raises a different exception and
                // ends the read. The derived readers compare the hash before moving the cursor, so
                // after a miss the next case starts from the same place.
                try {
                    S s{};
                    s.*k.member = Bin<Included>::read_after_tag(c, e, hash);
                    out.emplace(std::in_place_index<i>, std::move(s));
                } catch (const Common::No_variant_match&) {
                    // None of the included type's tags: go on with the next cases.
                }
            } else if (Encoding::hash_variant(k.name) == hash) {
                out.emplace(std::in_place_index<i>, read_args<S>(c, e, k.members));
            }
        });
        if (!out) {
            throw Common::No_variant_match();
        }
        return std::move(*out);
    }

private:
    // Hands f the case description together with the struct held at the same index. The index must
    // be a compile-time constant for both std::get calls, so each case gets its own instantiation
    // of f, which is called just for the one v holds.
    template <typename F>
    static void visit_case(const V& v, F&& f) {
        parenlib::detail::for_each_index<n>([&](auto i) {
            if (v.index() == i) {
                f(std::get<i>(decl.cases), std::get<i>(v));
            }
        });
    }
};

// A polymorphic variant's full reader: its tag, then the body; an unknown tag is `Variant`.
template <typename D>
concept reads_after_tag = requires(sptr_ptr c, eptr e) {
    D::read_after_tag(c, e, int64_t{0});
};

// Inherits size and write unchanged and replaces the readers, so that both exist for every kind of
// declaration.
template <typename T>
struct derived_form : derived_bin<T, std::remove_const_t<decltype(describe(parenlib::tag<T>{}))>> {
    using base = derived_bin<T, std::remove_const_t<decltype(describe(parenlib::tag<T>{}))>>;
    using value_type = T;
    static constexpr std::string_view name = base::decl.location;

    static T read(sptr_ptr c, eptr e) {
        if constexpr (reads_after_tag<base>) {
            const int64_t hash = Encoding::read_variant_int(*c, e);
            // Arguments inside the body are read through full readers, and a derived one has
            // already converted its own mismatch, so what arrives here concerns this type's tag.
            try {
                return base::read_after_tag(c, e, hash);
            } catch (const Common::No_variant_match&) {
                Unsafe_read_c::raise_variant(name);
            }
        } else {
            return base::read(c, e);
        }
    }
    static T read_after_tag(sptr_ptr c, eptr e, int64_t hash) {
        if constexpr (reads_after_tag<base>) {
            return base::read_after_tag(c, e, hash);
        } else {
            // Reached when a polymorphic variant includes a type that has no tag of its own, such
            // as a record. This error is not caught by the search over cases, so it stops the read
            // instead of moving on.
            Unsafe_read_c::raise_variant_wrong_type(name);
        }
    }
};

}  // namespace wirepack::detail

namespace wirepack {
// Types declared with `describe` and no hand-written binary converters.
template <typename T>
struct Bin<T, std::enable_if_t<parenlib::detail::has_describe<T> && !detail::has_bin_hooks<T>>>
    : detail::derived_form<T> {};
}  // namespace wirepack
