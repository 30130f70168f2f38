/*
 * Builds command-line flags from a list of field descriptions and reads the parsed fields back by
 * name. The builders stack up entries whose state says how a field behaves while its flag is
 * absent. `init` puts the finished list behind a shared pointer, so copies of the accumulator
 * update one list. `to_flag` makes a flag that finds its entry there by flag name and changes the
 * state; it wants entries still in their declared state. The readers give final values only once
 * the flag updates have been applied.
 */
#include "base/plinth/extended/lib/command/annotated_field.hpp"

#include <algorithm>

#include "base/plinth/lib/core/plinth_printf.hpp"

namespace plinth_extended::Deprecated_command::Annotated_field {

namespace {
// Inserting in front leaves the list in reverse order of declaration: declaring a, then b, gives
// b, a.
std::vector<t> push(std::vector<t> list, const std::string& field,
                    const std::optional<std::string>& flag_name, std::string doc, state s) {
    list.insert(list.begin(), t{field, flag_name.value_or(field), std::move(doc), std::move(s)});
    return list;
}
}  // namespace

std::vector<t> required(std::vector<t> l, const std::string& field, const std::string& doc,
                        std::optional<std::string> flag_name) {
    // Specified without a text marks a required field that has not been given; `text_for_get`
    // turns that state into a failure.
    return push(std::move(l), field, flag_name, doc + " (required)", Specified{});
}
std::vector<t> default_(std::vector<t> l, const std::string& field, const std::string& doc,
                        const std::string& default_text, std::optional<std::string> flag_name) {
    return push(std::move(l), field, flag_name, doc + " (default=" + default_text + ")",
                Default{default_text});
}
std::vector<t> optional(std::vector<t> l, const std::string& field, const std::string& doc,
                        bool suppress_word, std::optional<std::string> flag_name) {
    return push(std::move(l), field, flag_name, suppress_word ? doc : doc + " (optional)",
                Optional{});
}
std::vector<t> set(std::vector<t> l, const std::string& field, const std::string& doc,
                   std::optional<std::string> flag_name) {
    return push(std::move(l), field, flag_name, doc + " (default=false)", Switch{false});
}
std::vector<t> clear(std::vector<t> l, const std::string& field, const std::string& doc,
                     std::optional<std::string> flag_name) {
    // Starting from true makes `to_flag` store "false" when the flag occurs; `set` is the mirror
    // case.
    return push(std::move(l), field, flag_name, doc + " (default=true)", Switch{true});
}
std::vector<t> list(std::vector<t> l, const std::string& field, const std::string& doc,
                    std::optional<std::string> flag_name) {
    return push(std::move(l), field, flag_name, doc, List{});
}

cell init(std::vector<t> l) {
    return std::make_shared<std::vector<t>>(std::move(l));
}

namespace {
// `alter_value` on a list it may change: the entries are moved, never copied, so an occurrence
// of a flag costs what changing its own entry costs, however many texts the others hold.
void alter_in_place(std::vector<t>& l, const std::string& flag_name,
                    const std::function<void(state&)>& f) {
    // `flag_name` must not refer to a string inside `l`, because the rotation below moves the
    // entries. An unknown name leaves the list as it is, without a failure.
    auto it =
        std::find_if(l.begin(), l.end(), [&](const t& e) { return e.flag_name == flag_name; });
    if (it == l.end()) {
        return;
    }
    // Runs before any reordering, so when `f` throws, as for a flag given twice, the order and the
    // duplicates stay as they were.
    f(it->value);
    std::rotate(l.begin(), it, it + 1);
    // The altered entry is now first, so the removal starts behind it. Altering b in [a, b, c, b]
    // leaves [b, a, c].
    l.erase(std::remove_if(l.begin() + 1, l.end(),
                           [&](const t& e) { return e.flag_name == flag_name; }),
            l.end());
}
}  // namespace

std::vector<t> alter_value(const std::vector<t>& l, const std::string& flag_name,
                           const std::function<state(const state&)>& f) {
    std::vector<t> out = l;
    alter_in_place(out, flag_name, [&f](state& s) { s = f(s); });
    return out;
}

Flag::t<cell> to_flag(const t& entry) {
    std::string name = entry.flag_name;
    std::replace(name.begin(), name.end(), '_', '-');
    name = "-" + name;
    // The lookup key keeps its underscores: an entry max_size gives the flag -max-size, but its
    // state is still found, and errors still reported, under max_size.
    const std::string key = entry.flag_name;
    // Once given, a field holds Specified: a second occurrence finds it.
    auto specify = [key](const cell& c, const state& initial, std::string text) {
        alter_in_place(*c, key, [&](state& s) {
            // The comparison includes the text. A required field starts as Specified without one,
            // so a first occurrence passes and a second, finding Specified with a text, fails.
            if (!(s == initial)) {
                plinth::Plinth_printf::failwithf("%s specified more than once", key);
            }
            s = Specified{std::move(text)};
        });
    };
    return std::visit(
        [&](const auto& s) -> Flag::t<cell> {
            using K = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<K, Switch>) {
                // The closures outlive this visit, so they copy `specify` and the state instead of
                // referring to them. A switch that starts false stores the text "true", which
                // `get` parses like any typed word.
                return Flag::noarg_mut<cell>(
                    name, [specify, s](cell& c) { specify(c, s, s.value ? "false" : "true"); },
                    entry.doc);
            } else if constexpr (std::is_same_v<K, List>) {
                if (!s.texts.empty()) {
                    plinth::Plinth_printf::failwithf("did you call to_flag more than once?");
                }
                return Flag::arg_mut<cell>(
                    name,
                    [key](cell& c, std::string text) {
                        // A list has no limit on occurrences, so it bypasses `specify`. The words
                        // a, then b, are stored as b, a.
                        alter_in_place(*c, key, [&](state& st) {
                            std::get<List>(st).texts.push_front(std::move(text));
                        });
                    },
                    entry.doc);
            } else {
                // A text already present means the entry comes from a list that flags have filled.
                // This also catches defaulted fields and switches, since they turn into Specified
                // with a text once given.
                if constexpr (std::is_same_v<K, Specified> || std::is_same_v<K, Optional>) {
                    if (s.text) {
                        plinth::Plinth_printf::failwithf("did you call to_flag more than once?");
                    }
                }
                return Flag::arg_mut<cell>(
                    name,
                    [specify, initial = state{s}](cell& c, std::string text) {
                        specify(c, initial, std::move(text));
                    },
                    entry.doc);
            }
        },
        entry.value);
}

// Searches by field name, not flag name, and the first match wins. The reference points into the
// shared list, so it must not be kept across a later flag update.
const state& detail::find(const cell& c, const std::string& field) {
    for (const t& e : *c) {
        if (e.field_name == field) {
            return e.value;
        }
    }
    plinth::Plinth_printf::failwithf("%s not specified", field);
}

// Gives the single text that stands for the state, so that `get` can run one parser over given,
// defaulted and switch values alike.
std::string detail::text_for_get(const state& s, const std::string& field) {
    if (const auto* x = std::get_if<Specified>(&s)) {
        if (!x->text) {
            plinth::Plinth_printf::failwithf("%s not specified", field);
        }
        return *x->text;
    }
    // An optional field that was not given reaches the caller's parser as the word None; `get_opt`
    // reports the absence without parsing.
    if (std::holds_alternative<Optional>(s)) {
        return "None";
    }
    if (const auto* x = std::get_if<Default>(&s)) {
        return x->text;
    }
    if (const auto* x = std::get_if<Switch>(&s)) {
        return x->value ? "true" : "false";
    }
    plinth::Plinth_printf::failwithf("use get_list");
}

// An empty result means the flag was not given. That holds for a required field too, which comes
// back empty here where `text_for_get` would fail.
std::optional<std::string> detail::text_for_get_opt(const state& s) {
    if (const auto* x = std::get_if<Specified>(&s)) {
        return x->text;
    }
    if (const auto* x = std::get_if<Optional>(&s)) {
        return x->text;
    }
    plinth::Plinth_printf::invalid_argf("Annotated_field.get_opt");
}

// Returns a reference into the shared list to spare a copy of the texts; it lasts only while that
// entry is neither changed nor moved.
const std::deque<std::string>& detail::texts_for_get_list(const state& s) {
    if (const auto* x = std::get_if<List>(&s)) {
        return x->texts;
    }
    plinth::Plinth_printf::invalid_argf("Annotated_field.get_list");
}

}  // namespace plinth_extended::Deprecated_command::Annotated_field
