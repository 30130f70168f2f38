// Ticks, their optional fields and trade exchanges, picked by the first input byte, read from
// S-expression text or the binary form (`Domain_reads::both_forms`), or a tick from its text;
// an accepted tick's market operations answer or refuse with their Failure, and its book, whose
// sides need not be well formed, uncrosses or is refused as an error, never an exception.
#include <string>

#include "base/sexp/core/exception.hpp"
#include "domain/tick/tick_abstract_fields_bin.hpp"
#include "domain/tick/tick_bin.hpp"
#include "domain/tick/tick_trade_exchange_bin.hpp"
#include "domain/tick/uncross_book.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view tick_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Invalid_argument: Time.to_date_ofday",
    "Invalid_argument: Date.create_exn *year outside of [0..9999]",
    "Invalid_argument: Ofday out of range: ",
    "Invalid_argument: Ofday.of_span_since_start_of_day: NaN value",
    "Invalid_argument: Ofday.of_span_since_start_of_day: infinite value",
    "Invalid_argument: Float.of_string ",
    "Failure: of_string failed on ",
    "common.Decimal_nan_or_inf",
};

namespace Tick = tolvar::Tick;
namespace Reads = fuzz::Domain_reads;

void tick_market(const Tick::t& x) {
    for (const tolvar::Dir::t d : {tolvar::Dir::t::Buy, tolvar::Dir::t::Sell}) {
        Tick::market(x, d);
        Tick::take(x, d);
    }
    const auto uncrossed = tolvar::Uncross_book::of_tick(x);
    if (uncrossed.is_ok()) {
        tolvar::Uncross_book::Return::sexp_of_t(uncrossed.ok_value());
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(tick) {
    if (input.empty()) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    const std::string_view rest = input.substr(1);
    switch (pick % 4) {
    case 0:
        if (auto x = Reads::both_forms<Tick::Bin_io>(
                rest, Tick::sexp_of_t,
                [](const parenlib::Sexp::t& s) { return Tick::t_of_sexp(s); }, tick_refusals)) {
            tick_market(*x);
        }
        break;
    case 1:
        Reads::both_forms<Tick::Abstract_fields::Bin_io>(
            rest, Tick::Abstract_fields::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Tick::Abstract_fields::t_of_sexp(s); },
            tick_refusals);
        break;
    case 2:
        Reads::both_forms<Tick::Trade_exchange::Bin_io>(
            rest, Tick::Trade_exchange::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Tick::Trade_exchange::t_of_sexp(s); },
            tick_refusals);
        break;
    default:
        Reads::text_reads_back(rest, Tick::of_string, Tick::to_string, tick_refusals);
        break;
    }
}
