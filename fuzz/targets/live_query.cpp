// Control messages, queries and responses (responses over integer and text answers), with the
// targets and limits they carry, picked by the first input byte, read from S-expression text
// or the binary form (`Domain_reads::both_forms`).
#include <cmath>
#include <cstdint>
#include <string>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/conv.hpp"
#include "domain/control/live_query_bin.hpp"
#include "domain/control/live_query_control_bin.hpp"
#include "domain/control/live_query_limits_bin.hpp"
#include "domain/control/live_query_target_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view live_query_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Failure: (span.Stable.V1.T_of_sexp nan\n",
    "Failure: (span.Stable.V1.T_of_sexp inf\n",
    "Failure: (span.Stable.V1.T_of_sexp -inf\n",
    "Failure: specific error: (Failure*\"Attempt to use empty identifier\"",
    "Failure: specific error: (Failure*' is not a valid identifier because",
    "Failure: specific error: (Failure*\"Identifier contains a pipe '|'\"",
};

namespace Q = tolvar::Live_query;
namespace Reads = fuzz::Domain_reads;
namespace Conv = parenlib::Conv;

#define LIVE_QUERY_CASE(M)                                                                         \
    Reads::both_forms<M::Bin_io>(                                                                  \
        rest, [](const M::t& x) { return M::sexp_of_t(x); },                                       \
        [](const parenlib::Sexp::t& s) { return M::t_of_sexp(s); }, live_query_refusals);          \
    break

using Live_query_full = Q::Full_response::t<int64_t, std::string>;

// A span's text keeps six digits and prints tiny values as "0s", so a span read back from its
// text may print differently once (0.9999996s prints as 1000ms, which reads back as 1s): a
// response is printed with its span as read from the span's own text, which reads back unchanged.
parenlib::Sexp::t live_query_full_sexp(const Live_query_full& r) {
    Live_query_full settled = r;
    if (std::isfinite(r.fr_span)) {
        settled.fr_span = plinth::Span::of_string(plinth::Span::to_string(r.fr_span));
    }
    return Q::Full_response::sexp_of_t(Conv::sexp_of_int, Conv::sexp_of_string, settled);
}

}  // namespace

CHOMPLET_FUZZ_TARGET(live_query) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    switch (static_cast<unsigned char>(input[0]) % 9) {
    case 0:
        LIVE_QUERY_CASE(Q);
    case 1:
        LIVE_QUERY_CASE(Q::Control_message);
    case 2:
        LIVE_QUERY_CASE(Q::Sym_query_rics);
    case 3:
        LIVE_QUERY_CASE(Q::Target);
    case 4:
        LIVE_QUERY_CASE(Q::News_sym);
    case 5:
        LIVE_QUERY_CASE(Q::Authorization);
    case 6:
        LIVE_QUERY_CASE(Q::Gc_target);
    case 7:
        LIVE_QUERY_CASE(Q::Increasable_limit);
    default:
        Reads::both_forms<Q::Full_response::Bin_io<int64_t, std::string>>(
            rest, live_query_full_sexp,
            [](const parenlib::Sexp::t& s) {
                return Q::Full_response::t_of_sexp(Conv::int_of_sexp, Conv::string_of_sexp, s);
            },
            live_query_refusals);
        break;
    }
}
