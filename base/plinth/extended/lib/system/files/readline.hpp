#pragma once

// Reading one line from the user with in-line editing, history and completion when standard
// output is a terminal that takes escape sequences, else a plain line; and the prompts built
// on it: a password shown as stars, a confirmation and a choice among labelled options.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/text/readline_input_loop.hpp"

namespace plinth_extended::Readline {

namespace History {

// Entered lines, newest first. `entries` begins with `recent` and is cut back to `recent`
// when that grows past `max_size`, so it never holds more than 2 * max_size + 1 lines.
struct t {
    size_t max_size = 0;
    std::deque<std::string> entries;
    std::deque<std::string> recent;
};

t create(size_t max_size);
void flush(t& h);
// The first `max_size` entries.
std::vector<std::string> to_list(const t& h);
// Both lists set to the first `max_size` lines.
t of_list(const std::vector<std::string>& lines, size_t max_size = 50);
namespace detail {
// What a read offers for browsing: nothing for a store of size 0, else every entry.
std::vector<std::string> snapshot(const t& h);
void add(t& h, const std::string& line);
}  // namespace detail

// Size 50, shared by every read that names no store.
t& default_();
// Size 0: offers nothing.
t& disabled();

}  // namespace History

struct input_options {
    // Null: `History::default_()`.
    History::t* history = nullptr;
    std::string prompt = "> ";
    std::string initial = {};
    std::optional<Readline_input_loop::completion> completion = std::nullopt;
};
// The line, added to the store when not empty; nothing at end of input or Ctrl-D.
std::optional<std::string> input_line(const input_options& o = {});
// As `input_line`; End_of_file where it gives nothing.
std::string input_line_eof(const input_options& o = {});
// No history, completion or initial text; every character shown as "*". Echo is off while it
// reads whenever standard input is a terminal, also when the line is read plain.
std::optional<std::string> password(const std::string& prompt = "");
// Whether the line equals `expected` in lower case (no blanks removed); false at end of input.
bool confirm(const std::string& prompt, const std::string& expected);

namespace detail {
// The index of the chosen label; Failure for a label given twice.
std::optional<size_t> choice_index(const std::vector<std::string>& labels);
}  // namespace detail

// Asks with the labels, each showing in parentheses the first of its characters no earlier
// label took as its key, until a label or a key is typed; nothing at end of input. Failure
// "Readline.choice: two different choices for L" for a label given twice.
template <typename T>
std::optional<T> choice(const std::vector<std::pair<std::string, T>>& choices) {
    std::vector<std::string> labels;
    labels.reserve(choices.size());
    for (const auto& c : choices) {
        labels.push_back(c.first);
    }
    std::optional<size_t> i = detail::choice_index(labels);
    if (!i) {
        return std::nullopt;
    }
    return choices[*i].second;
}

}  // namespace plinth_extended::Readline
