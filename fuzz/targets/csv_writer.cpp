// CSV lines written from the input's fields (cut at each 0x01 byte; lines cut at each 0x02
// byte), with the quote and separator the first byte picks, read back field for field by a
// small reader of the standard CSV grammar: a quoted field may hold any byte, carriage
// returns and line feeds included, with its quotes doubled; each line ends in "\r\n". A line
// of no field and a line of one empty field both write "\r\n" and read as one empty field.
#include "base/plinth/extended/lib/text/csv_writer.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.hpp"

namespace {

namespace Csv = plinth_extended::Csv_writer;
using csv_line = std::vector<std::string>;

std::vector<std::string_view> csv_writer_cut(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t end = s.find(sep);
        out.push_back(s.substr(0, end));
        if (end == std::string_view::npos) {
            return out;
        }
        s.remove_prefix(end + 1);
    }
}

// The lines of `text`, each ended by "\r\n"; nothing when the text breaks the grammar.
std::optional<std::vector<csv_line>> csv_writer_read(std::string_view text, Csv::options o) {
    std::vector<csv_line> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        csv_line line;
        while (true) {
            std::string field;
            if (i < text.size() && text[i] == o.quote) {
                ++i;
                while (true) {
                    if (i >= text.size()) {
                        return std::nullopt;
                    }
                    if (text[i] == o.quote) {
                        if (i + 1 < text.size() && text[i + 1] == o.quote) {
                            field += o.quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
            } else {
                while (i < text.size() && text[i] != o.sep && text[i] != '\r' && text[i] != '\n' &&
                       text[i] != o.quote) {
                    field += text[i++];
                }
            }
            line.push_back(std::move(field));
            if (i < text.size() && text[i] == o.sep) {
                ++i;
                continue;
            }
            break;
        }
        if (text.substr(i, 2) != "\r\n") {
            return std::nullopt;
        }
        i += 2;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string csv_writer_output(const std::vector<csv_line>& lines, Csv::options o) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = ::open_memstream(&data, &size);
    fuzz::require(f != nullptr, "a memory stream opens");
    Csv::output_lines(f, lines, o);
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return text;
}

}  // namespace

CHOMPLET_FUZZ_TARGET(csv_writer) {
    if (input.empty()) {
        return;
    }
    static constexpr Csv::options choices[] = {{'"', ','}, {'\'', ';'}, {'"', '\t'}, {'|', ' '}};
    const Csv::options o = choices[static_cast<unsigned char>(input[0]) % std::size(choices)];
    std::vector<csv_line> lines;
    for (std::string_view l : csv_writer_cut(input.substr(1), '\x02')) {
        csv_line line;
        for (std::string_view f : csv_writer_cut(l, '\x01')) {
            line.emplace_back(f);
        }
        lines.push_back(std::move(line));
    }
    lines.push_back({});
    const std::string text = csv_writer_output(lines, o);
    std::string joined;
    for (const csv_line& line : lines) {
        joined += Csv::line_to_string(line, o) + "\r\n";
    }
    fuzz::require(text == joined, "output_lines writes each line's string and \\r\\n");
    const auto read = csv_writer_read(text, o);
    fuzz::require(read.has_value(), "written lines follow the CSV grammar");
    fuzz::require(read->size() == lines.size(), "every line reads back");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const csv_line expected = lines[i].empty() ? csv_line{""} : lines[i];
        fuzz::require((*read)[i] == expected, "a line reads back field for field");
    }
}
