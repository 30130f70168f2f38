/*
 * Reads normalization tables from files and picks the rule for an instrument. `load` converts each
 * top-level S-expression through `entry_of_sexp`, keeps the entries that convert and reports the
 * others on standard error. `lookup` walks the table from its front and asks `detail::matches`
 * about each pattern; that evaluates the boolean expression and sends its predicates to
 * `pred_matches` with the same kind and key. Nothing is kept between calls.
 */
#include "domain/symbol/normalization/normalization_table.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "domain/symbol/identifier/ext.hpp"

namespace tolvar::Symbol::Normalization::Table {

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(predicate)

parenlib::Sexp::t sexp_of_pattern(const pattern& p) {
    return plinth::Blang::sexp_of_t(sexp_of_predicate, p);
}
pattern pattern_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Blang::t_of_sexp(predicate_of_sexp, s);
}

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(entry)

parenlib::Sexp::t sexp_of_t(const t& table) {
    return parenlib::sexp_of(table);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<t>(s);
}

bool detail::pred_matches(const predicate& p, Symbol::Kind::Flat::t kind, const Key::t& key) {
    const std::string& text = key.second;
    return std::visit(
        [&](const auto& x) {
            using P = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<P, Source>) {
                return key.first == x.q;
            } else if constexpr (std::is_same_v<P, Symbol_regexp>) {
                // Anchored at the first byte only: `AB` holds for "ABC" but not for "XAB".
                return Regexp::matches_at_start(x.r, text);
            } else if constexpr (std::is_same_v<P, Kind>) {
                return kind == x.k;
            } else if constexpr (std::is_same_v<P, No_extension>) {
                // A trailing dot is enough to make this false: "ABC." has an extension, the empty
                // string.
                return text.find('.') == std::string::npos;
            } else if constexpr (std::is_same_v<P, Extension>) {
                // An absent extension is an empty optional, which equals no string: `(Extension
                // "")` holds for "ABC." and not for "ABC".
                return Symbol::detail::Ext::extension(text) == x.e;
            } else {
                const std::optional<std::string> ext = Symbol::detail::Ext::extension(text);
                // The presence test must come before the dereference; an empty list holds for
                // nothing.
                return ext && std::find(x.l.begin(), x.l.end(), *ext) != x.l.end();
            }
        },
        p);
}

bool detail::matches(const pattern& p, Symbol::Kind::Flat::t kind, const Key::t& key) {
    return plinth::Blang::eval(p, [&](const predicate& x) { return pred_matches(x, kind, key); });
}

t load(const std::string& file) {
    std::vector<parenlib::Sexp::Annotated::conv_result<entry>> read =
        parenlib::Sexp::load_sexps_conv(file, entry_of_sexp);
    t table;
    std::vector<std::string> messages;
    for (auto& r : read) {
        if (auto* ok = std::get_if<parenlib::Sexp::Annotated::Result<entry>>(&r)) {
            table.push_back(std::move(ok->value));
        } else {
            const auto& e = std::get<parenlib::Sexp::Annotated::Error>(r);
            const parenlib::Conv::Of_sexp_error located =
                parenlib::Sexp::Annotated::get_conv_exn(file, e.exc, e.sexp);
            messages.push_back(parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(located)));
        }
    }
    // The whole file has been read and converted by now, so a load that throws while reading has
    // written none of these lines.
    for (const std::string& m : messages) {
        plinth::Plinth_printf::eprintf("Ignoring malformed normalization table entry: %s\n", m);
        std::fflush(stderr);
    }
    return table;
}

std::optional<Rule::t> lookup(const t& table, Symbol::Kind::Flat::t kind, const Key::t& key) {
    for (const entry& e : table) {
        if (detail::matches(e.pattern, kind, key)) {
            return e.action;
        }
    }
    return std::nullopt;
}

}  // namespace tolvar::Symbol::Normalization::Table
