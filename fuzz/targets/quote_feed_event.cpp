// Quote-feed events and their data, picked by the first input byte, read from S-expression
// text or the binary form (`Domain_reads::both_forms`).
#include "domain/feed/qf_intf_event_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view quote_feed_event_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Invalid_argument: Time.to_date_ofday",
    "Invalid_argument: Date.create_exn *year outside of [0..9999]",
    "Invalid_argument: Ofday out of range: ",
    "Invalid_argument: Ofday.of_span_since_start_of_day: NaN value",
    "Invalid_argument: Ofday.of_span_since_start_of_day: infinite value",
    "common.Decimal_nan_or_inf",
};

}  // namespace

namespace Event = tolvar::Qf_intf::Event;

CHOMPLET_FUZZ_TARGET(quote_feed_event) {
    if (input.empty()) {
        return;
    }
    const std::string_view rest = input.substr(1);
    if ((static_cast<unsigned char>(input[0]) & 1) == 0) {
        fuzz::Domain_reads::both_forms<Event::Bin_io>(
            rest, Event::sexp_of_t, [](const parenlib::Sexp::t& s) { return Event::t_of_sexp(s); },
            quote_feed_event_refusals);
    } else {
        fuzz::Domain_reads::both_forms<Event::Bin_io_data>(
            rest, Event::sexp_of_data, Event::data_of_sexp, quote_feed_event_refusals);
    }
}
