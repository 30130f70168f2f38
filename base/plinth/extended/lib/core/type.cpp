/*
 * Matches representation trees node by node and makes the leaves for the eight base types. Each
 * maker pairs a kind tag with a C++ type by hand, and the two must agree, since `same_node` sees
 * tags and names but not static types.
 */
#include "base/plinth/extended/lib/core/type.hpp"

namespace plinth_extended::Type::Rep {

namespace detail {

bool same_node(const node& a, const node& b) {
    if (a.k != b.k) {
        return false;
    }
    // Names are compared as pointers to their cells, so equal type names in text do not count, and
    // the parameters are not looked at.
    if (a.k == kind::Named || a.k == kind::Named_opaque) {
        return a.name == b.name;
    }
    // Same kind, so the same number of components.
    bool match = true;
    for (size_t i = 0; i < a.components.size(); ++i) {
        // The recursive call stands left of &&; with `match` first, the pairs after a mismatch
        // would be skipped.
        match = same_node(*a.components[i], *b.components[i]) && match;
    }
    return match;
}

}  // namespace detail

t<int64_t> int_() {
    return detail::access::make<int64_t>(detail::kind::Int);
}
t<int32_t> int32() {
    return detail::access::make<int32_t>(detail::kind::Int32);
}
t<char> char_() {
    return detail::access::make<char>(detail::kind::Char);
}
t<double> float_() {
    return detail::access::make<double>(detail::kind::Float);
}
t<std::string> string() {
    return detail::access::make<std::string>(detail::kind::String);
}
t<bool> bool_() {
    return detail::access::make<bool>(detail::kind::Bool);
}
t<std::monostate> unit() {
    return detail::access::make<std::monostate>(detail::kind::Unit);
}
t<parenlib::Sexp::t> sexp() {
    return detail::access::make<parenlib::Sexp::t>(detail::kind::Sexp);
}

}  // namespace plinth_extended::Type::Rep
