#pragma once

// The pure part of the line editor: the edit buffer (a line with a cursor in it), the state of
// one line read (the buffer and a cursor into the history), one editing step per key and the
// redraw of the prompt line. Every operation returns a new value.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/containers/list_zipper.hpp"
#include "base/plinth/extended/lib/text/readline_input_char.hpp"

namespace plinth_extended::String_zipper {

// A zipper of characters; inserting, dropping and moving by one character are the list
// zipper's own operations.
using t = List_zipper::t<char>;
using List_zipper::drop_after;
using List_zipper::drop_all_after;
using List_zipper::drop_all_before;
using List_zipper::drop_before;
using List_zipper::insert_after;
using List_zipper::insert_before;
using List_zipper::next;
using List_zipper::previous;

t create(std::string_view left, std::string_view right);
std::string contents(const t& z);
std::string left_contents(const t& z);
std::string right_contents(const t& z);
// The cursor at the start, at the end.
t first(const t& z);
t last(const t& z);
t replace_left(const t& z, std::string_view left);
t replace_right(const t& z, std::string_view right);

}  // namespace plinth_extended::String_zipper

namespace plinth_extended::Readline_input_loop {

struct t {
    // Before the cursor: the lines newer than the one shown, nearest first; after it: the
    // older ones.
    List_zipper::t<std::string> history;
    String_zipper::t line;
};

// (text left of the cursor, text right of it) -> candidate lines.
using completion = std::function<std::vector<std::string>(const std::string&, const std::string&)>;
// The text as shown: itself, or one "*" per character.
using display = std::function<std::string(const std::string&)>;

// `initial` with the cursor at its end; the history newest first.
t create(const std::vector<std::string>& history, std::string_view initial = "");
std::string contents(const t& s);

// No candidate rings the bell; one replaces the whole line; several are listed on standard
// output below the prompt line.
t complete(const completion& f, const t& s);
t backspace(const t& s);
t delete_(const t& s);
t up_history(const t& s);
t down_history(const t& s);
t cursor_left(const t& s);
t cursor_right(const t& s);

// One editing step; `Eof` raises End_of_file, `Newline` is the caller's. Without a completion
// `Tab` is a tab character.
t step(const completion* f, const t& s, const Readline_input_char::key& k);

// The prompt line redrawn on its row of standard output, the terminal's cursor at the
// editing cursor, then a flush.
void print(std::string_view prompt, const display& show, const t& s);

}  // namespace plinth_extended::Readline_input_loop
