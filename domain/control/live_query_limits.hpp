#pragma once

// Authorization levels, the collector settings that `Gc_set` names and the risk limits that
// `Increase_limit` raises: values with converters; nothing here runs a command or enforces a
// limit, and no command carries an authorization. Forms: the constructor's name as an atom
// (also read with a lower-case first letter), its index as one byte; the legal-entity limit
// is (Max_filled_dollars_by_legal_entity entity), index 2 then the entity's string.

#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/control/live_query_args.hpp"
#include "domain/forms/constant_case.hpp"
#include "domain/market/legal_entity.hpp"

namespace tolvar::Live_query {

namespace Authorization {
enum class t { Low, Medium, High, Super_high };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("live_query.Authorization.t", "Low", "Medium", "High",
                                    "Super_high");
}
// Whether `a` ranks at least as high as `b` (Low < Medium < High < Super_high).
bool check(t a, t b);
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Authorization

namespace Gc_target {
// Names of collector settings; they act on nothing here.
enum class t { Minor_heap_size, Major_heap_increment, Space_overhead, Max_overhead };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("live_query.Gc_target.t", "Minor_heap_size",
                                    "Major_heap_increment", "Space_overhead", "Max_overhead");
}
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Gc_target

namespace Increasable_limit {

struct Max_dollar_delta_per_sym : Constant_case<Max_dollar_delta_per_sym> {};
struct Max_filled_dollars : Constant_case<Max_filled_dollars> {};
struct Max_filled_dollars_by_legal_entity {
    Legal_entity::t entity = Identifier_field::placeholder<Legal_entity>();
    bool operator==(const Max_filled_dollars_by_legal_entity&) const = default;
};
struct Max_filled_dollars_per_sym : Constant_case<Max_filled_dollars_per_sym> {};
struct Max_loss : Constant_case<Max_loss> {};
struct Max_loss_per_sym : Constant_case<Max_loss_per_sym> {};
struct Max_profit : Constant_case<Max_profit> {};
struct Max_profit_per_sym : Constant_case<Max_profit_per_sym> {};
using t = std::variant<Max_dollar_delta_per_sym, Max_filled_dollars,
                       Max_filled_dollars_by_legal_entity, Max_filled_dollars_per_sym, Max_loss,
                       Max_loss_per_sym, Max_profit, Max_profit_per_sym>;
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::case_;
    return parenlib::variant<t>(
        "live_query.Increasable_limit.t",
        case_<Max_dollar_delta_per_sym>("Max_dollar_delta_per_sym"),
        case_<Max_filled_dollars>("Max_filled_dollars"),
        case_<Max_filled_dollars_by_legal_entity>(
            "Max_filled_dollars_by_legal_entity",
            parenlib::arg<Identifier_field::conv<Legal_entity>>(
                &Max_filled_dollars_by_legal_entity::entity)),
        case_<Max_filled_dollars_per_sym>("Max_filled_dollars_per_sym"),
        case_<Max_loss>("Max_loss"), case_<Max_loss_per_sym>("Max_loss_per_sym"),
        case_<Max_profit>("Max_profit"), case_<Max_profit_per_sym>("Max_profit_per_sym"));
}

inline const t max_dollar_delta_per_sym{Max_dollar_delta_per_sym{}};
inline const t max_filled_dollars{Max_filled_dollars{}};
inline t max_filled_dollars_by_legal_entity(Legal_entity::t entity) {
    return Max_filled_dollars_by_legal_entity{std::move(entity)};
}
inline const t max_filled_dollars_per_sym{Max_filled_dollars_per_sym{}};
inline const t max_loss{Max_loss{}};
inline const t max_loss_per_sym{Max_loss_per_sym{}};
inline const t max_profit{Max_profit{}};
inline const t max_profit_per_sym{Max_profit_per_sym{}};

// The constructor reflection: `descriptor<I>()` (name, rank, constructor), and `fold`, `iter`,
// `map` taking one function per constructor in declaration order, `arities()`.
using Constructors = parenlib::Cases<t>;

// The limits as one line, in reverse declaration order joined by "|", the legal-entity limit
// followed by " <legal entity>". Made by the library's `init`.
const std::string& usage_text();

PARENLIB_SEXP_CONVERTERS(t);

namespace detail {
// Builds `usage_text`; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace Increasable_limit

}  // namespace tolvar::Live_query
