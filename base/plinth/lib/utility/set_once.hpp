#pragma once

// A cell that starts empty and can be filled once. Its S-expression is that of the optional
// content: "()" when empty, "(v)" when filled.

#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Set_once {

// Filling a filled cell; renders as the atom set_once.ml.Already_set.
class Already_set : public parenlib::Exception {};

template <typename A>
struct t {
    std::optional<A> value;
};

template <typename A>
t<A> create() {
    return {};
}

// Raises Already_set, leaving the content, when the cell is filled.
template <typename A, typename V>
void set_exn(t<A>& cell, V&& x) {
    if (cell.value.has_value()) {
        throw Already_set();
    }
    cell.value.emplace(std::forward<V>(x));
}

// `Error` "already set" instead of raising.
template <typename A, typename V>
Result::t<unit, std::string> set(t<A>& cell, V&& x) {
    try {
        set_exn(cell, std::forward<V>(x));
    } catch (const Already_set&) {
        return Result::Error(std::string("already set"));
    }
    return Result::Ok(unit{});
}

template <typename A>
const std::optional<A>& get(const t<A>& cell) {
    return cell.value;
}

// An empty cell raises the error of `Option.value_exn` without position or message.
template <typename A>
const A& get_exn(const t<A>& cell) {
    return Option::value_exn(cell.value);
}

template <typename F, typename A>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& cell) {
    return parenlib::Conv::sexp_of_option(std::forward<F>(sexp_of_a), cell.value);
}
template <typename R>
auto t_of_sexp(R&& a_of_sexp, const parenlib::Sexp::t& s) {
    auto value = parenlib::Conv::option_of_sexp(std::forward<R>(a_of_sexp), s);
    return t<typename decltype(value)::value_type>{std::move(value)};
}

namespace detail {
void register_exceptions();
}  // namespace detail

}  // namespace plinth::Set_once
