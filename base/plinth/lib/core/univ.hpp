#pragma once

// A value of any type held together with the constructor that made it. The value comes back
// out, with its own type, only through that very constructor: two constructors never match
// each other's values, even with the same name and type.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/sexp/core/sexp.hpp"

namespace plinth::Univ {

namespace Constr {
// A constructor for values of type T: a private identity token, the value converter and a
// name. Copies share the token.
template <typename T>
struct t {
    std::shared_ptr<const char> token;
    std::function<parenlib::Sexp::t(const T&)> sexp_of;
    std::string name;
};
template <typename T>
t<T> create(std::string name, std::function<parenlib::Sexp::t(const T&)> sexp_of) {
    return {std::make_shared<const char>('\0'), std::move(sexp_of), std::move(name)};
}
template <typename T>
const std::string& name(const t<T>& c) {
    return c.name;
}
}  // namespace Constr

// The embedded pair (token, value), the constructor's name and the value's converter, which
// is called only when the S-expression is asked for.
struct t {
    std::shared_ptr<const char> token;
    std::shared_ptr<const void> value;
    std::string name;
    std::function<parenlib::Sexp::t()> sexp;
};

template <typename T>
t create(const Constr::t<T>& c, T v) {
    auto value = std::make_shared<const T>(std::move(v));
    return {c.token, value, c.name, [value, f = c.sexp_of] { return f(*value); }};
}
// The value when `c` made `u`, else none.
template <typename T>
std::optional<T> match_(const t& u, const Constr::t<T>& c) {
    if (u.token != c.token) {
        return std::nullopt;
    }
    return *static_cast<const T*>(u.value.get());
}
inline const std::string& constr_name(const t& u) {
    return u.name;
}
// The value's S-expression alone, without the name.
inline parenlib::Sexp::t sexp_of_t(const t& u) {
    return u.sexp();
}

}  // namespace plinth::Univ
