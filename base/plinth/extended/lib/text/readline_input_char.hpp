#pragma once

// The keys of the line editor, read from a byte source one key at a time: a byte, or an
// escape sequence decoded into its two-character code and up to two decimal parameters.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace plinth_extended::Readline_input_char {

// The next byte; raises End_of_file at the end of the input.
using source = std::function<char()>;
// The process's buffered standard input.
source stdin_source();

// The character after ESC followed by the sequence's final character, and the parameters
// that carried digits.
struct escape {
    std::string code;
    std::optional<int64_t> first;
    std::optional<int64_t> second;
    bool operator==(const escape&) const = default;
};

struct Char {
    char c = 0;
    bool operator==(const Char&) const = default;
};
struct Newline {
    bool operator==(const Newline&) const = default;
};
struct Tab {
    bool operator==(const Tab&) const = default;
};
struct Eof {
    bool operator==(const Eof&) const = default;
};
struct Backspace {
    bool operator==(const Backspace&) const = default;
};
struct Up {
    bool operator==(const Up&) const = default;
};
struct Down {
    bool operator==(const Down&) const = default;
};
struct Right {
    bool operator==(const Right&) const = default;
};
struct Left {
    bool operator==(const Left&) const = default;
};
struct Home {
    bool operator==(const Home&) const = default;
};
struct End {
    bool operator==(const End&) const = default;
};
struct Delete {
    bool operator==(const Delete&) const = default;
};
struct Unknown_escape {
    escape e;
    bool operator==(const Unknown_escape&) const = default;
};
using key = std::variant<Char, Newline, Tab, Eof, Backspace, Up, Down, Right, Left, Home, End,
                         Delete, Unknown_escape>;

// The next byte as it is, not decoded into a key; End_of_file at the end of the input.
char char_(const source& in);
// The rest of an escape sequence whose ESC was read. There is no time-out: the two bytes
// after ESC always belong to the sequence. End_of_file inside it loses what was read;
// Failure for a parameter too long for an integer.
escape parse_esc(const source& in);
// The bytes of one key.
key get(const source& in);

}  // namespace plinth_extended::Readline_input_char
