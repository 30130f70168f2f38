#include "base/sexp/printer.hpp"

#include <array>
#include <cctype>
#include <clocale>
#include <cstring>
#include <mutex>
#include <vector>

namespace parenlib::Sexp {

namespace {

constexpr std::array<bool, 256> make_special() {
    std::array<bool, 256> table{};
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

}  // namespace

bool must_escape(std::string_view text) noexcept {
    if (text.empty()) {
        return true;
    }
    char previous = 0;
    for (char ch : text) {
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
        switch (ch) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\t': out.append("\\t"); break;
            case '\r': out.append("\\r"); break;
            case '\b': out.append("\\b"); break;
            default:
                if (is_printable[byte]) {
                    out.push_back(ch);
                } else {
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

void to_buffer_mach(std::string& out, const t& s) {
    // `may_need_blank`: the last thing written was a bare atom.
    bool may_need_blank = false;
    auto write_atom = [&](const std::string& text) {
        if (must_escape(text)) {
            append_escaped(out, text);
            may_need_blank = false;
        } else {
            if (may_need_blank) {
                out.push_back(' ');
            }
            out.append(text);
            may_need_blank = true;
        }
    };
    if (s.is_atom()) {
        write_atom(s.text());
        return;
    }
    struct frame {
        const std::vector<t>* items;
        std::size_t next;
    };
    std::vector<frame> stack;
    auto open = [&](const t& x) {
        if (x.items().empty()) {
            out.append("()");
        } else {
            out.push_back('(');
            stack.push_back({&x.items(), 0});
        }
        may_need_blank = false;
    };
    open(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.items->size()) {
            out.push_back(')');
            may_need_blank = false;
            stack.pop_back();
            continue;
        }
        const t& x = (*f.items)[f.next++];
        if (x.is_atom()) {
            write_atom(x.text());
        } else {
            open(x);
        }
    }
}

std::string to_string_mach(const t& s) {
    if (s.is_atom()) {
        return maybe_esc_str(s.text());
    }
    std::string out;
    out.reserve(1024);
    to_buffer_mach(out, s);
    return out;
}

}  // namespace parenlib::Sexp
