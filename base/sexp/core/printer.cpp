/*
 * Turns S-expressions into text in two forms: a compact machine form and an indented human form
 * laid out by the `Pretty` engine. Both decide on quotes with `must_escape` and write them with
 * `write_escaped`. The machine form has two walkers that must keep the same blank rule:
 * `write_mach` fills a string directly, while `walk_mach` drives callbacks for `to_buffer_gen` and
 * `pp_mach`. Tree walks use an explicit stack, so deep nesting does not consume the call stack.
 * Channel output is built in a string first.
 */
#include "base/sexp/core/printer.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstring>
#include <vector>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/walk_stack.hpp"

namespace parenlib::Sexp {

// Read at each call that is given no indent, so assigning it changes the layout of later calls.
int64_t hum_indent_default = 1;

namespace {

// What a byte means for the quoting decision: 0 nothing, 1 the atom must be quoted, 2 "#" and
// 3 "|", which must be quoted next to each other.
constexpr std::array<unsigned char, 256> make_quoting() {
    // Bytes from 0x7F up stay 0: alone they do not force quotes, though `write_escaped` may turn
    // them into decimal escapes once something else does.
    std::array<unsigned char, 256> table{};
    for (int c = 0; c <= 0x20; ++c) {
        table[c] = 1;
    }
    for (unsigned char c : std::string_view("\"();\\")) {
        table[c] = 1;
    }
    table['#'] = 2;
    table['|'] = 3;
    return table;
}
constexpr std::array<unsigned char, 256> quoting = make_quoting();

// Printable bytes follow the character-type locale of the environment, set once, at the
// first classification.
const std::array<bool, 256>& printable() {
    // The initialiser runs once, so a later locale change does not alter the table. `setlocale`
    // acts on the whole process.
    static const std::array<bool, 256> table = [] {
        std::setlocale(LC_CTYPE, "");
        std::array<bool, 256> p{};
        for (int c = 0; c < 256; ++c) {
            p[c] = std::isprint(c) != 0;
        }
        return p;
    }();
    return table;
}

// The most bytes the quoted form of `n` bytes takes.
constexpr std::size_t escaped_room(std::size_t n) noexcept {
    // The worst case is four bytes, a backslash and three digits, for each input byte, plus the
    // two quotes: 3 bytes need at most 14.
    return 4 * n + 2;
}

// Writes the quoted form of `text` at `p`, which has escaped_room(text.size()) bytes; returns
// the end of what it wrote.
char* write_escaped(char* p, std::string_view text) {
    const auto& is_printable = printable();
    *p++ = '"';
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        char escape = 0;
        switch (ch) {
        case '"':
        case '\\':
            // The quote and the backslash stand for themselves after a backslash; the other cases
            // use a letter.
            escape = ch;
            break;
        case '\n':
            escape = 'n';
            break;
        case '\t':
            escape = 't';
            break;
        case '\r':
            escape = 'r';
            break;
        case '\b':
            escape = 'b';
            break;
        default:
            if (is_printable[byte]) {
                *p++ = ch;
            } else {
                p[0] = '\\';
                // Three decimal digits, not octal, padded with zeros: byte 27 becomes \027 and
                // byte 200 becomes \200. The fixed width keeps a digit that follows in the text
                // from being read as part of the escape.
                p[1] = static_cast<char>('0' + byte / 100);
                p[2] = static_cast<char>('0' + byte / 10 % 10);
                p[3] = static_cast<char>('0' + byte % 10);
                p += 4;
            }
            // Skips the two-byte escape below, as this case has already written its output.
            continue;
        }
        p[0] = '\\';
        p[1] = escape;
        p += 2;
    }
    *p++ = '"';
    return p;
}

// The machine form written straight into a string's storage, which grows by doubling;
// `finish` cuts it to what was written.
class mach_output {
public:
    // Starts after what the string already holds, so output is appended. Until `finish` runs, the
    // string is longer than its real content.
    explicit mach_output(std::string& out) : out_(out), used_(out.size()) {
        out_.resize(used_ + 256);
    }
    void finish() { out_.resize(used_); }

    // Room for `n` more bytes; the caller then calls `wrote`.
    char* room(std::size_t n) {
        // Doubling keeps the total copying linear; the second operand covers a single large
        // request. With size 256, 250 used and 20 wanted, the size becomes 512. Growing may move
        // the storage, so a pointer from an earlier `room` call must not be used after this one.
        if (out_.size() - used_ < n) [[unlikely]] {
            out_.resize(std::max(2 * out_.size(), used_ + n));
        }
        return out_.data() + used_;
    }
    // `end` must point into the storage that the latest `room` call returned.
    void wrote(char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
    void put(char c) {
        char* p = room(1);
        *p = c;
        wrote(p + 1);
    }
    void put(std::string_view s) {
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        wrote(p + s.size());
    }

private:
    std::string& out_;
    std::size_t used_;
};

// Writes the machine form of the atom; `bare` tells, and then tells again, whether the
// last thing written is a bare atom.
void write_atom(mach_output& o, const std::string& text, bool& bare) {
    // Quotes delimit themselves, so a blank is needed only between two bare atoms: the list of a,
    // b, "c d" and e prints as (a b"c d"e).
    if (must_escape(text)) {
        o.wrote(write_escaped(o.room(escaped_room(text.size())), text));
        bare = false;
        return;
    }
    // The blank is written in any case but kept only after a bare atom; otherwise the text
    // overwrites it. Hence the one extra byte of room.
    char* p = o.room(text.size() + 1);
    *p = ' ';
    p += bare ? 1 : 0;
    std::memcpy(p, text.data(), text.size());
    o.wrote(p + text.size());
    bare = true;
}

// Leaves the string padded; the caller must call `finish`.
void write_mach(mach_output& o, const t& s) {
    bool bare = false;
    if (s.is_atom()) {
        write_atom(o, s.text(), bare);
        return;
    }
    // The rest of each open list.
    struct frame {
        // These point into the tree itself, which must not change during the walk.
        const t* next;
        const t* end;
    };
    detail::walk_stack<frame> stack;
    auto open = [&](const t& x) {
        const elements& xs = x.items();
        if (xs.empty()) {
            o.put("()");
        } else {
            o.put('(');
            stack.push({xs.begin(), xs.end()});
        }
        // A parenthesis also separates, so an atom next to one needs no blank: (a (b) c) prints as
        // (a(b)c).
        bare = false;
    };
    open(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.end) {
            o.put(')');
            bare = false;
            stack.pop();
            continue;
        }
        // The frame is advanced before `open` may push another one, as a push can invalidate `f`.
        // `x` refers to the tree, not the stack, and stays valid.
        const t& x = *f.next++;
        if (x.is_atom()) {
            write_atom(o, x.text(), bare);
        } else {
            open(x);
        }
    }
}

// Walks `s` in machine-form order without recursion: `on_char` gets "(", ")" and the blanks
// between adjacent bare atoms, `on_atom` each atom with whether it is quoted, `on_empty`
// each "()".
template <typename OnChar, typename OnAtom, typename OnEmpty>
void walk_mach(const t& s, OnChar on_char, OnAtom on_atom, OnEmpty on_empty) {
    // `may_need_blank`: the last thing written was a bare atom.
    bool may_need_blank = false;
    // Applies the same blank rule as the free function `write_atom`; a change to one must be made
    // in the other.
    auto write_atom = [&](const std::string& text) {
        if (must_escape(text)) {
            on_atom(text, true);
            may_need_blank = false;
        } else {
            if (may_need_blank) {
                on_char(' ');
            }
            on_atom(text, false);
            may_need_blank = true;
        }
    };
    if (s.is_atom()) {
        write_atom(s.text());
        return;
    }
    struct frame {
        const elements* items;
        std::size_t next;
    };
    std::vector<frame> stack;
    auto open = [&](const t& x) {
        if (x.items().empty()) {
            on_empty();
        } else {
            on_char('(');
            stack.push_back({&x.items(), 0});
        }
        may_need_blank = false;
    };
    open(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.items->size()) {
            on_char(')');
            may_need_blank = false;
            stack.pop_back();
            continue;
        }
        // The index moves on before `open` pushes, because `push_back` may reallocate and leave
        // `f` dangling.
        const t& x = (*f.items)[f.next++];
        if (x.is_atom()) {
            write_atom(x.text());
        } else {
            open(x);
        }
    }
}

}  // namespace

bool must_escape(std::string_view text) noexcept {
    // Without quotes an empty atom would print as nothing and vanish from its list.
    if (text.empty()) {
        return true;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    for (; p != end; ++p) {
        // Here 5 - q maps 2 to 3 and 3 to 2, so the test asks whether the next byte is the
        // partner. Thus a#b and a## stay bare, while a#|b is quoted.
        if (const unsigned char q = quoting[*p]; q != 0) [[unlikely]] {
            // "#|" and "|#": a "#" or "|" followed by the other one.
            if (q == 1 || (p + 1 != end && quoting[p[1]] == 5 - q)) {
                return true;
            }
        }
    }
    return false;
}

// Grows `out` to the worst case, writes in place, then cuts it at the returned end. `text` must
// not view `out`, since the resize may move its storage.
void append_escaped(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + escaped_room(text.size()));
    out.resize(static_cast<std::size_t>(write_escaped(out.data() + at, text) - out.data()));
}

std::string maybe_esc_str(std::string_view text) {
    if (!must_escape(text)) {
        return std::string(text);
    }
    std::string out;
    append_escaped(out, text);
    return out;
}

// The atom goes in as one token, so no line break falls inside it. Line feeds in the atom are
// escaped by then, which keeps the engine's column count right.
void pp_maybe_esc_str(Pretty::t& engine, std::string_view text) {
    engine.text(maybe_esc_str(text));
}

void to_buffer_mach(std::string& out, const t& s) {
    mach_output o(out);
    write_mach(o, s);
    o.finish();
}

void to_buffer_gen(std::string& out, const std::function<void(std::string&, char)>& add_char,
                   const std::function<void(std::string&, std::string_view)>& add_string,
                   const t& s) {
    // For (a b) the calls are `add_char` "(", `add_string` a, `add_char` blank, `add_string` b,
    // `add_char` ")". A quoted atom arrives as one string, quotes included.
    walk_mach(
        s, [&](char c) { add_char(out, c); },
        [&](const std::string& text, bool quoted) {
            if (quoted) {
                std::string escaped;
                append_escaped(escaped, text);
                add_string(out, escaped);
            } else {
                add_string(out, text);
            }
        },
        [&] { add_string(out, "()"); });
}

std::string to_string_mach(const t& s) {
    if (s.is_atom()) {
        return maybe_esc_str(s.text());
    }
    std::string out;
    to_buffer_mach(out, s);
    return out;
}

void pp_mach(Pretty::t& engine, const t& s) {
    // Blanks are sent as text, not as breaks, so the engine has no place to split the value. It
    // copies the text, which makes the view of the local `c` valid for long enough.
    walk_mach(
        s, [&](char c) { engine.text(std::string_view(&c, 1)); },
        [&](const std::string& text, bool quoted) {
            if (quoted) {
                std::string escaped;
                append_escaped(escaped, text);
                engine.text(escaped);
            } else {
                engine.text(text);
            }
        },
        [&] { engine.text("()"); });
}

void pp_hum_indent(int64_t indent, Pretty::t& engine, const t& s) {
    if (s.is_atom()) {
        pp_maybe_esc_str(engine, s.text());
        return;
    }
    struct frame {
        const elements* items;
        std::size_t next;
    };
    std::vector<frame> stack;
    auto open = [&](const t& x) {
        if (x.items().empty()) {
            engine.text("()");
            return;
        }
        // The box opens before the parenthesis, so an indent of 1 puts continuation lines right
        // under the first element.
        engine.open_box(indent);
        engine.text("(");
        stack.push_back({&x.items(), 0});
    };
    open(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.items->size()) {
            // Queued before the box closes, so that the last break's size includes it: in (a b)
            // the break measures 3, for the blank, b and the parenthesis.
            engine.text(")");
            engine.close_box();
            stack.pop_back();
            continue;
        }
        // Breaks go only between elements, never after "(" or before ")".
        if (f.next > 0) {
            engine.brk();
        }
        const t& x = (*f.items)[f.next++];
        if (x.is_atom()) {
            pp_maybe_esc_str(engine, x.text());
        } else {
            open(x);
        }
    }
}

void pp_hum(Pretty::t& engine, const t& s) {
    pp_hum_indent(hum_indent_default, engine, s);
}

void to_buffer_hum(std::string& out, const t& s, std::optional<int64_t> indent) {
    Pretty::t engine(out);
    pp_hum_indent(indent.value_or(hum_indent_default), engine, s);
    // The engine's outer box is never closed, so output shorter than the space left is still
    // queued here; without the flush it would be lost.
    engine.flush();
}

std::string to_string_hum(const t& s, std::optional<int64_t> indent) {
    // A lone atom has no breaks, so it needs no layout engine.
    if (s.is_atom()) {
        return maybe_esc_str(s.text());
    }
    std::string out;
    out.reserve(1024);
    to_buffer_hum(out, s, indent);
    return out;
}

std::pair<int64_t, int64_t> size(const t& s) {
    int64_t atoms = 0;
    int64_t bytes = 0;
    // Children are taken last first, which does not matter for sums. Lists add nothing themselves:
    // (a (bc)) gives 2 atoms and 3 bytes, and () gives zeros.
    std::vector<const t*> stack{&s};
    while (!stack.empty()) {
        const t* x = stack.back();
        stack.pop_back();
        if (x->is_atom()) {
            ++atoms;
            // Counts the raw text, without quotes or escapes.
            bytes += static_cast<int64_t>(x->text().size());
        } else {
            for (const t& y : x->items()) {
                stack.push_back(&y);
            }
        }
    }
    return {atoms, bytes};
}

namespace {

// Fills a fresh buffer, then writes it to the channel in one write.
template <typename Fill>
void with_new_buffer(std::FILE* oc, Fill fill) {
    std::string out;
    out.reserve(1024);
    // If filling throws, nothing has been sent to the channel yet.
    fill(out);
    Channel::output_string(oc, out);
}

}  // namespace

void output_mach(std::FILE* oc, const t& s) {
    with_new_buffer(oc, [&](std::string& out) { to_buffer_mach(out, s); });
}

void output_hum_indent(int64_t indent, std::FILE* oc, const t& s) {
    // The explicit indent overrides `hum_indent_default`. As in `output_mach`, no line feed is
    // added after the value.
    with_new_buffer(oc, [&](std::string& out) { to_buffer_hum(out, s, indent); });
}

void output_hum(std::FILE* oc, const t& s) {
    output_hum_indent(hum_indent_default, oc, s);
}

}  // namespace parenlib::Sexp
