#pragma once

// The atoms of a declaration's field or constructor names, shared between conversions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::detail {

// The atoms of `names`. They are made once per declaration type `Decl` and then shared (nodes
// are immutable); but names belong to the declaration, not to its type, so a declaration whose
// names differ from the cached ones gets atoms of its own, made in `own`.
template <typename Decl, std::size_t N>
const std::array<Sexp::t, N>& name_atoms(const std::array<std::string_view, N>& names,
                                         std::array<Sexp::t, N>& own) {
    auto make = [&](std::array<Sexp::t, N>& out) {
        for (std::size_t i = 0; i < N; ++i) {
            out[i] = Sexp::atom(names[i]);
        }
    };
    static const std::array<Sexp::t, N> cached = [&] {
        std::array<Sexp::t, N> out;
        make(out);
        return out;
    }();
    for (std::size_t i = 0; i < N; ++i) {
        if (cached[i].text() != names[i]) {
            make(own);
            return own;
        }
    }
    return cached;
}

// The index of the name of the enumerator whose value is `value`, among `count` names;
// Invalid_argument "<location>: no constructor has the value <value>" outside 0..count-1.
std::size_t enumerator_index(std::string_view location, int64_t value, std::size_t count);

}  // namespace parenlib::detail
