/*
 * Converts exchange codes between the middleware's text, an S-expression and a tagged byte form. A
 * named code is handled as a position in one name table, and a code outside it travels as its raw
 * string. The middleware reader builds on the S-expression reader and turns its refusals into raw
 * codes, while the S-expression reader itself raises.
 */
#include "domain/symbol/source/fixnetix_feed.hpp"

#include <array>
#include <cstdint>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/symbol/source/fixnetix_feed_bin.hpp"

namespace tolvar::Symbol::Fixnetix_feed {

namespace {

// Position i must name the enumerator of value i, since the casts go both ways: code::Enx is 7 and
// entry 7 is "Enx".
constexpr std::array<std::string_view, number_of_codes> fixnetix_names = {
    "Eur",  "Lse",   "Omx", "Chi",  "Chix", "Mil", "Swx", "Enx", "Ise",
    "Jse",  "Lfe",   "Lff", "Mad",  "Vie",  "Vtx", "Xtr", "Xut", "Turq",
    "Bats", "Nopem", "Utp", "Inet", "Mta",  "Osl", "Bme", "Xdp", "Lseml"};

// The middleware's own names for four codes.
struct fixnetix_rename {
    code c;
    std::string_view text;
};
constexpr std::array<fixnetix_rename, 4> fixnetix_renames = {{
    {code::Bats, "bat"},
    {code::Enx, "mmb"},
    {code::Nopem, "pem"},
    {code::Turq, "tuq"},
}};

constexpr std::string_view fixnetix_other = "Other_mama_source";

std::optional<code> fixnetix_code_named(std::string_view text) {
    for (int i = 0; i < number_of_codes; ++i) {
        if (parenlib::detail::names_constructor(text, fixnetix_names[i])) {
            return static_cast<code>(i);
        }
    }
    return std::nullopt;
}

// Returns nullopt instead of raising, so that t_of_sexp can report a refusal at one place, with
// the whole input in the message.
std::optional<t> fixnetix_standard_read(const parenlib::Sexp::t& s) {
    if (s.is_atom()) {
        if (auto c = fixnetix_code_named(s.text())) {
            return t(*c);
        }
        return std::nullopt;
    }
    const auto& xs = s.items();
    if (xs.size() == 2 && xs[0].is_atom() &&
        parenlib::detail::names_constructor(xs[0].text(), fixnetix_other) && xs[1].is_atom()) {
        return t(Other_mama_source{xs[1].text()});
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> to_mama_source_name_string(const t& x) {
    if (const auto* other = std::get_if<Other_mama_source>(&x)) {
        return other->name;
    }
    const code c = std::get<code>(x);
    for (const fixnetix_rename& r : fixnetix_renames) {
        if (r.c == c) {
            return std::string(r.text);
        }
    }
    // Each table name has its capital in first place only, so the lower-case form is one that
    // names_constructor accepts: Lseml is written "lseml" and reads back.
    return plinth::String::lowercase(fixnetix_names[static_cast<int>(c)]);
}

t of_mama_source_name_string(std::string_view s) {
    for (const fixnetix_rename& r : fixnetix_renames) {
        if (s == r.text) {
            return r.c;
        }
    }
    try {
        // Reading the text as an S-expression lets "enx" as well as "mmb" give Enx, which is then
        // written "mmb". A failure of the parser or of t_of_sexp ends in the catch as a raw code.
        return t_of_sexp(parenlib::Sexp::of_string(s));
    } catch (const std::exception&) {
        return Other_mama_source{std::string(s)};
    }
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    if (const auto* other = std::get_if<Other_mama_source>(&x)) {
        return parenlib::Sexp::list(
            {parenlib::Sexp::atom(std::string(fixnetix_other)), parenlib::Sexp::atom(other->name)});
    }
    return parenlib::Sexp::atom(std::string(fixnetix_names[static_cast<int>(std::get<code>(x))]));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (std::optional<t> x = fixnetix_standard_read(s)) {
        return std::move(*x);
    }
    plinth::Plinth_printf::failwithf("Symbol.Fixnetix_feed.of_sexp: unknown feed %s",
                                     parenlib::Sexp::to_string_mach(s));
}

// Has to agree with write: one tag byte, then the string for a raw code.
int64_t Bin_form::size(const t& x) {
    if (const auto* other = std::get_if<Other_mama_source>(&x)) {
        return 1 + wirepack::Bin<std::string>::size(other->name);
    }
    return 1;
}

wirepack::sptr Bin_form::write(wirepack::sptr p, wirepack::eptr e, const t& x) {
    if (const auto* other = std::get_if<Other_mama_source>(&x)) {
        // The tag is 27, the first value after the named codes. Appending a code would move it,
        // and raw codes already stored under 27 would then read as the new code.
        p = wirepack::Encoding::write_byte(p, e, number_of_codes);
        return wirepack::Bin<std::string>::write(p, e, other->name);
    }
    return wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(std::get<code>(x)));
}

t Bin_form::read(wirepack::sptr_ptr c, wirepack::eptr e) {
    const int index = wirepack::Encoding::read_byte(*c, e);
    if (index < number_of_codes) {
        return static_cast<code>(index);
    }
    if (index > number_of_codes) {
        wirepack::Unsafe_read_c::raise_sum_tag(name);
    }
    return Other_mama_source{wirepack::Bin<std::string>::read(c, e)};
}

}  // namespace tolvar::Symbol::Fixnetix_feed
