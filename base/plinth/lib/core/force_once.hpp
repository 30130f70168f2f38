#pragma once

// A function of no arguments that runs at most once. The cell is emptied before the call, so a
// second `force` fails even while the first call is running or after it raised. Copies share
// the cell.

#include <functional>
#include <memory>
#include <utility>

#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Force_once {

template <typename R>
struct t {
    std::shared_ptr<std::function<R()>> cell;
};

template <typename F>
auto create(F f) -> t<decltype(f())> {
    using R = decltype(f());
    return {std::make_shared<std::function<R()>>(std::move(f))};
}

// Raises Failure "Force_once.force" once the function has been taken.
template <typename R>
R force(const t<R>& x) {
    if (!*x.cell) {
        throw parenlib::Failure("Force_once.force");
    }
    std::function<R()> f = std::exchange(*x.cell, nullptr);
    return f();
}

// A cell whose function does nothing.
inline t<unit> ignore(unit = {}) {
    return create([] { return unit{}; });
}

// "<Forced>" or "<Not_forced>"; the result's converter is never called.
template <typename F, typename R>
parenlib::Sexp::t sexp_of_t(F&&, const t<R>& x) {
    return parenlib::Sexp::atom(*x.cell ? "<Not_forced>" : "<Forced>");
}

}  // namespace plinth::Force_once
