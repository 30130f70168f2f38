#pragma once

// The domain's textual names as types of their own, so that an account cannot stand where a
// user name is expected. `Make<Unit>` is the base library's string identifier under a type
// distinct per unit: the same checks, order, hashing and forms (the S-expression the atom of
// the text, the binary form a string's), the forms frozen as `Stable::V1`.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Identifier {

template <typename Unit>
struct Make {
    class t {
    public:
        const std::string& text() const noexcept { return id_.text(); }
        std::strong_ordering operator<=>(const t& o) const = default;
        bool operator==(const t& o) const = default;
        // From the binary reader, unchecked as the string identifier's.
        static t unchecked(std::string text) {
            return t(plinth::String_id::t::unchecked(std::move(text)));
        }

    private:
        friend struct Make;
        explicit t(plinth::String_id::t id) : id_(std::move(id)) {}
        plinth::String_id::t id_;
    };

    // Invalid_argument with the first rule the text breaks: whitespace at either end,
    // emptiness, a '|'.
    static t of_string(std::string_view s) { return t(plinth::String_id::of_string(s)); }
    static const std::string& to_string(const t& x) { return x.text(); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return t(plinth::String_id::t_of_sexp(s)); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return parenlib::Sexp::atom(x.text()); }
    static int compare(const t& a, const t& b) {
        return static_cast<int>(plinth::String_id::compare(a.id_, b.id_));
    }
    static bool equal(const t& a, const t& b) { return a == b; }
    static int64_t hash(const t& x) { return plinth::String_id::hash(x.id_); }
    static void pp(std::ostream& out, const t& x) { out << x.text(); }

    struct description {
        using t = Make::t;
        static int compare(const t& a, const t& b) { return Make::compare(a, b); }
        static int64_t hash(const t& x) { return Make::hash(x); }
        static parenlib::Sexp::t sexp_of_t(const t& x) { return Make::sexp_of_t(x); }
        static t t_of_sexp(const parenlib::Sexp::t& s) { return Make::t_of_sexp(s); }
    };
    // The comparison operators, `min`, `max`, `between`, the comparator, `Map`, `Set`.
    using Comparable = plinth::Comparable::Make<description>;
    // `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`.
    using Hashable = plinth::Hashable::Make<description>;

    struct Stable {
        using V1 = Make;
    };
};

}  // namespace tolvar::Identifier
