#pragma once

// The currency an instrument is quoted and traded in: an ISO currency (`Major`, the variant's
// first alternative) or a minor unit of one (`Minor`, the second). The pound, the shekel and
// the rand are written "GBPOUND", "ILSHEKEL" and "ZARAND"; their bare codes are refused when
// read, since they are easily confused with the minor units "GBp", "ILs" and "ZAr". Rough
// conversions to and from US dollars use the fixed rates of the ISO currencies.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/forms/hashable_group.hpp"
#include "domain/forms/module_description.hpp"
#include "domain/market/iso_currency_bin.hpp"

namespace tolvar::Symbol::Currency {

namespace Minor {

// The position is the binary index and the order of `compare`.
enum class t { USDcent, GBp, ZAr, ILs, KWDfils };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("symbol.Currency.Minor.T.t", "USDcent", "GBp", "ZAr", "ILs",
                                    "KWDfils");
}

// The atom of the name; the reader also takes the name with a lower-case first letter.
PARENLIB_SEXP_CONVERTERS(t);
// The name, and back ("of_string failed on ..." on any failure).
TOLVAR_TEXT_FORMS(t);
void pp(std::ostream& out, t m);

inline int compare(const t& a, const t& b) {
    return a < b ? -1 : (a == b ? 0 : 1);
}
int64_t hash(const t& m);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
// The position as one byte, 0 to 4.
using Bin_io = wirepack::Binable::S<t>;
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`, in the key's form of the _bin header).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<description>);

// USD, GBP, ZAR, ILS, KWD.
ISO_currency::t to_major(t m);
// The minor unit of a major currency, or the currency itself as the error.
plinth::Result::t<t, ISO_currency::t> of_major(ISO_currency::t c);

}  // namespace Minor

// Index 0 is `Major`, 1 is `Minor`; `Major` GBP and `Minor` GBp are different values.
using t = std::variant<ISO_currency::t, Minor::t>;

inline constexpr t usd{ISO_currency::t::USD};

// The ISO code, except "GBPOUND", "ILSHEKEL" and "ZARAND"; a minor unit's name.
std::string to_string(const t& c);
// Failure "Did you mean GBPOUND or GBp?" (ILS, ZAR alike) for a bare code of those three;
// otherwise an ISO currency, then a minor unit, else Failure
// "Couldn't convert currency <text>: <ISO failure> <minor unit failure>".
t of_string(std::string_view s);
// The atom of `to_string`; an atom is read with `of_string`, a list is a conversion error.
PARENLIB_SEXP_CONVERTERS(t);
void pp(std::ostream& out, const t& c);

// Every `Major` before every `Minor`, each by position.
int compare(const t& a, const t& b);
int64_t hash(const t& c);

using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;

namespace detail {
// The byte 0 and the ISO currency's byte, or the byte 1 and the minor unit's byte. It does not
// go through the text form, so GBP, ILS and ZAR are stored like every other currency.
struct form {
    using value_type = t;
    static constexpr std::string_view name = "symbol.Currency.T.T'.t";
    static int64_t size(const t& c) {
        return 1 + std::visit([](auto v) { return wirepack::Bin<decltype(v)>::size(v); }, c);
    }
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& c) {
        p = wirepack::Encoding::write_byte(p, e, static_cast<unsigned char>(c.index()));
        return std::visit([&](auto v) { return wirepack::Bin<decltype(v)>::write(p, e, v); }, c);
    }
    static t read(wirepack::sptr_ptr c, wirepack::eptr e) {
        if (wirepack::detail::read_index(c, e, 2, name) == 0) {
            return wirepack::Bin<ISO_currency::t>::read(c, e);
        }
        return wirepack::Bin<Minor::t>::read(c, e);
    }
    static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
        wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
    }
};
}  // namespace detail

using Bin_io = wirepack::Binable::S<t, detail::form>;
// The description with the binary converters, so that maps, sets, tables and hash sets write
// their keys in the currency's form.
struct binable_description : description, Bin_io {};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set` (with
// `Bin_io`).
PLINTH_COMPARABLE(plinth::Comparable::Make_binable<binable_description>);
// `hashable()`, `Table` and `Hash_set` (with `Bin_io`), `Hash_queue`, `Hash_heap`.
TOLVAR_HASHABLE(plinth::Hashable::Make_binable<binable_description>);

// The codes `create` takes: the traded ISO codes, then the longer spellings.
#define TOLVAR_CURRENCY_CODE(iso, ...) iso,
#define TOLVAR_CURRENCY_SPELLING(iso, long_name, quoting, rate, spelling, minor) spelling,
enum class code {
    TOLVAR_ISO_CURRENCIES_OF_CODES(TOLVAR_CURRENCY_CODE, TOLVAR_CURRENCY_SPELLING)
    // The minor units, in their own order.
    USDcent,
    GBp,
    ZAr,
    ILs,
    KWDfils
};
#undef TOLVAR_CURRENCY_CODE
#undef TOLVAR_CURRENCY_SPELLING
t create(code c);

// ---- rough conversion, through the fixed ISO rates ----

// How a quoted rate is turned into dollars per unit, with the currency's multiplier.
enum class normalization { Multiply_by, Invert_and_multiply_by, Constant };

// The ISO currency's rough dollars per unit times the multiplier (0.01, or 0.001 for fils).
double rough_dollars_per_unit(const t& c);
// `amount` of `from` through dollars into `to`; no shortcut when the two are equal.
double rough_convert(const t& from, const t& to, double amount);
std::pair<normalization, double> how_to_normalize(const t& c);
// Dollars per unit of `c` by the market rate `x` of its ISO currency, quoted in the table's
// convention. Unchecked IEEE arithmetic.
double normalize(const t& c, double x);

}  // namespace tolvar::Symbol::Currency
