/*
 * Holds the flag kits that need no template parameter, and the text helper for choice flags.
 */
#include "base/plinth/extended/lib/command/flags_ext.hpp"

#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Deprecated_command::Flags_ext {

t<bool> create_set(const std::string& name, const std::string& doc) {
    t<bool> k =
        create<bool>(name, doc, No_arg<bool>{true},
                     std::pair<bool, std::function<std::string(const bool&)>>{
                         false, [](const bool& b) { return std::string(b ? "true" : "false"); }});
    return k;
}

t<std::optional<std::vector<std::string>>> create_rest(const std::string& doc,
                                                       const std::string& name) {
    // An empty optional means the flag was absent; a present flag with no words after it stores an
    // empty vector.
    auto cell = std::make_shared<std::optional<std::vector<std::string>>>();
    Flag::t<unit> f = Flag::rest_acc<unit>(
        name,
        [cell](unit u, std::vector<std::string> words) {
            *cell = std::move(words);
            return u;
        },
        doc);
    return {{f}, [cell] { return *cell; }, [cell] { return cell->has_value(); }};
}

std::string detail::choice_doc(const std::string& doc, bool first, const std::string& suffix) {
    // The split is at the first blank, which `doc` must contain: "N size" as a later choice with
    // suffix " (optional)" becomes "N (OR) size (optional)".
    auto [head, tail] = plinth::String::lsplit2_exn(doc, ' ');
    return head + " " + (first ? "" : "(OR) ") + tail + suffix;
}

}  // namespace plinth_extended::Deprecated_command::Flags_ext
