// The six symbol identifiers, picked by the first input byte, read from text, an S-expression
// atom or the binary form. Text and atom are accepted alike, refused text failing with the
// identifier's Invalid_argument and a refused atom with a conversion error; what is accepted
// reads back equal through every form. The binary reader takes any string unchecked: its value
// writes back to the same bytes.
#include <optional>
#include <string>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/route.hpp"
#include "domain/symbol/identifier/trading.hpp"
#include "domain/symbol/source/activ.hpp"
#include "domain/symbol/source/ouch_pricing.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Symbol = tolvar::Symbol;

template <typename Unit>
void symbol_identifier_check(std::string_view text, bool binary) {
    using Io = tolvar::Identifier::Bin_io<Unit>;
    if (binary) {
        if (auto v = fuzz::Binary_reads::read(parenlib::Bigstring::of_string(text), Io::bin_read_t,
                                              fuzz::Domain_reads::any_code)) {
            fuzz::require(fuzz::Binary_reads::reads_back(*v, Io::bin_writer_t, Io::bin_read_t) ==
                              *v,
                          "a written identifier reads back equal");
        }
        return;
    }
    std::optional<typename Unit::t> of_text;
    try {
        of_text = Unit::of_string(text);
    } catch (const parenlib::Invalid_argument&) {
    }
    std::optional<typename Unit::t> of_atom;
    try {
        of_atom = Unit::t_of_sexp(parenlib::Sexp::atom(std::string(text)));
    } catch (const parenlib::Conv::Of_sexp_error&) {
    }
    fuzz::require(of_text == of_atom, "text and atom are read alike");
    if (of_text) {
        fuzz::require(Unit::to_string(*of_text) == text, "an identifier is its text");
        fuzz::require(Unit::of_string(Unit::to_string(*of_text)) == *of_text,
                      "an identifier's text reads back equal");
        fuzz::require(Unit::t_of_sexp(Unit::sexp_of_t(*of_text)) == *of_text,
                      "an identifier's S-expression reads back equal");
        fuzz::require(fuzz::Binary_reads::reads_back(*of_text, Io::bin_writer_t, Io::bin_read_t) ==
                          *of_text,
                      "a written identifier reads back equal");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(symbol_identifier) {
    if (input.empty()) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    const std::string_view rest = input.substr(1);
    const bool binary = (pick & 1) != 0;
    switch ((pick >> 1) % 6) {
    case 0:
        symbol_identifier_check<Symbol::Reuters>(rest, binary);
        break;
    case 1:
        symbol_identifier_check<Symbol::Trading>(rest, binary);
        break;
    case 2:
        symbol_identifier_check<Symbol::Position>(rest, binary);
        break;
    case 3:
        symbol_identifier_check<Symbol::Route>(rest, binary);
        break;
    case 4:
        symbol_identifier_check<Symbol::Activ>(rest, binary);
        break;
    default:
        symbol_identifier_check<Symbol::Ouch_pricing>(rest, binary);
        break;
    }
}
