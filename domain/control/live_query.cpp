/*
 * Holds the converters of the live query types that need no template parameters. Queries go
 * through derived converters, with read failures reworded. The raw readers and
 * full_values_in_order serve the generic answer readers in the header, which convert the payloads
 * themselves.
 */
#include "domain/control/live_query.hpp"

#include "base/plinth/lib/core/exn.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar::Live_query {

namespace Sym_query_rics {
PARENLIB_DERIVED_SEXP_CONVERTERS(t)
}  // namespace Sym_query_rics

parenlib::Sexp::t sexp_of_t(const t& q) {
    return parenlib::derived_sexp_of(q);
}

// Only conversion failures are reworded; other exceptions pass through unchanged.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    try {
        return parenlib::derived_of_sexp<t>(s);
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // The message quotes the part at fault, while the new exception carries the whole input s.
        parenlib::Conv::of_sexp_error(parenlib::format("specific error: %s, in %s",
                                                       plinth::Exn::to_string(e.inner()),
                                                       parenlib::Sexp::to_string_hum(e.sexp())),
                                      s);
    }
}

namespace detail {

Single_raw::t single_raw_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<Single_raw::t>(s);
}
Response_raw::t response_raw_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<Response_raw::t>(s);
}
Full_raw::t full_raw_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<Full_raw::t>(s);
}

// The flag is true for fr_response and false for fr_span. An atom gives an empty result and no
// failure, as refusing it is left to the record reader.
std::vector<std::pair<bool, parenlib::Sexp::t>> full_values_in_order(const parenlib::Sexp::t& s) {
    std::vector<std::pair<bool, parenlib::Sexp::t>> out;
    if (s.is_atom()) {
        return out;
    }
    bool response_seen = false;
    bool span_seen = false;
    for (const parenlib::Sexp::t& field : s.items()) {
        if (field.is_atom() || field.items().empty() || field.items().size() > 2 ||
            field.items()[0].is_list()) {
            break;  // the record reader fails here, before any later value
        }
        // A name without a value has nothing to convert, so it is passed over.
        if (field.items().size() == 1) {
            continue;
        }
        const std::string& name = field.items()[0].text();
        // A repeated name is ignored here, as are unknown names.
        if (name == "fr_response" && !response_seen) {
            response_seen = true;
            out.emplace_back(true, field.items()[1]);
        } else if (name == "fr_span" && !span_seen) {
            span_seen = true;
            out.emplace_back(false, field.items()[1]);
        }
    }
    return out;
}

}  // namespace detail

}  // namespace tolvar::Live_query
