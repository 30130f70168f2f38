#pragma once

// How the curses screen turns key codes into keys; its own, reached here by its tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "curses_toolkit/key.hpp"

namespace tolvar_curses::detail::Curses_keys {

// What a key code can decode to besides a key: a mouse event waiting to be fetched.
struct Mouse {
    bool operator==(const Mouse&) const = default;
};
using Decoded = std::variant<Key::basic, Mouse>;
// The key of a code that getch returns in keypad mode.
Decoded key_of_curses_key_code(int64_t code);

// Where key codes come from: curses itself, or a script in tests.
struct Key_source {
    std::function<int64_t()> getch;
    std::function<void(int64_t)> ungetch;
};
// One read: at most one key; Esc followed by a waiting key is Alt of it. A mouse event calls
// `on_mouse` and gives no key.
std::optional<Key::t> read_key(const Key_source& source, const std::function<void()>& on_mouse);

}  // namespace tolvar_curses::detail::Curses_keys
