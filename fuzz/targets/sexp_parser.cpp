// The incremental S-expression parser: any split of the input into chunks gives the outcome
// of the whole, and a value it reads prints, in either printer, to text that reads back equal.
#include <string>
#include <variant>

#include "base/sexp/exception.hpp"
#include "base/sexp/parse_error.hpp"
#include "base/sexp/parser.hpp"
#include "base/sexp/printer.hpp"
#include "base/sexp/reader.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;

std::string sexp_parser_position(const Sexp::Parse_pos::t& p) {
    return " at line " + std::to_string(p.text_line) + " char " + std::to_string(p.text_char) +
           " offset " + std::to_string(p.global_offset);
}

// What the parser made of `input` cut into chunks of `chunk` bytes (the whole at once when
// `chunk` is its length): the first value and where it ended, where it stopped, or its error.
std::string sexp_parser_outcome(std::string_view input, std::size_t chunk) {
    try {
        std::string_view first = input.substr(0, chunk);
        Sexp::parse_outcome outcome = Sexp::parse_str(first);
        std::size_t fed = first.size();
        while (auto* stopped = std::get_if<Sexp::Parse_outcome::Needs_more<Sexp::t>>(&outcome)) {
            if (fed == input.size()) {
                return "Needs_more " + std::string(Sexp::Parse_phase::to_string(stopped->phase)) +
                       (stopped->resume.in_comment() ? " in comment" : "");
            }
            std::string_view next = input.substr(fed, chunk);
            fed += next.size();
            outcome = stopped->resume(0, static_cast<int64_t>(next.size()), next);
        }
        const auto& parsed = std::get<Sexp::Parse_outcome::Parsed<Sexp::t>>(outcome);
        return "Parsed " + Sexp::to_string_mach(parsed.value) + sexp_parser_position(parsed.pos);
    } catch (const Sexp::Parse_error& e) {
        return "Parse_error " + e.location() + ": " + e.err_msg() +
               sexp_parser_position(e.state().position);
    }
}

void sexp_parser_reads_back(const Sexp::t& value) {
    for (const std::string& text : {Sexp::to_string_mach(value), Sexp::to_string_hum(value)}) {
        fuzz::require(Sexp::of_string(text) == value, "a printed value reads back equal");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sexp_parser) {
    const std::string whole = sexp_parser_outcome(input, input.size());
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, input.size() / 2}) {
        if (chunk != 0 && chunk < input.size()) {
            fuzz::require(sexp_parser_outcome(input, chunk) == whole,
                          "a chunked parse ends as the whole does");
        }
    }
    try {
        sexp_parser_reads_back(Sexp::of_string(input));
    } catch (const Sexp::Parse_error&) {
    } catch (const parenlib::Failure&) {
        // A text with no value, an unfinished one, or more than one.
    }
}
