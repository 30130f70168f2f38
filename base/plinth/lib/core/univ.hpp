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

// A value paired with the identity token of the constructor that embedded it.
struct embedded {
    std::shared_ptr<const char> token;
    std::shared_ptr<const void> value;
};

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
// `v` paired with the token of `c`.
template <typename T>
embedded emb(const t<T>& c, T v) {
    return {c.token, std::make_shared<const T>(std::move(v))};
}
// The value of `e` when `c` embedded it (the tokens are the same object), else none.
template <typename T>
std::optional<T> prj(const t<T>& c, const embedded& e) {
    if (e.token != c.token) {
        return std::nullopt;
    }
    return *static_cast<const T*>(e.value.get());
}
}  // namespace Constr

// The embedded pair, the constructor's name and the value's converter, which is called only
// when the S-expression is asked for.
struct t {
    Univ::embedded embedded;
    std::string name;
    std::function<parenlib::Sexp::t()> sexp;
};

template <typename T>
t create(const Constr::t<T>& c, T v) {
    Univ::embedded e = Constr::emb(c, std::move(v));
    auto value = std::static_pointer_cast<const T>(e.value);
    return {std::move(e), c.name, [value, f = c.sexp_of] { return f(*value); }};
}
// The value when `c` made `u`, else none.
template <typename T>
std::optional<T> match_(const t& u, const Constr::t<T>& c) {
    return Constr::prj(c, u.embedded);
}
inline const std::string& constr_name(const t& u) {
    return u.name;
}
// The value's S-expression alone, without the name.
inline parenlib::Sexp::t sexp_of_t(const t& u) {
    return u.sexp();
}

}  // namespace plinth::Univ
