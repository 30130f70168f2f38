/*
 * Gives marked floats their order, text, S-expression and printed forms, with the last two built
 * on `to_string` and `of_string` so that the mark is handled in one place.
 */
#include "domain/market/mfloat.hpp"

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Mfloat {

const t nan{plinth::Float::nan};

int compare(t a, t b) {
    return static_cast<int>(plinth::Float::compare(a.value, b.value));
}

std::string to_string(t x) {
    std::string text = plinth::Float::to_string(x.value);
    // Relaxed order is enough, since the flag guards no other data.
    return write_hash_mark.load(std::memory_order_relaxed) ? "#" + text : text;
}

t of_string(std::string_view s) {
    // Just one mark is dropped: "##1.5" reaches the float reader as "#1.5".
    if (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
    }
    return t{plinth::Float::of_string(s)};
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Sexp::atom(to_string(x));
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error(
            "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list", s);
    }
    return of_string(s.text());
}

void pp(std::ostream& out, t x) {
    out << parenlib::format("%s", to_string(x));
}

void detail::init() {
    plinth::Pretty_printer::register_("Tolvar.Mfloat.pp");
}

}  // namespace tolvar::Mfloat
