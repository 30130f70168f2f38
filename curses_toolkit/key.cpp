/*
 * Turns keys into S-expressions and display text and defines an order on them. The S-expression
 * functions go through the descriptions in the header, while the text and the order rely on tables
 * here that are indexed by the position of an alternative in `basic`, so they have to change
 * together with it. Comparing works in two steps: the kind of key decides first, and payloads
 * count only between keys of the same kind.
 */
#include "curses_toolkit/key.hpp"

#include <array>
#include <string_view>

#include "base/sexp/core/format.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace tolvar_curses::Key {

namespace {

// The alternatives' names, in the order of `basic`.
constexpr std::array<std::string_view, std::variant_size_v<basic>> basic_names{
    "Char",      "Ctrl",  "F",   "Up",  "Down",      "Left",      "Right",  "Page_up",
    "Page_down", "Enter", "Esc", "Tab", "Shift_tab", "Backspace", "Delete", "Strange"};

// An alternative with a field belongs in this list; one left out would sort among the payload-free
// keys.
bool has_payload(const basic& k) {
    return std::holds_alternative<Char>(k) || std::holds_alternative<Ctrl>(k) ||
           std::holds_alternative<F>(k) || std::holds_alternative<Strange>(k);
}

int64_t sign(int64_t d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Where an alternative sorts: payload-free ones first, each group by name code.
std::pair<int64_t, int64_t> rank(bool payload, std::string_view name) {
    return {payload ? 1 : 0, wirepack::Encoding::hash_variant(name)};
}

// Both keys must hold the same alternative, which `compare_basic` ensures; otherwise std::get
// throws. Two keys of the same payload-free kind are equal.
int64_t payload_compare(const basic& a, const basic& b) {
    if (const auto* x = std::get_if<Char>(&a)) {
        // Compared as unsigned bytes, so that codes from 128 up sort after ASCII whether or not
        // char is signed.
        return sign(static_cast<unsigned char>(x->c) -
                    static_cast<unsigned char>(std::get<Char>(b).c));
    }
    if (const auto* x = std::get_if<Ctrl>(&a)) {
        return compare_control_chars(x->c, std::get<Ctrl>(b).c);
    }
    if (const auto* x = std::get_if<F>(&a)) {
        return sign(x->n - std::get<F>(b).n);
    }
    if (const auto* x = std::get_if<Strange>(&a)) {
        return sign(x->n - std::get<Strange>(b).n);
    }
    return 0;
}

}  // namespace

parenlib::Sexp::t sexp_of_control_chars(const control_chars& c) {
    return parenlib::derived_sexp_of(c);
}
control_chars control_chars_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<control_chars>(s);
}
parenlib::Sexp::t sexp_of_basic(const basic& k) {
    return parenlib::derived_sexp_of(k);
}
basic basic_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<basic>(s);
}
parenlib::Sexp::t sexp_of_t(const t& k) {
    return parenlib::derived_sexp_of(k);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}

std::string to_string_basic(const basic& k, To_string_options o) {
    // The empty entries belong to the alternatives with payload, which return before the table is
    // read.
    static constexpr std::array<std::string_view, std::variant_size_v<basic>> named{"",
                                                                                    "",
                                                                                    "",
                                                                                    "<Up>",
                                                                                    "<Down>",
                                                                                    "<Left>",
                                                                                    "<Right>",
                                                                                    "<PageUp>",
                                                                                    "<PageDown>",
                                                                                    "<Enter>",
                                                                                    "<Esc>",
                                                                                    "<Tab>",
                                                                                    "<Shift-Tab>",
                                                                                    "<Backspace>",
                                                                                    "<Delete>",
                                                                                    ""};
    if (const auto* c = std::get_if<Char>(&k)) {
        // A bare space would be invisible in the text.
        return c->c == ' ' ? "<Space>" : std::string(1, c->c);
    }
    if (const auto* c = std::get_if<Ctrl>(&k)) {
        static constexpr std::string_view letters = "ABCDEFGHJKLNOPQRSTUVWXYZ";
        char letter = letters[static_cast<std::size_t>(c->c)];
        return (o.short_ ? "C-" : "Ctrl-") + std::string(1, letter);
    }
    if (const auto* f = std::get_if<F>(&k)) {
        return parenlib::format("<F%i>", f->n);
    }
    if (const auto* s = std::get_if<Strange>(&k)) {
        return parenlib::format("<STRANGE%i>", s->n);
    }
    return std::string(named[k.index()]);
}

std::string to_string(const t& k, To_string_options o) {
    // The options reach the inner key too: Alt with Ctrl and X gives <Alt>-Ctrl-X, or A-C-X when
    // short.
    if (const auto* a = std::get_if<Alt>(&k)) {
        return (o.short_ ? "A-" : "<Alt>-") + to_string_basic(a->k, o);
    }
    return to_string_basic(std::get<Basic>(k).k, o);
}

int64_t compare_control_chars(control_chars a, control_chars b) {
    // Declared alphabetically.
    return sign(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

int64_t compare_basic(const basic& a, const basic& b) {
    // Different kinds do not compare as 0. Equal ranks would give 1 both ways round, so the order
    // needs names with distinct codes. Up sorts before Char, as a pair starting with 0 is less
    // than one starting with 1 whatever the codes are.
    if (a.index() != b.index()) {
        auto ra = rank(has_payload(a), basic_names[a.index()]);
        auto rb = rank(has_payload(b), basic_names[b.index()]);
        return ra < rb ? -1 : 1;
    }
    return payload_compare(a, b);
}

// Alt ranks as one more alternative with payload, so payload-free keys sort before it. Against
// Char, Ctrl, F or Strange the name codes decide, and the key held with Alt plays no part. Only
// between two Alt keys do the held keys count.
int64_t compare(const t& a, const t& b) {
    const auto* xa = std::get_if<Alt>(&a);
    const auto* xb = std::get_if<Alt>(&b);
    if (xa && xb) {
        return compare_basic(xa->k, xb->k);
    }
    const basic& ka = xa ? xa->k : std::get<Basic>(a).k;
    const basic& kb = xb ? xb->k : std::get<Basic>(b).k;
    if (!xa && !xb) {
        return compare_basic(ka, kb);
    }
    // One side is Alt: compare the alternatives by their rank.
    auto ra = xa ? rank(true, "Alt") : rank(has_payload(ka), basic_names[ka.index()]);
    auto rb = xb ? rank(true, "Alt") : rank(has_payload(kb), basic_names[kb.index()]);
    return ra < rb ? -1 : 1;
}

}  // namespace tolvar_curses::Key
