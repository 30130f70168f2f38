/*
 * Feeds text to a line buffer in pieces and checks that the callback receives whole lines, without
 * their end character, wherever the pieces were cut. Text after the last end character is held
 * until flush hands it over as a line. The first test goes one level lower, to the search for an
 * end character within a range.
 */
#include "base/plinth/extended/lib/system/process/line_buffer.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace {

namespace Lb = plinth_extended::Shell::line_buffer;

TEST(LineBuffer, NlBetween) {
    struct Nl_case {
        std::string s;
        int64_t pos;
        int64_t len;
        std::optional<int64_t> expected;
    };
    // The result is an index into the whole string, not an offset from pos: searching a\nb\ncd
    // from 3 gives 3. A length of 0 finds nothing, even with a newline right at pos.
    const std::vector<Nl_case> cases = {
        {"abcd", 0, 4, std::nullopt},     {"a\nb\ncd", 0, 6, 1},        {"a\nb\ncd", 3, 3, 3},
        {"a\nb\ncd", 4, 2, std::nullopt}, {"a\nb", 1, 0, std::nullopt},
    };
    for (const Nl_case& c : cases) {
        EXPECT_EQ(Lb::detail::nl_between(c.s, '\n', c.pos, c.len), c.expected)
            << c.s << " " << c.pos << " " << c.len;
    }
}

// Each chunk added with `add_string`, then one final flush.
TEST(LineBuffer, ChunksToLines) {
    struct Chunks_case {
        std::vector<std::string> chunks;
        char eol;
        std::vector<std::string> lines;
    };
    // Text that ends in the end character leaves nothing for the final flush, so no empty line
    // follows it, while two newlines alone do give two empty lines. With a comma as the end
    // character, a newline is ordinary text.
    const std::vector<Chunks_case> cases = {
        {{"abcd\nas\nere\n"}, '\n', {"abcd", "as", "ere"}},
        {{"ab", "cd", "\nas\n", "ere\n"}, '\n', {"abcd", "as", "ere"}},
        {{"no new\nline", " at the end"}, '\n', {"no new", "line at the end"}},
        {{"a new line", " at the end\n"}, '\n', {"a new line at the end"}},
        {{"\n\n"}, '\n', {"", ""}},
        {{}, '\n', {}},
        {{"a\nb,c", ",d"}, ',', {"a\nb", "c", "d"}},
    };
    for (const Chunks_case& c : cases) {
        std::vector<std::string> lines;
        // The callback holds a reference to lines, which must therefore outlive the buffer.
        Lb::t b =
            Lb::create([&](const std::string& line) { lines.push_back(line); }, {.eol = c.eol});
        for (const std::string& chunk : c.chunks) {
            Lb::add_string(b, chunk);
        }
        Lb::flush(b);
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.chunks);
    }
}

TEST(LineBuffer, CharsAndSubstrings) {
    std::vector<std::string> lines;
    Lb::t b = Lb::create([&](const std::string& line) { lines.push_back(line); });
    Lb::add_char(b, '\n');
    Lb::add_char(b, 'x');
    // Takes 3 bytes from index 2, y\nz: the y completes the x already held, and the z waits for
    // the flush.
    Lb::add_substring(b, "--y\nz--", 2, 3);
    Lb::flush(b);
    // Nothing is held any more, so this second flush must not add an empty line.
    Lb::flush(b);
    EXPECT_EQ(lines, (std::vector<std::string>{"", "xy", "z"}));
    // Position 2 plus length 2 runs past the 3 bytes of the string.
    EXPECT_THROW(Lb::add_substring(b, "abc", 2, 2), parenlib::Invalid_argument);
}

}  // namespace
