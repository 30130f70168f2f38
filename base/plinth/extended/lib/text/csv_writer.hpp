#pragma once

// CSV lines: a field is quoted when it starts or ends with a space or tab, or holds the quote
// character, the separator, a line feed or a carriage return; quotes inside are doubled.
// Written lines end in "\r\n".

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plinth_extended::Csv_writer {

struct options {
    char quote = '"';
    char sep = ',';
};

// Every line's form followed by "\r\n" (an empty line gives "\r\n" alone), through one
// buffer that grows to the longest line. No flush.
void output_lines(std::FILE* oc, const std::vector<std::vector<std::string>>& lines,
                  options o = {});
// The fields' forms joined by the separator, without terminator.
std::string line_to_string(const std::vector<std::string>& line, options o = {});
// The quoted form when the field needs quoting, else the field.
std::string maybe_escape_field(std::string_view field, options o = {});
// Always the quoted form; the empty field gives two quote characters.
std::string escape_field(std::string_view field, char quote = '"');

// For the `len` bytes at `pos` of `s`: nothing when they need no quoting, else their length
// with quote characters doubled (without the surrounding quotes).
std::optional<int64_t> quote_len(char quote, char sep, std::string_view s, int64_t pos,
                                 int64_t len);
// Copies `len` bytes of `src` from `src_pos` into `dst` from `dst_pos`, doubling quote
// characters; the position in `dst` after the last byte written.
int64_t quote_blit(char quote, std::string_view src, std::string& dst, int64_t src_pos,
                   int64_t dst_pos, int64_t len);

}  // namespace plinth_extended::Csv_writer
