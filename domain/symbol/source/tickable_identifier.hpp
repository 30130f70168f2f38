#pragma once

// Identifiers tied to one quote source: they carry the source's type, give their
// normalisation key, and register their printer under the source's name. A module built from
// them must bear that name, or the registered name answers to no printer.

#include <string>

#include "domain/market/identifier.hpp"
#include "domain/symbol/source/normalization_key.hpp"
#include "domain/symbol/source/quote_source_type.hpp"

// The symbol namespace's own building blocks: no caller outside it names them.
namespace tolvar::Symbol::detail {

// Registers "Tolvar.Symbol.<module>.pp" in the process-wide list of printer names.
void register_pretty_printer(const std::string& module);

// D gives `t`, `to_string` and the constant `quote_source`.
template <typename D>
struct Tickable_identifier {
    static constexpr Quote_source_type::t quote_source = D::quote_source;
    static Normalization::Key::t normalize_key(const typename D::t& x) {
        return Normalization::Key::create(quote_source, std::string(D::to_string(x)));
    }
    // Start-up work: the printer name.
    static void init() { register_pretty_printer(Quote_source_type::to_string(quote_source)); }
};

// A complete identifier of source Q whose symbols are plain string identifiers:
// `struct Activ : detail::String_tickable_identifier<Activ, Quote_source_type::t::Activ> {};`.
template <typename Unit, Quote_source_type::t Q>
struct String_tickable_identifier : Identifier::Make<Unit> {
    struct description {
        using t = typename Identifier::Make<Unit>::t;
        static constexpr Quote_source_type::t quote_source = Q;
        static const std::string& to_string(const t& x) { return x.text(); }
    };
    static constexpr Quote_source_type::t quote_source = Q;
    static Normalization::Key::t normalize_key(const typename Identifier::Make<Unit>::t& x) {
        return Tickable_identifier<description>::normalize_key(x);
    }
    static void init() { Tickable_identifier<description>::init(); }
};

}  // namespace tolvar::Symbol::detail
