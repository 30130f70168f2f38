// The line editor's key reader over the input as its byte source, key after key until the
// end: every key consumes at least one byte, a plain key exactly its own, an escape sequence
// at least three; a parameter too long for an integer fails with Failure and reading goes on
// after it; the end of the input comes only once every byte is consumed.
#include <cstddef>
#include <string_view>
#include <variant>

#include "base/plinth/extended/lib/text/readline_input_char.hpp"
#include "base/sexp/core/exception.hpp"
#include "fuzz/fuzz_target.hpp"

CHOMPLET_FUZZ_TARGET(readline_keys) {
    namespace R = plinth_extended::Readline_input_char;
    std::size_t next = 0;
    const R::source in = [&]() -> char {
        if (next >= input.size()) {
            throw parenlib::End_of_file();
        }
        return input[next++];
    };
    while (true) {
        const std::size_t start = next;
        try {
            const R::key k = R::get(in);
            const std::size_t used = next - start;
            if (std::holds_alternative<R::Char>(k) || std::holds_alternative<R::Newline>(k) ||
                std::holds_alternative<R::Tab>(k) || std::holds_alternative<R::Eof>(k) ||
                std::holds_alternative<R::Backspace>(k)) {
                fuzz::require(used == 1, "a plain key is one byte");
                fuzz::require(input[start] != 27, "a plain key is no escape");
            } else {
                fuzz::require(used >= 3 && input[start] == 27,
                              "an escape sequence is ESC and at least two bytes");
            }
        } catch (const parenlib::End_of_file&) {
            fuzz::require(next == input.size(), "the end comes after every byte");
            return;
        } catch (const parenlib::Failure&) {
            fuzz::require(next > start, "a refused sequence consumes its bytes");
        }
    }
}
