/*
 * Turns bytes drawn from a `source` into editor keys. `get` reads one byte and maps it directly,
 * or on ESC lets `parse_esc` read the rest of the sequence and then matches its code and
 * parameters against the known keys. No state is kept between calls, so the position in the input
 * lives in the source alone.
 */
#include "base/plinth/extended/lib/text/readline_input_char.hpp"

#include <charconv>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Readline_input_char {

namespace {

// No digits means no parameter, which differs from an explicit 0. The caller collects digits only,
// so the conversion can fail only when the value exceeds 64 bits.
std::optional<int64_t> parameter(const std::string& digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        throw parenlib::Failure("readline_input_char: parameter too long: " + digits);
    }
    return v;
}

// An explicit count of 1 means the same as none: ESC [ 1 A is Up just like ESC [ A.
bool absent_or_one(const std::optional<int64_t>& p) {
    return !p || *p == 1;
}

}  // namespace

source stdin_source() {
    return [] {
        std::optional<char> c = plinth::In_channel::input_char(plinth::In_channel::stdin_());
        if (!c) {
            throw parenlib::End_of_file();
        }
        return *c;
    };
}

char char_(const source& in) {
    return in();
}

escape parse_esc(const source& in) {
    const char lead = in();
    std::string first;
    std::string second;
    first.reserve(4);
    second.reserve(4);
    std::string* current = &first;
    char final_char = 0;
    for (;;) {
        const char c = in();
        if (c >= '0' && c <= '9') {
            current->push_back(c);
            continue;
        }
        // Only the first semicolon separates; a second one ends the sequence as its final
        // character.
        if (c == ';' && current == &first) {
            current = &second;
            continue;
        }
        // In sequences ended by "~" the number names the key, so its first digit becomes the final
        // character and the other digits stay as the parameter. ESC [ 3 ~ gives the code "[3" with
        // no parameter, and ESC [ 1 5 ~ gives "[1" with parameter 5.
        if (c == '~' && !current->empty()) {
            final_char = current->front();
            current->erase(0, 1);
            break;
        }
        final_char = c;
        break;
    }
    return {std::string{lead, final_char}, parameter(first), parameter(second)};
}

key get(const source& in) {
    const char c = in();
    switch (static_cast<unsigned char>(c)) {
    case 27: {
        escape e = parse_esc(in);
        if (!e.second && absent_or_one(e.first)) {
            if (e.code == "[A")
                return Up{};
            if (e.code == "[B")
                return Down{};
            if (e.code == "[C")
                return Right{};
            if (e.code == "[D")
                return Left{};
            if (e.code == "[3")
                return Delete{};
        }
        if (!e.first && !e.second) {
            if (e.code == "OH")
                return Home{};
            if (e.code == "OF")
                return End{};
        }
        return Unknown_escape{std::move(e)};
    }
    case 127:
        return Backspace{};
    case 4:
        return Eof{};
    case 9:
        return Tab{};
    case 10:
        return Newline{};
    default:
        // Every other byte lands here, including carriage return and each single byte of a
        // multi-byte UTF-8 character.
        return Char{c};
    }
}

}  // namespace plinth_extended::Readline_input_char
