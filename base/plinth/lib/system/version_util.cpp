/*
 * Fetches the two generated build texts on first use and keeps each in a function-local static, so
 * repeated calls return references to one string. The version text goes through a chain: its final
 * newline is trimmed once, and the one-line form and the list are both derived from that trimmed
 * text.
 */
#include "base/plinth/lib/system/version_util.hpp"

#include <cstdio>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth::Version_util {

const std::string& build_info() {
    static const std::string text = generated_build_info();
    return text;
}

const std::string& hg_version() {
    static const std::string text = trim_trailing_newline(generated_hg_version());
    return text;
}

const std::string& version() {
    static const std::string text = String::tr('\n', ' ', hg_version());
    return text;
}

std::vector<std::string> version_list() {
    return String::split(hg_version(), '\n');
}

std::vector<Plinth_arg::entry> arg_spec() {
    auto print_and_exit = [](const std::string& (*text)()) {
        // Captures the function rather than its text, so nothing is generated until the flag's
        // action runs.
        return Plinth_arg::Spec::Unit{[text] {
            std::fputs((text() + "\n").c_str(), stdout);
            Plinth_sys::exit(0);
        }};
    };
    return {
        {"-version", print_and_exit(hg_version), " Print the hg revision of this build and exit"},
        {"-build_info", print_and_exit(build_info), " Print build info as sexp and exit"}};
}

std::string trim_trailing_newline(const std::string& text) {
    if (!text.empty() && text.back() == '\n') {
        // Only one newline goes: "a\n\n" becomes "a\n".
        return text.substr(0, text.size() - 1);
    }
    return text;
}

}  // namespace plinth::Version_util
