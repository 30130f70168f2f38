// The vendor symbologies, feed names and quote sources, picked by the first input byte: each
// value's S-expression text or binary form (`Domain_reads::both_forms`), or a reader of plain
// text (a quote source, a Feedos symbol and its API text, a middleware symbol, a feed name, an
// exchange code's middleware name), whose accepted values print to text that reads back to the
// same text. An Exegy symbol read in any way splits into its parts or is the error side.
#include <string>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/symbol/source/exegy.hpp"
#include "domain/symbol/source/feedos_bin.hpp"
#include "domain/symbol/source/fixnetix_feed_bin.hpp"
#include "domain/symbol/source/mama_bin.hpp"
#include "domain/symbol/source/mama_feed_bin.hpp"
#include "domain/symbol/source/mama_feed_source_bin.hpp"
#include "domain/symbol/source/quote_source_bin.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// The refusals its readers document.
constexpr std::string_view quote_source_refusals[] = {
    "Failure: Attempt to use empty identifier",
    "Failure: '*' is not a valid identifier because",
    "Failure: Identifier contains a pipe '|'",
    "Invalid_argument: Tolvar.Symbol.Feedos.of_string: illegal: ",
    "Invalid_argument: Tolvar.Symbol.Feedos.of_api_symbol: illegal: ",
    "Failure: Symbol.Mama.of_string: invalid input ",
    "Failure: Symbol.Fixnetix_feed.of_sexp: unknown feed ",
    "Failure: of_string failed on ",
    "Invalid_argument: a feed name that prints quoted",
};

namespace Symbol = tolvar::Symbol;
namespace Reads = fuzz::Domain_reads;

// Whether the feed's name is free of quoting: a name component that S-expression syntax would
// need quoted is written quoted, and only such a name reads back to another feed.
bool prints_plain(const Symbol::Mama::Feed::t& feed) {
    return Symbol::Mama::Feed::to_string(feed).find('"') == std::string::npos;
}

// Refuses, for the read-back checks, a feed whose name prints quoted: read back from its
// S-expression, the name holds its quotes.
void refuse_quoted(const Symbol::Mama::Feed::t& feed) {
    if (!prints_plain(feed)) {
        throw parenlib::Invalid_argument("a feed name that prints quoted");
    }
}

void quote_source_forms(unsigned char pick, std::string_view input) {
    switch (pick % 8) {
    case 0:
        Reads::both_forms<Symbol::Quote_source::Bin_io>(
            input, Symbol::Quote_source::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Quote_source::t_of_sexp(s); },
            quote_source_refusals);
        break;
    case 1:
        Reads::both_forms<Symbol::Quote_source_type::Bin_io>(
            input, Symbol::Quote_source_type::sexp_of_t,
            [](const parenlib::Sexp::t& s) { return Symbol::Quote_source_type::t_of_sexp(s); },
            quote_source_refusals);
        break;
    case 2:
        Reads::both_forms<Symbol::Feedos::Bin_io>(input, Symbol::Feedos::sexp_of_t,
                                                  Symbol::Feedos::t_of_sexp, quote_source_refusals);
        break;
    case 3:
        // A middleware symbol's S-expression holds its feed's name (case 4).
        Reads::both_forms<Symbol::Mama::Bin_io>(
            input, Symbol::Mama::sexp_of_t,
            [](const parenlib::Sexp::t& s) {
                auto symbol = Symbol::Mama::t_of_sexp(s);
                refuse_quoted(symbol.feed);
                return symbol;
            },
            quote_source_refusals);
        break;
    case 4:
        // A feed's S-expression is its name.
        Reads::both_forms<Symbol::Mama::Feed::Bin_io>(
            input, Symbol::Mama::Feed::sexp_of_t,
            [](const parenlib::Sexp::t& s) {
                auto feed = Symbol::Mama::Feed::t_of_sexp(s);
                refuse_quoted(feed);
                return feed;
            },
            quote_source_refusals);
        break;
    case 5:
        Reads::both_forms<Symbol::Mama::Feed::Source_bin_io>(
            input, [](const Symbol::Mama::Feed::source& x) { return parenlib::derived_sexp_of(x); },
            [](const parenlib::Sexp::t& s) {
                return parenlib::derived_of_sexp<Symbol::Mama::Feed::source>(s);
            },
            quote_source_refusals);
        break;
    case 6:
        Reads::both_forms<Symbol::Fixnetix_feed::Bin_io>(input, Symbol::Fixnetix_feed::sexp_of_t,
                                                         Symbol::Fixnetix_feed::t_of_sexp,
                                                         quote_source_refusals);
        break;
    default:
        if (auto e = Reads::both_forms<tolvar::Identifier::Bin_io<Symbol::Exegy>>(
                input, Symbol::Exegy::sexp_of_t, Symbol::Exegy::t_of_sexp, quote_source_refusals)) {
            const auto parts = Symbol::Exegy::to_parts(*e);
            fuzz::require(parts.is_error() == (e->text().find(':') == std::string::npos),
                          "an Exegy symbol splits exactly when it holds a colon");
        }
        break;
    }
}

void quote_source_texts(unsigned char pick, std::string_view text) {
    switch (pick % 6) {
    case 0:
        Reads::text_reads_back(text, Symbol::Quote_source::of_string,
                               Symbol::Quote_source::to_string, quote_source_refusals);
        break;
    case 1:
        Reads::text_reads_back(text, Symbol::Feedos::of_string, Symbol::Feedos::to_string,
                               quote_source_refusals);
        break;
    case 2:
        Reads::text_reads_back(
            text, [](std::string_view s) { return Symbol::Feedos::of_api_symbol(s, "b"); },
            Symbol::Feedos::to_api_symbol, quote_source_refusals);
        break;
    case 3:
        // The symbol reads back when its feed's name prints plain (case 4).
        if (prints_plain(Symbol::Mama::Feed::of_string(text.substr(0, text.find(':'))))) {
            Reads::text_reads_back(text, Symbol::Mama::of_string, Symbol::Mama::to_string,
                                   quote_source_refusals);
        }
        break;
    case 4:
        // Every text is a feed; its name, when it prints plain, reads back to itself.
        if (const auto feed = Symbol::Mama::Feed::of_string(text); prints_plain(feed)) {
            const std::string name = Symbol::Mama::Feed::to_string(feed);
            fuzz::require(Symbol::Mama::Feed::to_string(Symbol::Mama::Feed::of_string(name)) ==
                              name,
                          "a feed's plain name reads back to itself");
        }
        break;
    default:
        Reads::text_reads_back(
            text, Symbol::Fixnetix_feed::of_mama_source_name_string,
            [](const Symbol::Fixnetix_feed::t& x) {
                return *Symbol::Fixnetix_feed::to_mama_source_name_string(x);
            },
            quote_source_refusals);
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
