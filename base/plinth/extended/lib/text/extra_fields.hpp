#pragma once

// Records read from S-expressions that hold fields the record does not know: the read
// succeeds and keeps the unknown names so that the caller can report them.

#include <algorithm>
#include <string>
#include <vector>

#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Extra_fields {

// An S-expression that is not a list of lists each headed by an atom.
class Not_a_record_type : public parenlib::Exn_magic::exn<Not_a_record_type, parenlib::Sexp::t> {
    using exn::exn;

public:
    const parenlib::Sexp::t& sexp() const { return std::get<0>(carried()); }
};

namespace detail {

// The field names of the record S-expression `s`, in order.
inline std::vector<std::string> field_names(const parenlib::Sexp::t& s) {
    if (s.is_atom()) {
        throw Not_a_record_type(s);
    }
    std::vector<std::string> names;
    names.reserve(s.items().size());
    for (const parenlib::Sexp::t& field : s.items()) {
        if (field.is_atom() || field.items().empty() || field.items()[0].is_list()) {
            throw Not_a_record_type(s);
        }
        names.push_back(field.items()[0].text());
    }
    return names;
}

inline void register_exceptions() {
    parenlib::Exn_magic::register1<Not_a_record_type>("extra_fields.Not_a_record_type",
                                                      [](const parenlib::Sexp::t& s) { return s; });
}

}  // namespace detail

// `D` describes the inner type: `typename D::t`, `D::t_of_sexp`, `D::sexp_of_t`.
template <typename D>
struct Make {
    struct t {
        typename D::t value;
        // Unknown names of the S-expression read, in its order; empty when not read.
        std::vector<std::string> extra_fields;
        bool operator==(const t&) const = default;
    };

    // Unknown fields are allowed on this thread only, so readers elsewhere still refuse them.
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        typename D::t value = [&] {
            parenlib::Conv::Extra_fields_allowed allowed;
            return D::t_of_sexp(s);
        }();
        const std::vector<std::string> known = detail::field_names(D::sexp_of_t(value));
        std::vector<std::string> extra;
        for (std::string& name : detail::field_names(s)) {
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                extra.push_back(std::move(name));
            }
        }
        return {std::move(value), std::move(extra)};
    }

    static parenlib::Sexp::t sexp_of_t(const t& x) { return D::sexp_of_t(x.value); }
};

}  // namespace plinth_extended::Extra_fields
