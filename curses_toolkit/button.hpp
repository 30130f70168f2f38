#pragma once

// The mouse button of a click, and whether it was a double click.

#include <string>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar_curses::Button {

enum class t {
    Button1,
    Button1_double_clicked,
    Button2,
    Button2_double_clicked,
    Button3,
    Button3_double_clicked
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("button.T.t", "Button1", "Button1_double_clicked",
                                         "Button2", "Button2_double_clicked", "Button3",
                                         "Button3_double_clicked");
}

parenlib::Sexp::t sexp_of_t(const t& b);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
std::string to_string(const t& b);
// "of_string failed on %s with %s" for anything but one of the six names.
t of_string(const std::string& s);

}  // namespace tolvar_curses::Button
