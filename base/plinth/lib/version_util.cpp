/*
 * Serves the generated build texts, each computed on first use and kept in a function-local
 * static, so the returned references stay valid.
 */
#include "base/plinth/lib/version_util.hpp"

#include "base/plinth/lib/string.hpp"

namespace plinth::Version_util {

const std::string& build_info() {
    static const std::string text = detail::generated_build_info();
    return text;
}

const std::string& hg_version() {
    static const std::string text = trim_trailing_newline(detail::generated_hg_version());
    return text;
}

const std::string& version() {
    static const std::string text = String::tr('\n', ' ', hg_version());
    return text;
}

std::vector<std::string> version_list() {
    // The text is already trimmed, so "a\nb\n" gives two entries without an empty third.
    return String::split(hg_version(), '\n');
}

std::string trim_trailing_newline(const std::string& text) {
    // Removes one newline at most.
    if (!text.empty() && text.back() == '\n') {
        return text.substr(0, text.size() - 1);
    }
    return text;
}

}  // namespace plinth::Version_util
