/*
 * Defines the value types for key presses and describes them to the serialisation library. A press
 * is either a plain basic key or Alt around one, so Alt cannot nest. The `describe` functions give
 * the names and fields from which the S-expression forms are derived; display text and comparison
 * are declared here and written by hand in key.cpp.
 */
#pragma once

// One key press: a basic key, or Alt held with one.

#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar_curses::Key {

// The letter of a Ctrl key; i and m are Tab and Enter.
enum class control_chars { a, b, c, d, e, f, g, h, j, k, l, n, o, p, q, r, s, t, u, v, w, x, y, z };
// The names stand in the order of the enumerators, and the letter table in key.cpp follows the
// same order, so a change to one means a change to all three.
constexpr auto describe(parenlib::tag<control_chars>) {
    return parenlib::poly_enumeration<control_chars>(
        "key.M.control_chars", "a", "b", "c", "d", "e", "f", "g", "h", "j", "k", "l", "n", "o", "p",
        "q", "r", "s", "t", "u", "v", "w", "x", "y", "z");
}

struct Char {
    char c = 0;
    bool operator==(const Char&) const = default;
};
struct Ctrl {
    control_chars c = control_chars::a;
    bool operator==(const Ctrl&) const = default;
};
struct F {
    int64_t n = 0;
    bool operator==(const F&) const = default;
};
// Carries a bare number, which is all its text shows: 300 reads <STRANGE300>.
struct Strange {
    int64_t n = 0;
    bool operator==(const Strange&) const = default;
};
// The keys without payload.
struct Up {
    bool operator==(const Up&) const = default;
};
struct Down {
    bool operator==(const Down&) const = default;
};
struct Left {
    bool operator==(const Left&) const = default;
};
struct Right {
    bool operator==(const Right&) const = default;
};
struct Page_up {
    bool operator==(const Page_up&) const = default;
};
struct Page_down {
    bool operator==(const Page_down&) const = default;
};
struct Enter {
    bool operator==(const Enter&) const = default;
};
struct Esc {
    bool operator==(const Esc&) const = default;
};
struct Tab {
    bool operator==(const Tab&) const = default;
};
struct Shift_tab {
    bool operator==(const Shift_tab&) const = default;
};
struct Backspace {
    bool operator==(const Backspace&) const = default;
};
struct Delete {
    bool operator==(const Delete&) const = default;
};

using basic = std::variant<Char, Ctrl, F, Up, Down, Left, Right, Page_up, Page_down, Enter, Esc,
                           Tab, Shift_tab, Backspace, Delete, Strange>;
// The cases follow the order of `basic`. A new key also needs its entries in the two name tables
// of key.cpp and, if it has a payload, a branch in `has_payload`, `payload_compare` and
// `to_string_basic`.
constexpr auto describe(parenlib::tag<basic>) {
    using parenlib::case_;
    return parenlib::poly_variant<basic>(
        "key.M.basic", case_<Char>("Char", &Char::c), case_<Ctrl>("Ctrl", &Ctrl::c),
        case_<F>("F", &F::n), case_<Up>("Up"), case_<Down>("Down"), case_<Left>("Left"),
        case_<Right>("Right"), case_<Page_up>("Page_up"), case_<Page_down>("Page_down"),
        case_<Enter>("Enter"), case_<Esc>("Esc"), case_<Tab>("Tab"), case_<Shift_tab>("Shift_tab"),
        case_<Backspace>("Backspace"), case_<Delete>("Delete"),
        case_<Strange>("Strange", &Strange::n));
}

// A type of its own, so that the variant tells a plain key from the same key held with Alt.
struct Basic {
    basic k;
    bool operator==(const Basic&) const = default;
};
struct Alt {
    basic k;
    bool operator==(const Alt&) const = default;
};
using t = std::variant<Basic, Alt>;
constexpr auto describe(parenlib::tag<t>) {
    // `inherit` puts the plain keys' alternatives beside Alt under their own names, which is also
    // how `compare` ranks them.
    return parenlib::poly_variant<t>("key.M.t", parenlib::inherit(&Basic::k),
                                     parenlib::case_<Alt>("Alt", &Alt::k));
}

inline t of_basic(basic k) {
    return Basic{std::move(k)};
}
inline t alt(basic k) {
    return Alt{std::move(k)};
}

parenlib::Sexp::t sexp_of_control_chars(const control_chars& c);
control_chars control_chars_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_basic(const basic& k);
basic basic_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& k);
// The tag has a default, so a direct call passes only the S-expression.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

struct To_string_options {
    // "C-" and "A-" instead of "Ctrl-" and "<Alt>-".
    bool short_ = false;
};
// Ctrl with J reads Ctrl-J, or C-J when short; keys such as <Up> read the same either way.
std::string to_string(const t& k, To_string_options o = {});
std::string to_string_basic(const basic& k, To_string_options o = {});

// Payload-free keys first, then by name code, then by payload.
int64_t compare_control_chars(control_chars a, control_chars b);
// The result is -1, 0 or 1, as for the other two comparisons: Char 'a' against Char 'b' gives -1.
int64_t compare_basic(const basic& a, const basic& b);
int64_t compare(const t& a, const t& b);

}  // namespace tolvar_curses::Key
