#pragma once

// Helpers shared by the game's tests.

#include <exception>
#include <functional>
#include <string>

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace varadezoz_aro::test {

// The machine form of what `f` raised, or "" when it returned.
inline std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "";
}

}  // namespace varadezoz_aro::test
