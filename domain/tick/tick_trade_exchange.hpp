#pragma once

// The exchange of a tick's last trade: one of 25 named venues, `Unspecified` when the feed gave
// none, or `Unknown_exchange` with the feed's own text for any other venue. Reading an
// S-expression never fails: what does not read as a known value is kept, as its machine-form
// text, in `Unknown_exchange`. The binary reader is strict (binary form:
// tick_trade_exchange_bin.hpp).

#include <string>
#include <variant>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Tick_trade_exchange {

// The constant constructors in declaration order; `Unknown_exchange` stands between
// `Nyse_liffe_us` and `Unspecified` (binary index 25).
enum class named {
    Adf,
    Amex,
    Arca,
    Bats,
    Bats_y,
    Cbot,
    Cbsx,
    Cfe,
    Cme,
    Cmx,
    Comex,
    Edga,
    Edgx,
    Ice_us,
    Ise,
    Kcbot,
    Lavaflow,
    Mge,
    Nasdaq,
    Nasdaq_bx,
    Nasdaq_psx,
    Nsx,
    Nymex,
    Nyse,
    Nyse_liffe_us,
    Unspecified,
};

// Free text, unchecked; the text of a named venue stays distinct from that venue.
struct Unknown_exchange {
    std::string text;
};

using t = std::variant<named, Unknown_exchange>;
// Exchanges have no equality: callers compare their converted forms. Declared deleted because
// the variant's own comparison would otherwise be found and fail only once instantiated.
bool operator==(const t&, const t&) = delete;

// A named venue as its atom; `Unknown_exchange` as (Unknown_exchange text).
parenlib::Sexp::t sexp_of_t(const t& x);
// The atoms of the named venues (also with a lower-case first letter) and
// (Unknown_exchange atom); anything else is `Unknown_exchange` of its machine-form text.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace tolvar::Tick_trade_exchange
