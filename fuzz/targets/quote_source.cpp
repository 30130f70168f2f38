// The vendor symbologies, feed names and quote sources, picked by the first input byte: each
// value's S-expression text or binary form (`Domain_reads::both_forms`), or a reader of plain
// text (a quote source, a Feedos symbol and its API text, a middleware symbol, a feed name, an
// exchange code's middleware name), whose accepted values print to text that reads back to the
// same text. An Exegy symbol read in any way splits into its parts or is the error side.
#include <string>

#include "base/sexp/conv.hpp"
#include "domain/symbol/exegy.hpp"
#include "domain/symbol/feedos_bin.hpp"
#include "domain/symbol/fixnetix_feed_bin.hpp"
#include "domain/symbol/mama_bin.hpp"
#include "domain/symbol/mama_feed_bin.hpp"
#include "domain/symbol/mama_feed_source_bin.hpp"
#include "domain/symbol/quote_source_bin.hpp"
#include "domain/symbol/quote_source_type_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Symbol = tolvar::Symbol;
namespace Reads = fuzz::Domain_reads;

void quote_source_forms(unsigned char pick, std::string_view input) {
    switch (pick % 8) {
    case 0:
        Reads::both_forms<Symbol::Quote_source::Bin_io>(
            input, Symbol::Quote_source::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Quote_source::t_of_sexp(s); });
        break;
    case 1:
        Reads::both_forms<Symbol::Quote_source_type::Bin_io>(
            input, Symbol::Quote_source_type::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Quote_source_type::t_of_sexp(s); });
        break;
    case 2:
        Reads::both_forms<Symbol::Feedos::Bin_io>(input, Symbol::Feedos::sexp_of_t,
                                                  Symbol::Feedos::t_of_sexp);
        break;
    case 3:
        Reads::both_forms<Symbol::Mama::Bin_io>(
            input, Symbol::Mama::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Mama::t_of_sexp(s); });
        break;
    case 4:
        Reads::both_forms<Symbol::Mama::Feed::Bin_io>(
            input, Symbol::Mama::Feed::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Mama::Feed::t_of_sexp(s); });
        break;
    case 5:
        Reads::both_forms<Symbol::Mama::Feed::Source_bin_io>(
            input, [](const Symbol::Mama::Feed::source& x) { return parenlib::derived_sexp_of(x); },
            [](const parenlib::Sexp::t& s) {
                return parenlib::derived_of_sexp<Symbol::Mama::Feed::source>(s);
            });
        break;
    case 6:
        Reads::both_forms<Symbol::Fixnetix_feed::Bin_io>(input, Symbol::Fixnetix_feed::sexp_of_t,
                                                         Symbol::Fixnetix_feed::t_of_sexp);
        break;
    default:
        if (auto e = Reads::both_forms<tolvar::Identifier::Bin_io<Symbol::Exegy>>(
                input, Symbol::Exegy::sexp_of_t, Symbol::Exegy::t_of_sexp)) {
            const auto parts = Symbol::Exegy::to_parts(*e);
            fuzz::require(parts.is_error() == (e->text().find(':') == std::string::npos),
                          "an Exegy symbol splits exactly when it holds a colon");
        }
        break;
    }
}

// Whether the name of the feed read from `text` reads back to the same name.
bool quote_source_feed_settles(std::string_view text) {
    const std::string name = Symbol::Mama::Feed::to_string(Symbol::Mama::Feed::of_string(text));
    return Symbol::Mama::Feed::to_string(Symbol::Mama::Feed::of_string(name)) == name;
}

void quote_source_texts(unsigned char pick, std::string_view text) {
    switch (pick % 6) {
    case 0:
        Reads::text_reads_back(text, Symbol::Quote_source::of_string,
                               Symbol::Quote_source::to_string);
        break;
    case 1:
        Reads::text_reads_back(text, Symbol::Feedos::of_string, Symbol::Feedos::to_string);
        break;
    case 2:
        Reads::text_reads_back(
            text, [](std::string_view s) { return Symbol::Feedos::of_api_symbol(s, "b"); },
            Symbol::Feedos::to_api_symbol);
        break;
    case 3:
        // A feed name that prints quoted does not read back (case 4 checks feed names): the
        // symbol reads back when its feed's name does.
        if (quote_source_feed_settles(text.substr(0, text.find(':')))) {
            Reads::text_reads_back(text, Symbol::Mama::of_string, Symbol::Mama::to_string);
        }
        break;
    case 4:
        // A source's name prints as an atom: one that needs quoting does not read back.
        if (text.find_first_of(" \t\r\n\"();\\") == std::string_view::npos) {
            Reads::text_reads_back(text, Symbol::Mama::Feed::of_string,
                                   Symbol::Mama::Feed::to_string);
        }
        break;
    default:
        Reads::text_reads_back(text, Symbol::Fixnetix_feed::of_mama_source_name_string,
                               [](const Symbol::Fixnetix_feed::t& x) {
                                   return *Symbol::Fixnetix_feed::to_mama_source_name_string(x);
                               });
        break;
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(quote_source) {
    if (input.size() < 2) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    if ((pick & 0x80) == 0) {
        quote_source_forms(pick, input.substr(1));
    } else {
        quote_source_texts(pick, input.substr(1));
    }
}
