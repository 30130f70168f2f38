/*
 * Lays out key and documentation pairs as two padded columns under a heading.
 */
#include "base/plinth/extended/lib/command/documented_match_statement.hpp"

#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Documented_match_statement {

std::vector<std::string>
detail::documentation_lines(const std::vector<std::pair<std::string, std::string>>& cases,
                            const std::string& heading) {
    std::vector<std::pair<std::string, std::string>> rows{{"Key", "Action"}, {"---", "------"}};
    for (const auto& [keys, doc] : cases) {
        std::string key = keys;
        // A doc of two lines "a" and "b" under key "k" gives the rows ("k", "a") and ("", "b").
        for (const std::string& line : plinth::String::split(doc, '\n')) {
            rows.emplace_back(key, line);
            key.clear();
        }
    }
    size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    std::vector<std::string> lines{heading, ""};
    for (const auto& [key, doc] : rows) {
        // `width` is the maximum over these same rows, so the unsigned subtraction cannot wrap;
        // with width 6, "Key" gets 8 blanks.
        lines.push_back(key + std::string(width - key.size() + 5, ' ') + doc);
    }
    return lines;
}

}  // namespace plinth_extended::Documented_match_statement
