/*
 * Reports the screen driver's errors as parenlib::Failure, the check doing so through the function
 * that joins message parts.
 */
#include "curses_toolkit/ncurses.hpp"

namespace tolvar_curses::Ncurses {

void error(std::initializer_list<std::string_view> parts) {
    std::string message;
    for (std::string_view p : parts) {
        message += p;
    }
    throw parenlib::Failure(message);
}

void _check(std::string_view text, bool ok) {
    if (!ok) {
        error({text});
    }
}

}  // namespace tolvar_curses::Ncurses
