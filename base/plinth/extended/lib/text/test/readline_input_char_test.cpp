/*
 * Checks how bytes pulled one at a time from a source become keys. The sources here run over fixed
 * strings and count what is taken, which lets the tests check that decoding stops exactly at the
 * end of one key. They also cover undecoded reading, input that ends too early, and a numeric
 * parameter too large to hold.
 */
#include "base/plinth/extended/lib/text/readline_input_char.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace {

namespace K = plinth_extended::Readline_input_char;

// A source over `bytes` that raises End_of_file after them; `used` counts the bytes taken.
K::source readline_key_bytes(const std::string& bytes, size_t* used) {
    // The bytes are copied into the source, but the counter is held by pointer and must outlive
    // it.
    return [bytes, used] {
        if (*used >= bytes.size()) {
            throw parenlib::End_of_file();
        }
        return bytes[(*used)++];
    };
}

TEST(ReadlineInputCharTest, DecodesOneKeyAndNoMore) {
    struct Case {
        std::string bytes;
        K::key expected;
        // Less than the length of `bytes` where a later byte must stay unread: "\nx" takes 1.
        size_t used;
    };
    const std::optional<int64_t> none;
    // An unknown escape reports its characters apart from its numbers: "[1;5A" gives "[A", 1 and
    // 5, and an absent number is none. In the unknown rows with a digit before "~", one digit
    // stays in the text and the "~" is dropped, so "[15~" gives "[1" and 5. The NUL row needs the
    // count constructor because a literal would end at the NUL, and the last literal is split
    // because "ab" would otherwise extend the hex escape.
    const std::vector<Case> cases = {
        {"a", K::Char{'a'}, 1},
        {std::string(1, '\0'), K::Char{'\0'}, 1},
        {"\x01", K::Char{1}, 1},
        {"\x08", K::Char{8}, 1},
        {"\r", K::Char{'\r'}, 1},
        {"\x7f", K::Backspace{}, 1},
        {"\x04", K::Eof{}, 1},
        {"\t", K::Tab{}, 1},
        {"\nx", K::Newline{}, 1},
        {"\x1b[A", K::Up{}, 3},
        {"\x1b[1Ax", K::Up{}, 4},
        {"\x1b[B", K::Down{}, 3},
        {"\x1b[1B", K::Down{}, 4},
        {"\x1b[C", K::Right{}, 3},
        {"\x1b[D", K::Left{}, 3},
        {"\x1b[3~", K::Delete{}, 4},
        {"\x1bOH", K::Home{}, 3},
        {"\x1bOF", K::End{}, 3},
        {"\x1b[2A", K::Unknown_escape{{"[A", 2, none}}, 4},
        {"\x1b[1;5A", K::Unknown_escape{{"[A", 1, 5}}, 6},
        {"\x1b[15~", K::Unknown_escape{{"[1", 5, none}}, 5},
        {"\x1b[3;2~", K::Unknown_escape{{"[2", 3, none}}, 6},
        {"\x1b[;~", K::Unknown_escape{{"[~", none, none}}, 4},
        {"\x1b[1;2;x", K::Unknown_escape{{"[;", 1, 2}}, 6},
        {"\x1b[H", K::Unknown_escape{{"[H", none, none}}, 3},
        {"\x1b[1~", K::Unknown_escape{{"[1", none, none}}, 4},
        {"\x1bO1H", K::Unknown_escape{{"OH", 1, none}}, 4},
        {"\x1b"
         "ab",
         K::Unknown_escape{{"ab", none, none}}, 3},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        EXPECT_EQ(K::get(readline_key_bytes(c.bytes, &used)), c.expected)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
    }
}

// The raw reader hands out the bytes of a sequence one by one, escape byte included.
TEST(ReadlineInputCharTest, RawBytesAreNotDecoded) {
    size_t used = 0;
    const K::source in = readline_key_bytes("\x1b[A\x7f", &used);
    // The same source serves all the calls, so each continues where the last one stopped; 0x7f
    // comes through as a byte, where `get` would return Backspace.
    for (const char expected : {'\x1b', '[', 'A', '\x7f'}) {
        EXPECT_EQ(K::char_(in), expected);
    }
    EXPECT_EQ(used, 4U);
    EXPECT_THROW(K::char_(in), parenlib::End_of_file);
}

TEST(ReadlineInputCharTest, EndOfInputInsideASequenceOrAtTheStart) {
    // Every proper prefix of a sequence must raise the source's own exception instead of yielding
    // a partial key.
    for (const std::string bytes : {"", "\x1b", "\x1b[", "\x1b[1;"}) {
        size_t used = 0;
        EXPECT_THROW(K::get(readline_key_bytes(bytes, &used)), parenlib::End_of_file)
            << testing::PrintToString(bytes);
    }
}

TEST(ReadlineInputCharTest, ParameterTooLongFails) {
    size_t used = 0;
    // The digits exceed what a 64-bit integer can hold, and this must raise Failure, not wrap to
    // some other number.
    EXPECT_THROW(K::get(readline_key_bytes("\x1b[99999999999999999999999A", &used)),
                 parenlib::Failure);
}

}  // namespace
