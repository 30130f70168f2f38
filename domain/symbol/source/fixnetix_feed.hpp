#pragma once

// The exchange part of a Fixnetix middleware source name: 27 named codes, or any other code
// carried as the middleware wrote it. Exchanges come and go faster than releases, so reading a
// middleware text never fails. Four codes go by another name in the middleware: `Enx` is
// "mmb", `Turq` "tuq", `Bats` "bat" and `Nopem` "pem".

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/sexp/core/sexp.hpp"

namespace tolvar::Symbol::Fixnetix_feed {

// `Chi` and `Chix` are the old and the new RMDS infrastructure.
enum class code {
    Eur,
    Lse,
    Omx,
    Chi,
    Chix,
    Mil,
    Swx,
    Enx,
    Ise,
    Jse,
    Lfe,
    Lff,
    Mad,
    Vie,
    Vtx,
    Xtr,
    Xut,
    Turq,
    Bats,
    Nopem,
    Utp,
    Inet,
    Mta,
    Osl,
    Bme,
    Xdp,
    Lseml,
};
inline constexpr int number_of_codes = 27;

struct Other_mama_source {
    std::string name;
    std::strong_ordering operator<=>(const Other_mama_source&) const = default;
    bool operator==(const Other_mama_source&) const = default;
};

// Named codes by position, all before the raw ones, which order by their bytes.
using t = std::variant<code, Other_mama_source>;

// The middleware's text: the code's name in lower case, the four renamed texts, a raw code
// unchanged. Always present.
std::optional<std::string> to_mama_source_name_string(const t& x);
// The renamed texts, else whatever `t_of_sexp` reads from the text, else the raw text.
t of_mama_source_name_string(std::string_view s);

// A code's name as an atom; (Other_mama_source S).
parenlib::Sexp::t sexp_of_t(const t& x);
// Names as written or with a lower-case first letter; every refusal is the Failure
// "Symbol.Fixnetix_feed.of_sexp: unknown feed <input>".
t t_of_sexp(const parenlib::Sexp::t& s);

}  // namespace tolvar::Symbol::Fixnetix_feed
