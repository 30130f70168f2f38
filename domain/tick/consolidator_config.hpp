#pragma once

// What a consolidation engine is built from: for every consolidated RIC, its sources, the kind
// of data taken from each, how old a source's tick may be before its market is ignored, and
// an optional fixed previous close. A configuration is checked on every way in (`create`, the
// readers): no RIC may be both consolidated and a source. The S-expression and binary forms
// are frozen as `Stable::V1` (binary forms: consolidator_config_bin.hpp). All values are
// immutable.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/identifier/reuters.hpp"

namespace tolvar::Consolidator {

// What the engine takes from a source; the position is the binary code.
namespace Tick_fields {
enum class t {
    Markets,
    Uncrossed_markets,
    Uncrossed_and_widened_on_trades_markets,
    Markets_from_book_uncrossing,
    Book,
    Trades,
    Prev_close,
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("consolidator.Stable.V1.Tick_fields.t", "Markets",
                                    "Uncrossed_markets", "Uncrossed_and_widened_on_trades_markets",
                                    "Markets_from_book_uncrossing", "Book", "Trades", "Prev_close");
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Tick_fields

// The sources of one consolidated RIC, in the order written; neither RICs nor pairs need be
// unique. The S-expression is ((RIC Kind) ...).
namespace Consolidation {
using source = std::pair<Symbol::Reuters::t, Tick_fields::t>;
using t = std::vector<source>;
parenlib::Sexp::t sexp_of_t(const t& c);
// A pair of another size is the tuple-size error under "consolidator.Consolidation.t".
t t_of_sexp(const parenlib::Sexp::t& s);
struct conv {
    static parenlib::Sexp::t sexp_of(const t& c) { return sexp_of_t(c); }
    static t of_sexp(const parenlib::Sexp::t& s) { return t_of_sexp(s); }
};
}  // namespace Consolidation

namespace detail {
// Prices: "%.12G", and NaN or an infinity refused on reading.
struct decimal_conv {
    static parenlib::Sexp::t sexp_of(double x);
    static double of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

namespace Config {

// One consolidated RIC. The S-expression leaves `prev_close_override` out when absent.
struct element {
    Symbol::Reuters::t consolidated_ric = Identifier_field::placeholder<Symbol::Reuters>();
    Consolidation::t consolidation;
    plinth::Span::t staleness = 0.0;
    std::optional<double> prev_close_override;
    bool operator==(const element&) const = default;
};
constexpr auto describe(parenlib::tag<element>) {
    return parenlib::record<element>(
        "consolidator.Config.element",
        parenlib::field("consolidated_ric", &element::consolidated_ric)
            .conv<Identifier_field::conv<Symbol::Reuters>>(),
        parenlib::field("consolidation", &element::consolidation).conv<Consolidation::conv>(),
        parenlib::field("staleness", &element::staleness).conv<Field_conv::span>(),
        parenlib::field("prev_close_override", &element::prev_close_override)
            .sexp_option()
            .conv<detail::decimal_conv>());
}

// The elements, in order, with no source RIC equal to any element's consolidated RIC.
class t {
public:
    bool operator==(const t&) const = default;

private:
    friend plinth::Result::t<t, Symbol::Reuters::t> create(std::vector<element> elements);
    friend const std::vector<element>& elements(const t& c);
    explicit t(std::vector<element> elements) : elements_(std::move(elements)) {}
    std::vector<element> elements_;
};

// The configuration holding `elements` unchanged, or the first source RIC (in element order,
// then pair order) that is also a consolidated RIC.
[[nodiscard]] plinth::Result::t<t, Symbol::Reuters::t> create(std::vector<element> elements);
// Failure "<ric> used as both consolidated_ric and consolidation element".
t create_exn(std::vector<element> elements);
const std::vector<element>& elements(const t& c);

// The list of the elements in their stable form.
parenlib::Sexp::t sexp_of_t(const t& c);
// Every failure, a malformed element or a broken rule, is a conversion error carrying the
// whole S-expression, whose cause is what the failing step raised.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
parenlib::Sexp::t sexp_of_element(const element& e);
// `prev_close_override` as a price: NaN and infinities are refused.
element element_of_sexp(const parenlib::Sexp::t& s);

}  // namespace Config

namespace detail {
// The rule's search: the first source RIC, in element order and then pair order, whose text is
// also a consolidated RIC's, or null. Linear: the consolidated RICs' texts go into a hash set
// (hashed by `Hash`, compared by `Eq`), once each, and each source is one lookup.
template <typename Hash = std::hash<std::string_view>,
          typename Eq = std::equal_to<std::string_view>>
const Symbol::Reuters::t* find_bad_ric(const std::vector<Config::element>& elements);
}  // namespace detail

namespace Stable::V1 {
namespace Tick_fields = Consolidator::Tick_fields;
namespace Consolidation {
using Consolidator::Consolidation::t;
parenlib::Sexp::t sexp_of_t(const t& c);
// As the other form, under "consolidator.Stable.V1.Consolidation.t".
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Consolidation
namespace Config {
namespace Element {
using t = Consolidator::Config::element;
// `prev_close_override` with the float converter: NaN reads.
PARENLIB_SEXP_CONVERTERS_OF(t);
}  // namespace Element
using Consolidator::Config::sexp_of_t;
using Consolidator::Config::t;
using Consolidator::Config::t_of_sexp;
}  // namespace Config
}  // namespace Stable::V1

// A tick or query naming a RIC the engine has no node for; prints as
// (consolidator.Consolidator_error <message>).
class Consolidator_error : public parenlib::Exn_magic::exn<Consolidator_error, std::string> {
public:
    using exn::exn;
    const std::string& message() const noexcept { return std::get<0>(carried()); }
};

namespace detail {
// Start-up work: the error's rendering.
void init();
}  // namespace detail

// ---- implementation ----

template <typename Hash, typename Eq>
const Symbol::Reuters::t* detail::find_bad_ric(const std::vector<Config::element>& elements) {
    std::unordered_set<std::string_view, Hash, Eq> consolidated;
    consolidated.reserve(elements.size());
    for (const Config::element& e : elements) {
        consolidated.insert(e.consolidated_ric.text());
    }
    for (const Config::element& e : elements) {
        for (const Consolidation::source& src : e.consolidation) {
            if (consolidated.contains(src.first.text())) {
                return &src.first;
            }
        }
    }
    return nullptr;
}

}  // namespace tolvar::Consolidator
