// The incremental S-expression parser: any split of the input into chunks gives the outcome
// of the whole, the byte-buffer parser gives the outcome of the string parser, and a value it
// reads prints, in either printer, to text that reads back equal.
#include <cstdint>
#include <string>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;

// How a parse ended: its description with line and column, and where the position was last
// set. The offset is not part of `text`: the position is set only at a result, an error or an
// inner completion, and each time it moves by the index reached in the chunk at hand minus the
// index it was last set at, so a fresh parse always ends with `global_offset` equal to
// `buf_pos`, an index in the last chunk fed, not in the whole input.
struct sexp_parser_end {
    std::string text;
    int64_t buf_pos = 0;
    int64_t global_offset = 0;
    int64_t chunk_start = 0;  // where the chunk that `buf_pos` indexes begins in the input
    bool operator==(const sexp_parser_end&) const = default;
};

sexp_parser_end sexp_parser_ended(std::string text, const Sexp::Parse_pos::t& p,
                                  std::size_t chunk_start) {
    return {std::move(text) + " at line " + std::to_string(p.text_line) + " char " +
                std::to_string(p.text_char),
            p.buf_pos, p.global_offset, static_cast<int64_t>(chunk_start)};
}

// What the parser made of `input` cut into chunks of `chunk` bytes (the whole at once when
// `chunk` is its length): the first value and where it ended, where it stopped, or its error.
template <typename Parse>
sexp_parser_end sexp_parser_outcome(std::string_view input, std::size_t chunk, Parse parse) {
    std::size_t start = 0;
    try {
        std::string_view first = input.substr(0, chunk);
        Sexp::parse_outcome outcome = parse(first);
        std::size_t fed = first.size();
        while (auto* stopped = std::get_if<Sexp::Parse_outcome::Needs_more<Sexp::t>>(&outcome)) {
            if (fed == input.size()) {
                return {"Needs_more " + std::string(Sexp::Parse_phase::to_string(stopped->phase)) +
                        (stopped->resume.in_comment() ? " in comment" : "")};
            }
            std::string_view next = input.substr(fed, chunk);
            start = fed;
            fed += next.size();
            outcome = stopped->resume(0, static_cast<int64_t>(next.size()), next);
        }
        const auto& parsed = std::get<Sexp::Parse_outcome::Parsed<Sexp::t>>(outcome);
        return sexp_parser_ended("Parsed " + Sexp::to_string_mach(parsed.value), parsed.pos, start);
    } catch (const Sexp::Parse_error& e) {
        return sexp_parser_ended("Parse_error " + e.location() + ": " + e.err_msg(),
                                 e.state().position, start);
    }
}

sexp_parser_end sexp_parser_of_string(std::string_view input, std::size_t chunk) {
    return sexp_parser_outcome(input, chunk,
                               [](std::string_view first) { return Sexp::parse_str(first); });
}

void sexp_parser_reads_back(const Sexp::t& value) {
    for (const std::string& text : {Sexp::to_string_mach(value), Sexp::to_string_hum(value)}) {
        fuzz::require(Sexp::of_string(text) == value, "a printed value reads back equal");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sexp_parser) {
    const sexp_parser_end whole = sexp_parser_of_string(input, input.size());
    fuzz::require(whole.global_offset == whole.buf_pos,
                  "a fresh parse ends with its offset at its index");
    const sexp_parser_end buffer =
        sexp_parser_outcome(input, input.size(), [](std::string_view first) {
            return Sexp::parse_bigstring(parenlib::Bigstring::of_string(first));
        });
    fuzz::require(buffer == whole, "the byte-buffer parser ends as the string parser does");
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, input.size() / 2}) {
        if (chunk == 0 || chunk >= input.size()) {
            continue;
        }
        const sexp_parser_end split = sexp_parser_of_string(input, chunk);
        fuzz::require(split.text == whole.text, "a chunked parse ends as the whole does");
        fuzz::require(split.global_offset == split.buf_pos,
                      "a fresh chunked parse ends with its offset at its index");
        fuzz::require(split.buf_pos == whole.buf_pos - split.chunk_start,
                      "a chunked parse ends at the whole's place in its last chunk");
    }
    try {
        sexp_parser_reads_back(Sexp::of_string(input));
    } catch (const Sexp::Parse_error&) {
    } catch (const parenlib::Failure&) {
        // A text with no value, an unfinished one, or more than one.
    }
}
