#pragma once

// Flags derived from the fields of a program's option record: each field is declared
// required, defaulted, optional, a switch or a list; the flags fill one shared list of field
// states while the line is parsed, and typed readers take the fields out afterwards.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace plinth_extended::Deprecated_command::Annotated_field {

struct Specified {
    std::optional<std::string> text;
    bool operator==(const Specified&) const = default;
};
struct Optional {
    std::optional<std::string> text;
    bool operator==(const Optional&) const = default;
};
struct Default {
    std::string text;
    bool operator==(const Default&) const = default;
};
// The switch's value while the flag is absent.
struct Switch {
    bool value;
    bool operator==(const Switch&) const = default;
};
// Newest first; an occurrence puts its text in front in O(1).
struct List {
    std::deque<std::string> texts;
    bool operator==(const List&) const = default;
};
using state = std::variant<Specified, Optional, Default, Switch, List>;

struct t {
    std::string field_name;
    std::string flag_name;  // without the leading dash
    std::string doc;
    state value;
};
// The accumulator of the derived flags.
using cell = std::shared_ptr<std::vector<t>>;

// Each builder puts the new entry in front of `list`; the flag name defaults to the field's.
std::vector<t> required(std::vector<t> list, const std::string& field, const std::string& doc,
                        std::optional<std::string> flag_name = std::nullopt);
std::vector<t> default_(std::vector<t> list, const std::string& field, const std::string& doc,
                        const std::string& default_text,
                        std::optional<std::string> flag_name = std::nullopt);
std::vector<t> optional(std::vector<t> list, const std::string& field, const std::string& doc,
                        bool suppress_word = false,
                        std::optional<std::string> flag_name = std::nullopt);
std::vector<t> set(std::vector<t> list, const std::string& field, const std::string& doc,
                   std::optional<std::string> flag_name = std::nullopt);
std::vector<t> clear(std::vector<t> list, const std::string& field, const std::string& doc,
                     std::optional<std::string> flag_name = std::nullopt);
std::vector<t> list(std::vector<t> list, const std::string& field, const std::string& doc,
                    std::optional<std::string> flag_name = std::nullopt);

cell init(std::vector<t> list);
// The first entry named `flag_name`, its state changed by `f`, in front of every entry with
// another flag name; the list itself when none has that name.
std::vector<t> alter_value(const std::vector<t>& list, const std::string& flag_name,
                           const std::function<state(const state&)>& f);
// "-NAME" with '_' read as '-'. Failures at parse time: "NAME specified more than once".
Flag::t<cell> to_flag(const t& entry);

// Readers by field name; "FIELD not specified" when missing.
template <typename T>
T get(const cell& c, const std::function<T(const std::string&)>& parse, const std::string& field);
template <typename T>
std::optional<T> get_opt(const cell& c, const std::function<T(const std::string&)>& parse,
                         const std::string& field);
// The last occurrence first.
template <typename T>
std::vector<T> get_list(const cell& c, const std::function<T(const std::string&)>& parse,
                        const std::string& field);

// ---- implementation ----

namespace detail {
const state& find(const cell& c, const std::string& field);
// The text that `get` parses; failures as `get` describes.
std::string text_for_get(const state& s, const std::string& field);
std::optional<std::string> text_for_get_opt(const state& s);
const std::deque<std::string>& texts_for_get_list(const state& s);
}  // namespace detail

template <typename T>
T get(const cell& c, const std::function<T(const std::string&)>& parse, const std::string& field) {
    return parse(detail::text_for_get(detail::find(c, field), field));
}

template <typename T>
std::optional<T> get_opt(const cell& c, const std::function<T(const std::string&)>& parse,
                         const std::string& field) {
    std::optional<std::string> s = detail::text_for_get_opt(detail::find(c, field));
    if (!s) {
        return std::nullopt;
    }
    return parse(*s);
}

template <typename T>
std::vector<T> get_list(const cell& c, const std::function<T(const std::string&)>& parse,
                        const std::string& field) {
    std::vector<T> out;
    for (const std::string& s : detail::texts_for_get_list(detail::find(c, field))) {
        out.push_back(parse(s));
    }
    return out;
}

}  // namespace plinth_extended::Deprecated_command::Annotated_field
