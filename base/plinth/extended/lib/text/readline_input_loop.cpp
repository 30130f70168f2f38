/*
 * Implements the edit buffer as two character lists that meet at the cursor, and on top of it the
 * editing state of one line. `step` dispatches a key to the matching edit, which builds a new
 * state and leaves the old one intact; an edit that is impossible returns the state unchanged.
 * History moves swap the shown line with a neighbour in the history zipper. Output happens only in
 * `complete` and `print`, both on standard output.
 */
#include "base/plinth/extended/lib/text/readline_input_loop.hpp"

#include <cstdio>
#include <type_traits>

#include "base/plinth/extended/lib/text/console_escape.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::String_zipper {

namespace {

using chars = List_zipper::list<char>;

// Each `cons` puts its character in front, so "abc" is stored as c, b, a and the character next to
// the cursor is at the head, where it can be dropped or moved cheaply.
chars nearest_first(std::string_view left) {
    chars l;
    for (char c : left) {
        l = l.cons(c);
    }
    return l;
}

// Walking backwards makes the first character end up at the head, again the one next to the
// cursor.
chars in_order(std::string_view right) {
    chars r;
    for (auto it = right.rbegin(); it != right.rend(); ++it) {
        r = r.cons(*it);
    }
    return r;
}

// Counts by walking the list, so the cost grows with its length.
size_t length(const chars& l) {
    size_t n = 0;
    for (chars c = l; !c.is_empty(); c = c.tail()) {
        ++n;
    }
    return n;
}

}  // namespace

t create(std::string_view left, std::string_view right) {
    return {nearest_first(left), in_order(right)};
}

// The left list runs away from the cursor, so it fills the string backwards from `nl`. With left
// b, a and right c, `nl` is 2: b goes to index 1, a to 0, then c to 2.
std::string contents(const t& z) {
    const size_t nl = length(z.l);
    std::string out(nl + length(z.r), '\0');
    size_t i = nl;
    for (chars c = z.l; !c.is_empty(); c = c.tail()) {
        out[--i] = c.head();
    }
    i = nl;
    for (chars c = z.r; !c.is_empty(); c = c.tail()) {
        out[i++] = c.head();
    }
    return out;
}

std::string left_contents(const t& z) {
    return contents({z.l, {}});
}

std::string right_contents(const t& z) {
    return contents({{}, z.r});
}

// Rebuilds the whole buffer instead of moving step by step; the text stays the same and only the
// split changes.
t first(const t& z) {
    return create("", contents(z));
}

t last(const t& z) {
    return create(contents(z), "");
}

t replace_left(const t& z, std::string_view left) {
    return List_zipper::replace_left(z, nearest_first(left));
}

t replace_right(const t& z, std::string_view right) {
    return List_zipper::replace_right(z, in_order(right));
}

}  // namespace plinth_extended::String_zipper

namespace plinth_extended::Readline_input_loop {

namespace {

// Edits of the line go through here, so that they leave the history position alone.
t with_line(const t& s, String_zipper::t line) {
    return {s.history, std::move(line)};
}

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The next older (newer) line shown, the current one kept on the newer (older) side.
t move_history(const t& s, bool older) {
    // The dropped entry becomes the shown line, and `d->second` is the history without it. With
    // nothing further in that direction the line stays, along with its cursor.
    auto d = older ? List_zipper::drop_after(s.history) : List_zipper::drop_before(s.history);
    if (!d) {
        return s;
    }
    // The line goes back as it reads now, so edits to a recalled entry survive moving away and
    // returning. With "x" typed and older lines b, a, going up shows b with x on the newer side;
    // up again shows a with b, x there; down brings b back.
    const std::string current = contents(s);
    List_zipper::t<std::string> h = older ? List_zipper::insert_before(d->second, current)
                                          : List_zipper::insert_after(d->second, current);
    // The cursor lands at the end of the recalled line; its former position is not kept.
    return {std::move(h), String_zipper::create(d->first, "")};
}

}  // namespace

t create(const std::vector<std::string>& history, std::string_view initial) {
    // All of the history starts on the older side, as nothing is newer than the line being typed.
    return {List_zipper::create<std::string>({}, history), String_zipper::create(initial, "")};
}

std::string contents(const t& s) {
    return String_zipper::contents(s.line);
}

t complete(const completion& f, const t& s) {
    const std::vector<std::string> candidates =
        f(String_zipper::left_contents(s.line), String_zipper::right_contents(s.line));
    if (candidates.empty()) {
        Console::Escape::bell();
        return s;
    }
    // The candidate stands for the complete line, so the text right of the cursor is replaced too
    // and the cursor goes to the end.
    if (candidates.size() == 1) {
        return with_line(s, String_zipper::create(candidates.front(), ""));
    }
    // The first newline leaves the prompt row, so the list does not overwrite the line being
    // edited. The state itself is unchanged.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    for (const std::string& c : candidates) {
        write_out(c);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return s;
}

// Removes the character left of the cursor; at the start of the line there is none and the state
// is returned as is.
t backspace(const t& s) {
    auto d = List_zipper::drop_before(s.line);
    return d ? with_line(s, d->second) : s;
}

// Removes the character right of the cursor, which itself does not move.
t delete_(const t& s) {
    auto d = List_zipper::drop_after(s.line);
    return d ? with_line(s, d->second) : s;
}

t up_history(const t& s) {
    return move_history(s, true);
}

t down_history(const t& s) {
    return move_history(s, false);
}

// Moving passes one character from one side of the split to the other, and does nothing at the
// edge.
t cursor_left(const t& s) {
    auto z = List_zipper::previous(s.line);
    return z ? with_line(s, *z) : s;
}

t cursor_right(const t& s) {
    auto z = List_zipper::next(s.line);
    return z ? with_line(s, *z) : s;
}

t step(const completion* f, const t& s, const Readline_input_char::key& k) {
    namespace K = Readline_input_char;
    // The return type is spelled out because `std::visit` needs the same one for every key, and
    // the branch that only throws would otherwise deduce void.
    return std::visit(
        [&](const auto& key) -> t {
            using T = std::decay_t<decltype(key)>;
            if constexpr (std::is_same_v<T, K::Char>) {
                return with_line(s, List_zipper::insert_before(s.line, key.c));
            } else if constexpr (std::is_same_v<T, K::Backspace>) {
                return backspace(s);
            } else if constexpr (std::is_same_v<T, K::Delete>) {
                return delete_(s);
            } else if constexpr (std::is_same_v<T, K::Left>) {
                return cursor_left(s);
            } else if constexpr (std::is_same_v<T, K::Right>) {
                return cursor_right(s);
            } else if constexpr (std::is_same_v<T, K::Home>) {
                return with_line(s, String_zipper::first(s.line));
            } else if constexpr (std::is_same_v<T, K::End>) {
                return with_line(s, String_zipper::last(s.line));
            } else if constexpr (std::is_same_v<T, K::Up>) {
                return up_history(s);
            } else if constexpr (std::is_same_v<T, K::Down>) {
                return down_history(s);
            } else if constexpr (std::is_same_v<T, K::Tab>) {
                // `f` may be null, which makes Tab an ordinary character.
                return f != nullptr ? complete(*f, s)
                                    : with_line(s, List_zipper::insert_before(s.line, '\t'));
            } else if constexpr (std::is_same_v<T, K::Eof>) {
                throw parenlib::End_of_file();
            } else {
                // Newline is the caller's; an unknown sequence does nothing.
                return s;
            }
        },
        k);
}

// `show` is applied to each side separately, so the cursor position can be marked between the two
// results even when the shown text differs from the real one.
void print(std::string_view prompt, const display& show, const t& s) {
    Console::Escape::home_cursor();
    Console::Escape::kill_line();
    write_out(prompt);
    write_out(show(String_zipper::left_contents(s.line)));
    // The position must be saved after the left part and before the right one; restoring it at the
    // end puts the terminal's cursor back at the editing point.
    Console::Escape::save_cursor();
    write_out(show(String_zipper::right_contents(s.line)));
    Console::Escape::unsave_cursor();
    std::fflush(stdout);
}

}  // namespace plinth_extended::Readline_input_loop
