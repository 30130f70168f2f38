#pragma once

// The skeletons of a module's binary form, spelled once (macros, because they name the
// module's own `Bin_form` and `Bin_io`):
//
//   TOLVAR_BIN_FORM(t, "module.t")    a form written by hand: `struct Bin_form` whose `size`,
//                                     `write` and `read` the .cpp defines (`Bin_form::size`,
//                                     ...), that has no constructor tags, and
//                                     `Bin_io = wirepack::Binable::S<t, Bin_form>`;
//   TOLVAR_STABLE_BIN_IO(M, t[, F])   `Bin_io = wirepack::Binable::S<t[, F]>` of the module M,
//                                     offered also as `M::Stable::V1::Bin_io`;
//   TOLVAR_BIN_IO_OF(M)               `M::Bin_io`, the nine converters of `M::t` in its own
//                                     form, for the inner modules of a _bin.hpp.
// A record form written by hand whose fields are each in a form of their own is
// `Bin_fields::form<t, name, Bin_fields::slot<&t::a, Form_a>, ...>`: the fields in the order
// listed, no tags.

#include <cstdint>
#include <string_view>
#include <utility>

#include "base/wirepack/lib/binable.hpp"

#define TOLVAR_BIN_FORM(T, NAME)                                                                   \
    struct Bin_form {                                                                              \
        using value_type = T;                                                                      \
        static constexpr std::string_view name = NAME;                                             \
        static int64_t size(const T& x);                                                           \
        static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const T& x);               \
        static T read(wirepack::sptr_ptr c, wirepack::eptr e);                                     \
        [[noreturn]] static T read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {        \
            wirepack::Unsafe_read_c::raise_variant_wrong_type(name);                               \
        }                                                                                          \
    };                                                                                             \
    using Bin_io = wirepack::Binable::S<T, Bin_form>;

#define TOLVAR_STABLE_BIN_IO(M, ...)                                                               \
    using Bin_io = wirepack::Binable::S<__VA_ARGS__>;                                              \
    namespace Stable::V1 {                                                                         \
    using M::Bin_io;                                                                               \
    }

#define TOLVAR_BIN_IO_OF(M)                                                                        \
    namespace M {                                                                                  \
    using Bin_io = wirepack::Binable::S<t>;                                                        \
    }

namespace tolvar::Bin_fields {

template <auto Member, typename Form>
struct slot {
    static constexpr auto member = Member;
    using form = Form;
};

template <typename T, const std::string_view& Name, typename... Slots>
struct form {
    using value_type = T;
    static constexpr std::string_view name = Name;
    static int64_t size(const T& x) { return (Slots::form::size(x.*Slots::member) + ... + 0); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const T& x) {
        ((p = Slots::form::write(p, e, x.*Slots::member)), ...);
        return p;
    }
    static T read(wirepack::sptr_ptr c, wirepack::eptr e) {
        T x;
        ((x.*Slots::member = Slots::form::read(c, e)), ...);
        return x;
    }
    [[noreturn]] static T read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

}  // namespace tolvar::Bin_fields
