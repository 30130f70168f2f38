#pragma once

// The domain's textual names as types of their own, so that an account cannot stand where a
// user name is expected. `Make<Unit>` is the base library's string identifier under a type
// distinct per unit: the same checks, order, hashing and forms (the S-expression the atom of
// the text, the binary form a string's, read back unchecked), the forms frozen as
// `Stable::V1`. Its binary converters (`Account::Bin_io`), its comparison and hash groups,
// maps, sets, tables and hash sets with their binary forms, are its own members
// (`Account::Map::Bin_io<V>`, `Account::Hash_set`).

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace tolvar::Identifier {

template <typename Unit>
struct Make;

namespace detail {
// A unit's identifier; outside `Make`, so that the bundles `Make` derives from can name it.
template <typename Unit>
class id {
public:
    const std::string& text() const noexcept { return id_.text(); }
    std::strong_ordering operator<=>(const id& o) const = default;
    bool operator==(const id& o) const = default;
    // From the binary reader, unchecked as the string identifier's.
    static id unchecked(std::string text) {
        return id(plinth::String_id::t::unchecked(std::move(text)));
    }

private:
    friend struct Make<Unit>;
    explicit id(plinth::String_id::t s) : id_(std::move(s)) {}
    plinth::String_id::t id_;
};
}  // namespace detail

// The binary form of a unit's identifiers: their string's form, read back unchecked.
template <typename Unit>
struct Bin_form {
    using value_type = detail::id<Unit>;
    using El = wirepack::Bin<std::string>;
    static constexpr std::string_view name = El::name;
    static int64_t size(const value_type& x) { return El::size(x.text()); }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const value_type& x) {
        return El::write(p, e, x.text());
    }
    static value_type read(wirepack::sptr_ptr c, wirepack::eptr e) {
        return value_type::unchecked(El::read(c, e));
    }
    [[noreturn]] static value_type read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

namespace detail {
// The key description: the string identifier's order and hash (those of the text), its
// S-expression forms, and the binary converters.
template <typename Unit>
struct description : wirepack::Binable::S<id<Unit>, Bin_form<Unit>> {
    using t = id<Unit>;
    static int compare(const t& a, const t& b) {
        return static_cast<int>(plinth::String::compare(a.text(), b.text()));
    }
    static int64_t hash(const t& x) { return plinth::String::hash(x.text()); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Sexp::atom(x.text()); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Make<Unit>::t_of_sexp(s); }
};
}  // namespace detail

// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set` (with
// `Bin_io`), `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`
// come from the bundles, also named `Comparable` and `Hashable`.
template <typename Unit>
struct Make : plinth::Comparable::Make_binable<detail::description<Unit>>,
              plinth::Hashable::Make_binable<detail::description<Unit>> {
    using t = detail::id<Unit>;
    using description = detail::description<Unit>;
    using Comparable = plinth::Comparable::Make_binable<description>;
    using Hashable = plinth::Hashable::Make_binable<description>;

    // Invalid_argument with the first rule the text breaks: whitespace at either end,
    // emptiness, a '|'.
    static t of_string(std::string_view s) { return t(plinth::String_id::of_string(s)); }
    static const std::string& to_string(const t& x) { return x.text(); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return t(plinth::String_id::t_of_sexp(s)); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return description::sexp_of_t(x); }
    static int compare(const t& a, const t& b) { return description::compare(a, b); }
    static int64_t hash(const t& x) { return description::hash(x); }
    static void pp(std::ostream& out, const t& x) { out << x.text(); }
    // The nine binary converters.
    using Bin_io = wirepack::Binable::S<t, Bin_form<Unit>>;

    struct Stable {
        using V1 = Make;
    };
};

}  // namespace tolvar::Identifier
