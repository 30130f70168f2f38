/*
 * Turns S-expression trees into text, in a compact machine form and an indented human form. The
 * machine writers share one traversal, walk_mach, and differ in the callbacks they pass to it; the
 * human form has its own loop, which sends boxes and break points to a pretty-printing engine.
 * Both loops keep their position in a vector of frames, so deep nesting uses heap and not call
 * stack. must_escape chooses between bare and quoted atoms, and append_escaped produces the quoted
 * text.
 */
#include "base/sexp/printer.hpp"

#include <array>
#include <cctype>
#include <clocale>
#include <vector>

#include "base/sexp/channel.hpp"

namespace parenlib::Sexp {

// Read at the time of each call that gets no indent of its own, so a change applies from the next
// such call on.
int64_t hum_indent_default = 1;

namespace {

constexpr std::array<bool, 256> make_special() {
    std::array<bool, 256> table{};
    // Bytes from 0x7f up stay out of the table, so they do not by themselves force an atom into
    // quotes.
    for (int c = 0; c <= 0x20; ++c) {
        table[c] = true;
    }
    for (unsigned char c : std::string_view("\"();\\")) {
        table[c] = true;
    }
    return table;
}
constexpr std::array<bool, 256> special = make_special();

// Printable bytes follow the character-type locale of the environment, set once, at the
// first classification.
const std::array<bool, 256>& printable() {
    // The static is filled once even if several threads arrive together, and a later change of
    // locale does not alter the table.
    static const std::array<bool, 256> table = [] {
        // This changes the character-type locale of the whole process, and has to come before the
        // isprint calls that depend on it.
        std::setlocale(LC_CTYPE, "");
        std::array<bool, 256> p{};
        for (int c = 0; c < 256; ++c) {
            p[c] = std::isprint(c) != 0;
        }
        return p;
    }();
    return table;
}

// Walks `s` in machine-form order without recursion: `on_char` gets "(", ")" and the blanks
// between adjacent bare atoms, `on_atom` each atom with whether it is quoted, `on_empty`
// each "()".
template <typename OnChar, typename OnAtom, typename OnEmpty>
void walk_mach(const t& s, OnChar on_char, OnAtom on_atom, OnEmpty on_empty) {
    // `may_need_blank`: the last thing written was a bare atom.
    bool may_need_blank = false;
    // Quotes delimit an atom on both sides, so only two bare atoms in a row need a blank: a, "b
    // c", d in a list come out as (a"b c"d).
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
    // Frames point into the element arrays of `s`, so the tree must stay alive and unchanged until
    // the walk ends.
    std::vector<frame> stack;
    // An empty list is written at once and gets no frame, so a frame on the stack has at least one
    // element.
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
        // The index moves on before open() runs, because its push_back may reallocate the stack
        // and leave `f` dangling. `x` stays valid, as it refers to the tree and not to the stack.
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
    if (text.empty()) {
        return true;
    }
    char previous = 0;
    for (char ch : text) {
        // The cast keeps bytes above 0x7f from becoming negative indexes where char is signed. The
        // pair tests need direct neighbours: a#|b is quoted, while a#b|c stays bare.
        if (special[static_cast<unsigned char>(ch)] || (previous == '#' && ch == '|') ||
            (previous == '|' && ch == '#')) {
            return true;
        }
        previous = ch;
    }
    return false;
}

void append_escaped(std::string& out, std::string_view text) {
    const auto& is_printable = printable();
    out.push_back('"');
    for (char ch : text) {
        auto byte = static_cast<unsigned char>(ch);
        // The named escapes are matched before the printable table is consulted; a quote or
        // backslash is printable and would otherwise go out unescaped.
        switch (ch) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\b':
            out.append("\\b");
            break;
        default:
            if (is_printable[byte]) {
                out.push_back(ch);
            } else {
                // Three decimal digits, not octal: byte 195 gives 195/100 = 1, 19 % 10 = 9 and 195
                // % 10 = 5, so \195, and byte 7 gives \007. The fixed width keeps a digit that
                // follows in the text apart from the escape.
                const char digits[4] = {'\\', static_cast<char>('0' + byte / 100),
                                        static_cast<char>('0' + byte / 10 % 10),
                                        static_cast<char>('0' + byte % 10)};
                out.append(digits, 4);
            }
        }
    }
    out.push_back('"');
}

std::string maybe_esc_str(std::string_view text) {
    if (!must_escape(text)) {
        return std::string(text);
    }
    std::string out;
    append_escaped(out, text);
    return out;
}

void pp_maybe_esc_str(Pretty::t& engine, std::string_view text) {
    engine.text(maybe_esc_str(text));
}

void to_buffer_mach(std::string& out, const t& s) {
    walk_mach(
        s, [&](char c) { out.push_back(c); },
        [&](const std::string& text, bool quoted) {
            if (quoted) {
                append_escaped(out, text);
            } else {
                out.append(text);
            }
        },
        [&] { out.append("()"); });
}

// `add_char` gets the parentheses and separating blanks, `add_string` gets "()" and each atom as
// one complete piece, with quotes and escapes already applied.
void to_buffer_gen(std::string& out, const std::function<void(std::string&, char)>& add_char,
                   const std::function<void(std::string&, std::string_view)>& add_string,
                   const t& s) {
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
    // A lone atom needs no traversal, and this path avoids reserving the large buffer for it.
    if (s.is_atom()) {
        return maybe_esc_str(s.text());
    }
    std::string out;
    out.reserve(1024);
    to_buffer_mach(out, s);
    return out;
}

void pp_mach(Pretty::t& engine, const t& s) {
    // The view covers the lambda's own parameter, so it is valid only for the duration of this
    // call.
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

// Each non-empty list becomes one box around its parentheses. For (a (b)) the engine receives:
// open box, "(", "a", break, open box, "(", "b", ")", close box, ")", close box.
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
        engine.open_box(indent);
        engine.text("(");
        stack.push_back({&x.items(), 0});
    };
    open(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.items->size()) {
            engine.text(")");
            engine.close_box();
            stack.pop_back();
            continue;
        }
        // A break goes between any two elements, also next to quoted atoms and lists, where the
        // machine form writes nothing.
        if (f.next > 0) {
            engine.brk();
        }
        // As in walk_mach, the index is advanced before open() can reallocate the stack under `f`.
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
    // Only a missing indent falls back to the default; an explicit 0 is passed on as 0.
    pp_hum_indent(indent.value_or(hum_indent_default), engine, s);
    engine.flush();
}

std::string to_string_hum(const t& s, std::optional<int64_t> indent) {
    if (s.is_atom()) {
        return maybe_esc_str(s.text());
    }
    std::string out;
    out.reserve(1024);
    to_buffer_hum(out, s, indent);
    return out;
}

// Returns the atom count and the sum of their raw lengths, without quotes, escapes or parentheses:
// (ab ("" c)) gives {3, 3}, and an empty list {0, 0}. A node shared by several places is counted
// at each. Children are visited last to first, which does not affect the sums.
std::pair<int64_t, int64_t> size(const t& s) {
    int64_t atoms = 0;
    int64_t bytes = 0;
    std::vector<const t*> stack{&s};
    while (!stack.empty()) {
        const t* x = stack.back();
        stack.pop_back();
        if (x->is_atom()) {
            ++atoms;
            bytes += static_cast<int64_t>(x->text().size());
        } else {
            for (const t& y : x->items()) {
                stack.push_back(&y);
            }
        }
    }
    return {atoms, bytes};
}

// The text is complete before any output starts, and no newline is added after it.
void output_mach(std::FILE* oc, const t& s) {
    std::string out;
    out.reserve(1024);
    to_buffer_mach(out, s);
    Channel::output_string(oc, out);
}

void output_hum_indent(int64_t indent, std::FILE* oc, const t& s) {
    std::string out;
    out.reserve(1024);
    to_buffer_hum(out, s, indent);
    Channel::output_string(oc, out);
}

void output_hum(std::FILE* oc, const t& s) {
    output_hum_indent(hum_indent_default, oc, s);
}

}  // namespace parenlib::Sexp
