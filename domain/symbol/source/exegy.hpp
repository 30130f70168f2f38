#pragma once

// A symbol of the Exegy vendor: its text, "country:exchange:symbol", or "country:exchange" for
// a subscription to the whole exchange. The text is a string identifier; its colons are looked
// at only when it is split into its parts.

#include <optional>
#include <string>

#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/symbol/source/tickable_identifier.hpp"

namespace tolvar::Symbol {

namespace detail {
// A text without a colon; prints as (symbol.Exegy.Exegy_symbol_error <message>). Callers get
// it only in the error side of `Exegy::to_parts`, to print it.
class Exegy_symbol_error : public parenlib::Exn_magic::exn<Exegy_symbol_error, std::string> {
public:
    using exn::exn;
    const std::string& message() const noexcept { return std::get<0>(carried()); }
};
}  // namespace detail

struct Exegy : detail::String_tickable_identifier<Exegy, Quote_source_type::t::Exegy> {
    struct Parts {
        struct t {
            std::string country;
            std::string exchange;
            // Absent when the symbol names the whole exchange.
            std::optional<std::string> symbol;
            bool operator==(const t&) const = default;

            friend constexpr auto describe(parenlib::tag<t>) {
                return parenlib::record<t>("symbol.Exegy.Parts.t",
                                           parenlib::field("country", &t::country),
                                           parenlib::field("exchange", &t::exchange),
                                           parenlib::field("symbol", &t::symbol));
            }
        };
        struct Symbol_represents_whole_exchange : Constant_case<Symbol_represents_whole_exchange> {
        };

        static const std::string& country(const t& p) { return p.country; }
        static const std::string& exchange(const t& p) { return p.exchange; }
        static plinth::Result::t<std::string, Symbol_represents_whole_exchange> symbol(const t& p);
        // The error "symbol represents the whole exchange" with the parts when absent.
        static std::string symbol_exn(const t& p);
        static bool represents_whole_exchange(const t& p) { return !p.symbol.has_value(); }
        static parenlib::Sexp::t sexp_of_t(const t& p);
        static t t_of_sexp(const parenlib::Sexp::t& s);
    };

    // Everything after the second colon is the symbol, colons included; nothing is trimmed.
    // Never raises: a text without a colon is the error side.
    static plinth::Result::t<Parts::t, detail::Exegy_symbol_error> to_parts(const t& x);

    // Start-up work: the error's rendering and the printer name.
    static void init();
};

}  // namespace tolvar::Symbol
