/*
 * Reads one line from standard input after a prompt, either edited key by key on a terminal or
 * taken as a plain line, and builds history, secret entry, confirmation and choice on that.
 * read_line picks the way and turns End_of_file into none. Reads that change terminal attributes
 * run inside unwind_protect, which restores them on return, on an exception and on an exit during
 * the read. The pending restore sits in one shared slot, so such reads must not nest or overlap.
 * Only input_line records what was read in a History.
 */
#include "base/plinth/extended/lib/system/files/readline.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>

#include <termios.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/extended/lib/text/console.hpp"
#include "base/plinth/extended/lib/text/readline_input_char.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Readline {

namespace History {

t create(size_t max_size) {
    return {max_size, {}, {}};
}

void flush(t& h) {
    h.entries.clear();
    h.recent.clear();
}

std::vector<std::string> to_list(const t& h) {
    const size_t n = std::min(h.max_size, h.entries.size());
    return {h.entries.begin(), h.entries.begin() + static_cast<std::ptrdiff_t>(n)};
}

t of_list(const std::vector<std::string>& lines, size_t max_size) {
    const size_t n = std::min(max_size, lines.size());
    std::deque<std::string> first(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
    return {max_size, first, first};
}

namespace detail {

// With max_size 0 nothing may be offered, yet add leaves the newest line in entries, hence the
// test. Otherwise older lines that add has not dropped yet are offered too, even beyond max_size.
std::vector<std::string> snapshot(const t& h) {
    if (h.max_size == 0) {
        return {};
    }
    return {h.entries.begin(), h.entries.end()};
}

// Drops old lines in batches instead of one per call. With max_size 2, adding a, b and c leaves
// entries c b a and recent empty; d and e make entries e d c b a, and f replaces them by f e d.
// The newest max_size lines are thus kept, and on return entries holds at most 2 * max_size + 1;
// to_list cuts off the surplus.
void add(t& h, const std::string& line) {
    h.entries.push_front(line);
    h.recent.push_front(line);
    if (h.recent.size() > h.max_size) {
        h.entries = std::move(h.recent);
        h.recent.clear();
    }
}

}  // namespace detail

t& default_() {
    static t h = create(50);
    return h;
}

t& disabled() {
    static t h = create(0);
    return h;
}

}  // namespace History

namespace {

namespace Unix = plinth::Plinth_unix;

// The terminal restore pending while a line is read; the exit action runs it when the process
// exits from inside a read. Never destroyed, so that it outlives the statics the exit runs
// after.
std::function<void()>& pending_cleanup() {
    static auto* slot = new std::function<void()>;
    return *slot;
}
bool exit_action_registered = false;

template <typename F>
auto unwind_protect(F&& body, std::function<void()> cleanup) {
    if (!exit_action_registered) {
        At_exit::add([] {
            // Called through a copy: the pending function clears the slot, and would otherwise
            // destroy itself before it reaches its captured cleanup.
            if (std::function<void()> f = pending_cleanup()) {
                f();
            }
        });
        exit_action_registered = true;
    }
    // Here and in finish the slot is emptied before the restore runs, so an exit during or after
    // the restore does not start it again.
    pending_cleanup() = [cleanup] {
        pending_cleanup() = nullptr;
        cleanup();
    };
    auto finish = [&] {
        pending_cleanup() = nullptr;
        cleanup();
    };
    try {
        auto r = body();
        finish();
        return r;
    } catch (...) {
        finish();
        throw;
    }
}

using display = Readline_input_loop::display;

std::string identity(const std::string& s) {
    return s;
}

// One star per byte, so a character that takes two bytes in UTF-8 shows as two stars.
std::string stars(const std::string& s) {
    return std::string(s.size(), '*');
}

// Raw attributes: the restore runs also from the exit action, after the statics that the
// record conversions use may be gone.
termios get_attrs(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) == -1) {
        Unix::raise_errno("tcgetattr");
    }
    return t;
}

void set_attrs(int fd, int when, const termios& t) {
    if (::tcsetattr(fd, when, &t) == -1) {
        Unix::raise_errno("tcsetattr");
    }
}

std::string edit_on_terminal(const std::string& initial, const display& show,
                             const Readline_input_loop::completion* completion,
                             const std::string& prompt, const std::vector<std::string>& browsing) {
    // Both are saved before anything changes, since the two descriptors may be the same terminal;
    // a later save would then record edited attributes.
    const termios in_attrs = get_attrs(STDIN_FILENO);
    const termios out_attrs = get_attrs(STDOUT_FILENO);
    auto restore = [in_attrs, out_attrs] {
        set_attrs(STDOUT_FILENO, TCSAFLUSH, out_attrs);
        set_attrs(STDIN_FILENO, TCSADRAIN, in_attrs);
    };
    // The attributes are changed inside the body, so a failure between the two set_attrs calls is
    // undone as well.
    return unwind_protect(
        [&] {
            // Signals and carriage-return translation stay as the terminal had them.
            termios out_edit = out_attrs;
            out_edit.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            out_edit.c_cc[VMIN] = 1;
            set_attrs(STDOUT_FILENO, TCSAFLUSH, out_edit);
            termios in_edit = in_attrs;
            // ICANON is cleared here as well as above, because on a shared terminal this second
            // call replaces what the first one set. ECHO goes because the loop prints the line
            // itself, and without IXON Ctrl-S and Ctrl-Q arrive as keys instead of stopping and
            // restarting output.
            in_edit.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
            in_edit.c_iflag &= ~static_cast<tcflag_t>(IXON);
            in_edit.c_cc[VMIN] = 1;
            set_attrs(STDIN_FILENO, TCSADRAIN, in_edit);
            const Readline_input_char::source in = Readline_input_char::stdin_source();
            Readline_input_loop::t s = Readline_input_loop::create(browsing, initial);
            for (;;) {
                Readline_input_loop::print(prompt, show, s);
                const Readline_input_char::key k = Readline_input_char::get(in);
                if (std::holds_alternative<Readline_input_char::Newline>(k)) {
                    std::fputc('\n', stdout);
                    std::fflush(stdout);
                    return Readline_input_loop::contents(s);
                }
                s = Readline_input_loop::step(completion, s, k);
            }
        },
        restore);
}

std::string plain_line(const std::string& prompt) {
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    // The prompt need not end in a newline, so without the flush it could stay in the buffer while
    // the read waits.
    std::fflush(stdout);
    std::optional<std::string> line = plinth::In_channel::input_line(plinth::In_channel::stdin_());
    if (!line) {
        throw parenlib::End_of_file();
    }
    return *line;
}

std::optional<std::string> read_line(const std::string& initial, const display& show,
                                     const Readline_input_loop::completion* completion,
                                     const std::string& prompt,
                                     const std::vector<std::string>& browsing) {
    try {
        if (Console::is_color_tty()) {
            return edit_on_terminal(initial, show, completion, prompt, browsing);
        }
        return plain_line(prompt);
    } catch (const parenlib::End_of_file&) {
        return std::nullopt;
    }
}

// A plain line with standard input's echo off for the length of the read.
std::optional<std::string> plain_secret(const std::string& prompt) {
    const termios in_attrs = get_attrs(STDIN_FILENO);
    return unwind_protect(
        [&]() -> std::optional<std::string> {
            termios quiet = in_attrs;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSADRAIN keeps what was typed ahead; TCSAFLUSH would discard it.
            set_attrs(STDIN_FILENO, TCSADRAIN, quiet);
            try {
                std::string line = plain_line(prompt);
                // The Enter was not echoed either.
                std::fputc('\n', stdout);
                std::fflush(stdout);
                return line;
            } catch (const parenlib::End_of_file&) {
                return std::nullopt;
            }
        },
        [in_attrs] { set_attrs(STDIN_FILENO, TCSADRAIN, in_attrs); });
}

}  // namespace

// The history is copied before the read and changed only after it. An empty line is returned but
// not recorded, and end of input records nothing.
std::optional<std::string> input_line(const input_options& o) {
    History::t& h = o.history != nullptr ? *o.history : History::default_();
    std::optional<std::string> line =
        read_line(o.initial, identity, o.completion ? &*o.completion : nullptr, o.prompt,
                  History::detail::snapshot(h));
    if (line && !line->empty()) {
        History::detail::add(h, *line);
    }
    return line;
}

std::string input_line_eof(const input_options& o) {
    std::optional<std::string> line = input_line(o);
    if (!line) {
        throw parenlib::End_of_file();
    }
    return *line;
}

// Where Console::is_color_tty holds, the line is edited and shown as stars. Otherwise a terminal
// on standard input has its echo turned off, and input that is no terminal, such as a pipe, is
// read as a plain line.
std::optional<std::string> password(const std::string& prompt) {
    if (!Console::is_color_tty() && Unix::isatty(Unix::stdin_)) {
        return plain_secret(prompt);
    }
    return read_line("", stars, nullptr, prompt, {});
}

// End of input counts as a refusal. Letter case is ignored, but blanks are not stripped here:
// "yes" followed by a blank does not match "yes".
bool confirm(const std::string& prompt, const std::string& expected) {
    std::optional<std::string> line = read_line("", identity, nullptr, prompt, {});
    return line && plinth::String::lowercase(*line) == plinth::String::lowercase(expected);
}

namespace detail {

std::optional<size_t> choice_index(const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (labels[i] == labels[j]) {
                throw parenlib::Failure(
                    parenlib::format("Readline.choice: two different choices for %s", labels[i]));
            }
        }
    }
    // The labels, with each one-character key put in front: a key wins over a label equal to it.
    std::deque<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < labels.size(); ++i) {
        keys.emplace_back(labels[i], i);
    }
    auto find = [&keys](std::string_view k) -> std::optional<size_t> {
        for (const auto& [key, i] : keys) {
            if (key == k) {
                return i;
            }
        }
        return std::nullopt;
    };
    std::string prompt;
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        std::string shown = label;
        // The first character that find does not know yet becomes the label's key. With "add" and
        // "all", a goes to the first and the second gets l, so the prompt reads "(a)dd,a(l)l? ".
        // One-character labels count as taken: with "yes" and "y", the key of "yes" is e. A label
        // with no free character is shown unmarked and must be typed in full.
        for (size_t p = 0; p < label.size(); ++p) {
            const std::string key(1, label[p]);
            if (!find(key)) {
                keys.emplace_front(key, i);
                shown =
                    parenlib::format("%s(%c)%s", label.substr(0, p), label[p], label.substr(p + 1));
                break;
            }
        }
        prompt += (i == 0 ? "" : ",") + shown;
    }
    prompt += "? ";
    for (;;) {
        std::optional<std::string> line = read_line("", identity, nullptr, prompt, {});
        if (!line) {
            return std::nullopt;
        }
        // Blanks around the answer are dropped, but letter case counts. An answer that is neither
        // a key nor a full label brings the prompt up again.
        if (std::optional<size_t> i = find(plinth::String::strip(*line))) {
            return i;
        }
    }
}

}  // namespace detail

}  // namespace plinth_extended::Readline
