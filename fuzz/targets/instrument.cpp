// Instruments: a file of them, loaded checked or unchecked by the first input byte's low bits,
// either loads or fails with a load error (the file's syntax, a conversion error) or the
// Invalid_argument of an instrument that does not validate, and what loads saves to a file
// that loads back the same; or one instrument's S-expression text or binary form
// (`Domain_reads::both_forms`).
#include <string>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "domain/instrument/instrument_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view instrument_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Invalid_argument: Time.to_date_ofday",
    "Invalid_argument: Date.create_exn *year outside of [0..9999]",
    "Failure: Foreign equity trading symbols must ",
    "Failure: Domestic equities must ",
    "Failure: Did you mean ",
    "Failure: Couldn't convert currency ",
    "Failure: crazy multiplier",
    "Failure: zero or negative multiplier",
    "Failure: currency GBPOUND can only",
    "Failure: non-1 multiplier disallowed",
    "Failure: currency USDcent can only",
    "Failure: Domestic equit",
    "Failure: for foreign equities with routes",
    "Failure: trading symbol ",
    "Failure: currency on trading symbol ",
    "Failure: position symbol must match",
    "Failure: Currencies in live",
    "Failure: Currency trading symbol must",
    "Failure: Currency position symbol must be",
    "Failure: Couldn't parse ISO currency",
    "Failure: Same numer and denom",
    "Failure: Trading symbol / currency mismatch",
    "Failure: Multiplier mismatch",
    "Failure: No routes allowed",
    "Failure: underlying is of unspecified kind",
    "Failure: invalid instrument ",
};

namespace Instrument = tolvar::Instrument;

std::string instrument_printed(const std::vector<Instrument::t>& xs) {
    std::string out;
    for (const Instrument::t& x : xs) {
        out += fuzz::Domain_reads::printed(x, Instrument::sexp_of_t) + "\n";
    }
    return out;
}

void instrument_file(std::string_view text, bool unchecked) {
    const std::string file = fuzz::Domain_reads::file_of("instruments", text);
    std::vector<Instrument::t> loaded;
    try {
        loaded = Instrument::load(file, unchecked);
    } catch (const parenlib::Sexp::Parse_error&) {
        return;
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return;
    } catch (const parenlib::Failure&) {
        return;
    } catch (const parenlib::Invalid_argument&) {
        return;
    }
    Instrument::save(file, loaded);
    fuzz::require(instrument_printed(Instrument::load(file, unchecked)) ==
                      instrument_printed(loaded),
                  "saved instruments load back the same");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(instrument) {
    if (input.empty()) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    switch (pick % 4) {
    case 0:
        instrument_file(input.substr(1), false);
        break;
    case 1:
        instrument_file(input.substr(1), true);
        break;
    default:
        fuzz::Domain_reads::both_forms<Instrument::Bin_io>(
            input.substr(1), Instrument::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Instrument::t_of_sexp(s); },
            instrument_refusals);
        break;
    }
}
