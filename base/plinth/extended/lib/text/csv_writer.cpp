/*
 * Writes rows of fields as CSV, quoting a field when its content calls for it and doubling the
 * quotes inside. A line is handled in two passes: measure finds its exact length and which fields
 * need quotes, then fill writes into a buffer already large enough. Both passes must agree on the
 * size of each field, so a change to the quoting rules has to reach quote_len and quote_blit
 * alike.
 */
#include "base/plinth/extended/lib/text/csv_writer.hpp"

#include "base/sexp/core/channel.hpp"

namespace plinth_extended::Csv_writer {

// Gives nothing when the field can stand bare, else the content's length with its quotes doubled
// but without the enclosing pair: a"b,c has 5 bytes and gives 6.
std::optional<int64_t> quote_len(char quote, char sep, std::string_view s, int64_t pos,
                                 int64_t len) {
    // An empty field stays bare, and front and back below need at least one character.
    if (len <= 0) {
        return std::nullopt;
    }
    std::string_view f = s.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(len));
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // A carriage return is quoted like a line feed: bare, it splits the row for common readers.
    bool needs = blank(f.front()) || blank(f.back());
    int64_t quotes = 0;
    // Runs to the end even once quoting is certain, because the quotes must all be counted.
    for (char c : f) {
        if (c == quote) {
            ++quotes;
        }
        needs = needs || c == quote || c == sep || c == '\n' || c == '\r';
    }
    if (!needs) {
        return std::nullopt;
    }
    return len + quotes;
}

// Copies the content without the enclosing quotes and returns the position after the last byte
// written. It does not grow dst, which needs room for len bytes plus one per quote.
int64_t quote_blit(char quote, std::string_view src, std::string& dst, int64_t src_pos,
                   int64_t dst_pos, int64_t len) {
    auto d = static_cast<std::size_t>(dst_pos);
    for (int64_t k = src_pos; k < src_pos + len; ++k) {
        char c = src[static_cast<std::size_t>(k)];
        dst[d++] = c;
        if (c == quote) {
            dst[d++] = quote;
        }
    }
    return static_cast<int64_t>(d);
}

namespace {

// The length of the line's form, and per field its quoted content length when quoted.
int64_t measure(const std::vector<std::string>& line, options o,
                std::vector<std::optional<int64_t>>& quoted) {
    quoted.clear();
    int64_t total = 0;
    for (const std::string& f : line) {
        auto q = quote_len(o.quote, o.sep, f, 0, static_cast<int64_t>(f.size()));
        quoted.push_back(q);
        // Adds 2 for the enclosing quotes and 1 for a separator; the last separator is taken off
        // below. The fields a and b"c give 2 + 7 - 1 = 8, the length of a,"b""c".
        total += (q ? *q + 2 : static_cast<int64_t>(f.size())) + 1;
    }
    // Without fields there is no separator to take off, and the result would be -1.
    return line.empty() ? 0 : total - 1;
}

// Needs the quoted list measure made for this same line, and a buffer of at least the length it
// returned.
void fill(const std::vector<std::string>& line, options o,
          const std::vector<std::optional<int64_t>>& quoted, std::string& buffer) {
    int64_t p = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::string& f = line[i];
        if (i > 0) {
            buffer[static_cast<std::size_t>(p++)] = o.sep;
        }
        if (quoted[i]) {
            buffer[static_cast<std::size_t>(p++)] = o.quote;
            p = quote_blit(o.quote, f, buffer, 0, p, static_cast<int64_t>(f.size()));
            buffer[static_cast<std::size_t>(p++)] = o.quote;
        } else {
            // Replaces as many bytes as it inserts, so the buffer keeps its size.
            buffer.replace(static_cast<std::size_t>(p), f.size(), f);
            p += static_cast<int64_t>(f.size());
        }
    }
}

}  // namespace

void output_lines(std::FILE* oc, const std::vector<std::vector<std::string>>& lines, options o) {
    // Shared by the lines and grown when one is longer. Bytes of an earlier, longer line may
    // remain past len, hence the substr below.
    std::string buffer(256, '\0');
    std::vector<std::optional<int64_t>> quoted;
    for (const auto& line : lines) {
        const int64_t len = measure(line, o, quoted);
        if (static_cast<int64_t>(buffer.size()) < len) {
            buffer.resize(static_cast<std::size_t>(len));
        }
        fill(line, o, quoted, buffer);
        parenlib::Sexp::Channel::output_string(
            oc, std::string_view(buffer).substr(0, static_cast<std::size_t>(len)));
        parenlib::Sexp::Channel::output_string(oc, "\r\n");
    }
}

std::string line_to_string(const std::vector<std::string>& line, options o) {
    std::vector<std::optional<int64_t>> quoted;
    std::string out(static_cast<std::size_t>(measure(line, o, quoted)), '\0');
    fill(line, o, quoted, out);
    return out;
}

std::string maybe_escape_field(std::string_view field, options o) {
    if (!quote_len(o.quote, o.sep, field, 0, static_cast<int64_t>(field.size()))) {
        return std::string(field);
    }
    return escape_field(field, o.quote);
}

std::string escape_field(std::string_view field, char quote) {
    int64_t quotes = 0;
    for (char c : field) {
        quotes += c == quote ? 1 : 0;
    }
    // Filled with the quote character, so both enclosing quotes are in place and the content goes
    // in from position 1. For a"b the size is 3 + 1 + 2 = 6.
    std::string out(field.size() + static_cast<std::size_t>(quotes) + 2, quote);
    quote_blit(quote, field, out, 0, 1, static_cast<int64_t>(field.size()));
    return out;
}

}  // namespace plinth_extended::Csv_writer
