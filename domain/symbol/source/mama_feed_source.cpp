/*
 * Converts feed sources to and from S-expressions and name texts, and orders them. A source is
 * either a plain constructor or one with a payload, which is a Fixnetix feed or a text kept whole.
 * Such a text is written as a bare atom, so source_of_sexp has to tell the alternatives apart by
 * the atom's spelling. Constructor names serve both as texts and, through their tag words, as the
 * sort key.
 */
#include "domain/symbol/source/mama_feed_source.hpp"

#include <array>

#include "base/plinth/lib/core/poly.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Symbol::Mama::Feed {

// The tag words that stored feeds carry.
static_assert(static_cast<uint32_t>(detail::tag_word("uk4")) == 0x00B24A3Du);
// compare_source orders by tag words too, so a change in tag_word could alter the order of sources
// as well as the stored form.
static_assert(static_cast<uint32_t>(detail::tag_word("uk5")) == 0x00B24A3Fu);
static_assert(static_cast<uint32_t>(detail::tag_word("bpipe_euro")) == 0xCAD9B8F9u);
static_assert(static_cast<uint32_t>(detail::tag_word("standard")) == 0xD4F06E7Bu);
static_assert(static_cast<uint32_t>(detail::tag_word("fixnetix")) == 0xD8D26F2Fu);

namespace {

constexpr auto source_declaration = describe(parenlib::tag<source>{});
// Names are indexed by enum value in constructor_name and turned back into one by position in
// source_of_sexp, so entry i must belong to enumerator i; the same holds for bpipe_declaration.
constexpr auto named_declaration = describe(parenlib::tag<named>{});
constexpr auto bpipe_declaration = describe(parenlib::tag<bpipe_feed>{});
constexpr auto fixnetix_feed_declaration = describe(parenlib::tag<fixnetix_feed>{});

// Gives the text as an S-expression prints it, with quotes where the atom needs them, whereas
// sexp_of_source hands over the bare text.
std::string source_atom_text(std::string_view s) {
    return parenlib::Sexp::to_string_mach(parenlib::Sexp::atom(std::string(s)));
}

// The cases follow the order of the variant's alternatives. For other_dc the view points into d
// and must not outlive it.
std::string_view fixnetix_dc_name(const fixnetix_dc& d) {
    switch (d.index()) {
    case 0:
        return "uk4";
    case 1:
        return "uk5";
    default:
        return std::get<other_dc>(d).name;
    }
}

// The string payload of the four vendors' sources, if `x` is one.
const std::string* source_text_payload(const source& x) {
    // The pointer leads into x and is null for Named, Bpipe and fixnetix, so callers have to rule
    // those out before dereferencing.
    return std::visit(
        [](const auto& v) -> const std::string* {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, currenex> || std::is_same_v<V, fxall> ||
                          std::is_same_v<V, hotspotfx> || std::is_same_v<V, other_feed>) {
                return &v.name;
            } else {
                return nullptr;
            }
        },
        x);
}

}  // namespace

parenlib::Sexp::t sexp_of_fixnetix_dc(const fixnetix_dc& d) {
    return parenlib::Sexp::atom(std::string(fixnetix_dc_name(d)));
}

fixnetix_dc fixnetix_dc_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error("fixnetix_dc_of_sexp: atom expected", s);
    }
    if (s.text() == "uk4") {
        return uk4{};
    }
    if (s.text() == "uk5") {
        return uk5{};
    }
    // Any other atom is kept verbatim. An other_dc built with the name "uk4" therefore reads back
    // as uk4.
    return other_dc{s.text()};
}

parenlib::Sexp::t detail::sexp_of_fixnetix_exch(const fixnetix_exch& x) {
    // Writes the middleware's text, so Enx appears as "mmb". The dereference relies on the
    // optional being filled on both paths there.
    return parenlib::Sexp::atom(*Fixnetix_feed::to_mama_source_name_string(x));
}

fixnetix_exch detail::fixnetix_exch_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error("fixnetix_exch_of_sexp: atom expected", s);
    }
    return Fixnetix_feed::of_mama_source_name_string(s.text());
}

parenlib::Sexp::t detail::standard_payload_conv::sexp_of(const value_type& p) {
    return parenlib::Sexp::list({sexp_of_fixnetix_dc(p.first), sexp_of_fixnetix_exch(p.second)});
}

detail::standard_payload_conv::value_type
detail::standard_payload_conv::of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_atom() || s.items().size() != 2) {
        parenlib::Conv_error::tuple_of_size_n_expected(fixnetix_feed_declaration.location, 2, s);
    }
    fixnetix_dc dc = fixnetix_dc_of_sexp(s.items()[0]);
    return {std::move(dc), fixnetix_exch_of_sexp(s.items()[1])};
}

parenlib::Sexp::t sexp_of_fixnetix_feed(const fixnetix_feed& f) {
    return fixnetix_feed_declaration.sexp_of(f);
}
fixnetix_feed fixnetix_feed_of_sexp(const parenlib::Sexp::t& s) {
    return fixnetix_feed_declaration.of_sexp(s);
}

std::string_view detail::constructor_name(const source& x) {
    return std::visit(
        [](const auto& v) -> std::string_view {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Named>) {
                return named_declaration.names[static_cast<std::size_t>(v.n)];
            } else if constexpr (std::is_same_v<V, Bpipe>) {
                return bpipe_declaration.names[static_cast<std::size_t>(v.f)];
            } else if constexpr (std::is_same_v<V, fixnetix>) {
                return "fixnetix";
            } else if constexpr (std::is_same_v<V, currenex>) {
                return "currenex";
            } else if constexpr (std::is_same_v<V, fxall>) {
                return "fxall";
            } else if constexpr (std::is_same_v<V, hotspotfx>) {
                return "hotspotfx";
            } else {
                // Takes whatever is not listed above, so a new alternative would be labelled
                // other_feed until it gets its own branch.
                return "other_feed";
            }
        },
        x);
}

int compare_source(const source& a, const source& b) {
    // Alternatives 0 and 1 carry no payload and sort before the rest, whatever their tag words: a
    // Named comes before a currenex.
    const bool payload_a = a.index() >= 2;
    const bool payload_b = b.index() >= 2;
    if (payload_a != payload_b) {
        return payload_a ? 1 : -1;
    }
    const int by_tag =
        plinth::Polymorphic_compare::compare(detail::tag_word(detail::constructor_name(a)),
                                             detail::tag_word(detail::constructor_name(b)));
    if (by_tag != 0 || !payload_a) {
        return by_tag;
    }
    // Equal tag words are taken to mean the same alternative, so std::get on b succeeds and, past
    // this branch, both text pointers are non-null.
    if (const auto* fa = std::get_if<fixnetix>(&a)) {
        return plinth::Polymorphic_compare::compare(fa->feed, std::get<fixnetix>(b).feed);
    }
    return plinth::Polymorphic_compare::compare(*source_text_payload(a), *source_text_payload(b));
}

parenlib::Sexp::t sexp_of_source(const source& x) {
    if (const std::string* text = source_text_payload(x)) {
        return parenlib::Sexp::atom(*text);
    }
    return source_declaration.sexp_of(x);
}

source source_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        return source_declaration.of_sexp(s);
    }
    const std::string& n = s.text();
    // Exact names are tried before prefixes, so a declared name beginning with "fxall" would still
    // be found. A prefix match keeps the whole text: "currenex_ldn" gives
    // currenex{"currenex_ldn"}. No branch looks for "tvfix_", which the feed's of_string handles
    // before it calls this.
    for (std::size_t i = 0; i < named_declaration.size; ++i) {
        if (n == named_declaration.names[i]) {
            return Named{static_cast<named>(i)};
        }
    }
    for (std::size_t i = 0; i < bpipe_declaration.size; ++i) {
        if (n == bpipe_declaration.names[i]) {
            return Bpipe{static_cast<bpipe_feed>(i)};
        }
    }
    if (n.starts_with("currenex")) {
        return currenex{n};
    }
    if (n.starts_with("fxall")) {
        return fxall{n};
    }
    if (n.starts_with("hotspotfx")) {
        return hotspotfx{n};
    }
    return other_feed{n};
}

std::string string_of_source(const source& x) {
    if (const auto* f = std::get_if<fixnetix>(&x)) {
        if (const auto* u = std::get_if<unknown>(&f->feed)) {
            return "tvfix_" + u->rest;
        }
        // uk4 with Enx gives "tvfix_uk4_mmb". A dc name holding '_' changes the later split:
        // "ny_4" with Enx gives "tvfix_ny_4_mmb", whose three pieces read back as unknown.
        const auto& [dc, exch] = std::get<standard>(f->feed).where;
        return plinth::String::concat(
            {"tvfix", source_atom_text(fixnetix_dc_name(dc)),
             source_atom_text(*Fixnetix_feed::to_mama_source_name_string(exch))},
            {.sep = "_"});
    }
    if (const std::string* text = source_text_payload(x)) {
        return source_atom_text(*text);
    }
    return source_atom_text(detail::constructor_name(x));
}

}  // namespace tolvar::Symbol::Mama::Feed
