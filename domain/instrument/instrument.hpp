#pragma once

// The reference-data record of one tradable instrument, checked against the consistency rules
// of its kind. The unvalidated record is what files and S-expressions hold; the instrument adds
// `validated`, true only when a conversion ran the checks and they found nothing. Only the
// binary form carries `validated`, and its reader keeps the flag as written.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/contract/options_kind_contract.hpp"
#include "domain/forms/converters.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/trading.hpp"
#include "domain/symbol/source/normalization_key.hpp"
#include "domain/symbol/source/quote_source.hpp"

namespace tolvar::Instrument {

using Kind = Options::Reuters_kind;

namespace detail {
struct kind_conv {
    static parenlib::Sexp::t sexp_of(const Kind::t& k) { return Kind::sexp_of_t(k); }
    static Kind::t of_sexp(const parenlib::Sexp::t& s) { return Kind::t_of_sexp(s); }
};
struct qsrc_conv {
    static parenlib::Sexp::t sexp_of(const Symbol::Quote_source::t& q) {
        return Symbol::Quote_source::sexp_of_t(q);
    }
    static Symbol::Quote_source::t of_sexp(const parenlib::Sexp::t& s) {
        return Symbol::Quote_source::t_of_sexp(s);
    }
};
struct currency_conv {
    static parenlib::Sexp::t sexp_of(const Symbol::Currency::t& c) {
        return Symbol::Currency::sexp_of_t(c);
    }
    static Symbol::Currency::t of_sexp(const parenlib::Sexp::t& s) {
        return Symbol::Currency::t_of_sexp(s);
    }
};
struct routes_conv {
    static parenlib::Sexp::t sexp_of(const std::vector<Symbol::Route::t>& r);
    static std::vector<Symbol::Route::t> of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

namespace Unvalidated {
struct t {
    Symbol::Trading::t trading = Identifier_field::placeholder<Symbol::Trading>();
    Symbol::Reuters::t reuters = Identifier_field::placeholder<Symbol::Reuters>();
    Symbol::Quote_source::t qsrc = Symbol::Quote_source::No_quotes{};
    Symbol::Position::t position = Identifier_field::placeholder<Symbol::Position>();
    Symbol::Currency::t currency = Symbol::Currency::usd;
    double multiplier = 1.0;
    std::vector<Symbol::Route::t> routes;
    Kind::t kind = Kind::Domestic_equity{};
    bool retrieve_book = false;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "instrument.Unvalidated.t",
        parenlib::field("trading", &t::trading).conv<Identifier_field::conv<Symbol::Trading>>(),
        parenlib::field("reuters", &t::reuters).conv<Identifier_field::conv<Symbol::Reuters>>(),
        parenlib::field("qsrc", &t::qsrc).conv<detail::qsrc_conv>(),
        parenlib::field("position", &t::position).conv<Identifier_field::conv<Symbol::Position>>(),
        parenlib::field("currency", &t::currency).conv<detail::currency_conv>(),
        parenlib::field("multiplier", &t::multiplier),
        parenlib::field("routes", &t::routes).conv<detail::routes_conv>(),
        parenlib::field("kind", &t::kind).conv<detail::kind_conv>(),
        parenlib::field("retrieve_book", &t::retrieve_book));
}
PARENLIB_SEXP_CONVERTERS_OF(t);
// The failure messages, the last found first; empty when the record is valid.
std::vector<std::string> validate(const t& u);
}  // namespace Unvalidated

// The nine fields, then `validated`; the base is the record's first nine fields, so
// `of_regular` is a copy of it.
struct t : Unvalidated::t {
    bool validated = false;
};

// The field reflection of the ten fields (`Fields::create` and the updaters check nothing).
// The S-expression form is the nine-field one below, not this declaration's.
constexpr auto describe(parenlib::tag<t>) {
    using U = Unvalidated::t;
    using parenlib::field;
    return parenlib::record<t>(
        "instrument.T.t", field<t, Symbol::Trading::t>("trading", &U::trading),
        field<t, Symbol::Reuters::t>("reuters", &U::reuters),
        field<t, Symbol::Quote_source::t>("qsrc", &U::qsrc),
        field<t, Symbol::Position::t>("position", &U::position),
        field<t, Symbol::Currency::t>("currency", &U::currency),
        field<t, double>("multiplier", &U::multiplier),
        field<t, std::vector<Symbol::Route::t>>("routes", &U::routes),
        field<t, Kind::t>("kind", &U::kind), field<t, bool>("retrieve_book", &U::retrieve_book),
        field("validated", &t::validated));
}
using Fields = parenlib::Fields<t>;

// The section that declares the record, which the module includes.
namespace T {
using Instrument::Fields;
using Instrument::t;
}  // namespace T

namespace Unvalidated {
Unvalidated::t of_regular(const Instrument::t& i);
// `validated` false; nothing checked.
Instrument::t to_regular_unvalidated(const t& u);
// With `unchecked`, the record with `validated` false; else the validated record or the
// failure list.
plinth::Result::t<Instrument::t, std::vector<std::string>> to_regular(bool unchecked, const t& u);
// Invalid_argument "invalid instrument <record> -- <failures joined by ', '>".
Instrument::t to_regular_exn(bool unchecked, const t& u);
}  // namespace Unvalidated

// From texts, through `to_regular_exn`; Invalid_argument on a refused text or record.
struct create_args {
    std::string trading;
    std::string reuters;
    std::string position;
    Symbol::Quote_source::t qsrc = Symbol::Quote_source::No_quotes{};
    std::vector<std::string> routes;
    double multiplier = 1.0;
    bool retrieve_book = false;
    Symbol::Currency::t currency = Symbol::Currency::usd;
    Kind::t kind = Kind::Domestic_equity{};
};
t create(const create_args& a, bool unchecked = false);
// The given fields replaced, currency and multiplier kept, validated again unless `unchecked`.
struct alter_args {
    std::optional<std::string> trading;
    std::optional<std::string> reuters;
    std::optional<std::string> position;
    std::optional<Symbol::Quote_source::t> qsrc;
    std::optional<std::vector<std::string>> routes;
    std::optional<Kind::t> kind;
    std::optional<bool> retrieve_book;
};
t alter(const t& i, const alter_args& a, bool unchecked = false);

// The nine fields; `validated` is not written.
parenlib::Sexp::t sexp_of_t(const t& i);
// Validated; a record with failures is a conversion error naming them.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
t t_of_sexp_unvalidated(const parenlib::Sexp::t& s);
std::string to_string(const t& i);
t of_string(std::string_view s);
void pp(std::ostream& out, const t& i);

// Every instrument of the file in file order, each through `to_regular_exn`.
std::vector<t> load(const std::string& file, bool unchecked = false);
// One machine-form S-expression per line, written beside the target and renamed over it.
void save(const std::string& file, const std::vector<t>& instruments);

const std::string& trading_s(const t& i);
const std::string& reuters_s(const t& i);
// The vendor's symbol when the quote source is that vendor, else none.
std::optional<Symbol::Activ::t> get_activ(const t& i);
std::optional<Symbol::Feedos::t> get_feedos(const t& i);
std::optional<Symbol::Ouch_pricing::t> get_ouch_pricing(const t& i);
std::optional<Symbol::Mama::t> get_mama(const t& i);
std::optional<Symbol::Exegy::t> get_exegy(const t& i);
bool is_no_quotes(const t& i);
std::optional<std::string> reuters_extension(const t& i);
// "N/A" for `No_quotes`, else the text of the source's symbol.
std::string to_quote_string(const t& i);
Symbol::Normalization::Key::t normalize_key(const t& i);
plinth::Or_error::t<bool> needs_option_marking(const t& i);
bool allow_negative_prices(const t& i);

// Field by field, `validated` included; constant constructors before those with arguments.
int compare(const t& a, const t& b);
// The Reuters symbol's hash alone.
int64_t hash(const t& i);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`, in the key's form of the _bin header),
// `Hash_queue`, `Hash_heap`; equal keys compare equal.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

namespace detail {
// Registers the printer name.
void init();
}  // namespace detail

}  // namespace tolvar::Instrument
