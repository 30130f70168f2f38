/*
 * Maps a code read from curses to a toolkit key, or to Mouse for a mouse event. Codes from 0 to
 * 255 are taken as bytes with the control characters picked out, and larger ones are matched
 * against the curses KEY_ constants. The result depends on the code alone, which lets
 * curses_screen.cpp compute it once for 0 to 511 and look keys up from there.
 */
#include "curses_toolkit/detail/curses_keys.hpp"

// After the toolkit's headers: the curses header defines macros named like their operations.
#include <curses.h>

namespace tolvar_curses::detail::Curses_keys {

Decoded key_of_curses_key_code(int64_t code) {
    namespace K = Key;
    static constexpr K::control_chars letters[] = {
        K::control_chars::a, K::control_chars::b, K::control_chars::c, K::control_chars::d,
        K::control_chars::e, K::control_chars::f, K::control_chars::g, K::control_chars::h};
    // The letter tables skip i and m because Ctrl-I sends 9 and Ctrl-M sends 13, the same codes as
    // Tab and Enter. Code 10 is after_tab[0], Ctrl-J.
    static constexpr K::control_chars after_tab[] = {K::control_chars::j, K::control_chars::k,
                                                     K::control_chars::l};
    static constexpr K::control_chars after_enter[] = {
        K::control_chars::n, K::control_chars::o, K::control_chars::p, K::control_chars::q,
        K::control_chars::r, K::control_chars::s, K::control_chars::t, K::control_chars::u,
        K::control_chars::v, K::control_chars::w, K::control_chars::x, K::control_chars::y,
        K::control_chars::z};
    if (code == 0) {
        return K::Char{0};
    }
    if (code >= 1 && code <= 8) {
        return K::Ctrl{letters[code - 1]};
    }
    if (code == 9) {
        return K::Tab{};
    }
    if (code >= 10 && code <= 12) {
        return K::Ctrl{after_tab[code - 10]};
    }
    if (code == 13) {
        return K::Enter{};
    }
    if (code >= 14 && code <= 26) {
        return K::Ctrl{after_enter[code - 14]};
    }
    if (code == 27) {
        return K::Esc{};
    }
    if (code >= 28 && code <= 255) {
        // Where char is signed, 200 becomes -56; the byte is the same.
        return K::Char{static_cast<char>(code)};
    }
    if (code >= KEY_F0 && code <= KEY_F0 + 62) {
        return K::F{code - KEY_F0};
    }
    switch (code) {
    case KEY_DOWN:
        return K::Down{};
    case KEY_UP:
        return K::Up{};
    case KEY_LEFT:
        return K::Left{};
    case KEY_RIGHT:
        return K::Right{};
    case KEY_BACKSPACE:
        return K::Backspace{};
    case KEY_DC:
        return K::Delete{};
    case KEY_NPAGE:
        return K::Page_down{};
    case KEY_PPAGE:
        return K::Page_up{};
    case KEY_STAB:
    case KEY_BTAB:
        return K::Shift_tab{};
    case KEY_MOUSE:
        return Mouse{};
    default:
        // Keeps the code, so the caller can still tell unknown keys apart.
        return K::Strange{code};
    }
}

}  // namespace tolvar_curses::detail::Curses_keys
