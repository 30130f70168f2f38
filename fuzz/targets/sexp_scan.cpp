// The second reader (table lexer, grammar and scans): it reads the input or fails with one of
// its own messages, placed at a byte that explains it; the scans agree with each other and
// with a channel read in small chunks; what it reads prints to text that it reads back equal;
// and it reads what the incremental parser reads, except on the few inputs where the two
// readers are known to part.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/layout/lex_buffer.hpp"
#include "base/sexp/layout/pre_sexp.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sexp = parenlib::Sexp;
namespace Pre_sexp = parenlib::Pre_sexp;
namespace Lex_buffer = parenlib::Lex_buffer;

// The values read, or the failure's message (what a fold visited before it is not kept).
struct sexp_scan_outcome {
    std::vector<Sexp::t> values;
    std::optional<std::string> failure;
    bool operator==(const sexp_scan_outcome&) const = default;
};

template <typename F>
sexp_scan_outcome sexp_scan_run(F f) {
    sexp_scan_outcome out;
    try {
        f(out.values);
    } catch (const parenlib::Failure& e) {
        out.failure = e.message();
        out.values.clear();
    }
    return out;
}

// The offset of "line %d char %d" in `input`, counting every line feed as the lexer does;
// none when the input has no such place.
std::optional<std::size_t> sexp_scan_offset(std::string_view input, long line, long col) {
    std::size_t start = 0;
    for (long l = 1; l < line; ++l) {
        start = input.find('\n', start);
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        ++start;
    }
    const std::size_t end = std::min(input.find('\n', start), input.size());
    if (line < 1 || col < 0 || start + static_cast<std::size_t>(col) > end) {
        return std::nullopt;
    }
    return start + static_cast<std::size_t>(col);
}

// The failure is one of the reader's messages, and the place it names holds what the message
// says is there.
void sexp_scan_check_failure(std::string_view input, const std::string& message) {
    if (message == "lexing: empty token") {
        return;
    }
    static const std::regex form(
        "(Parenlib\\.Lexer\\.main: (illegal end of comment|comment tokens in unquoted atom)|"
        "Parenlib\\.Lexer\\.scan_string: (unterminated string|illegal escape)|"
        "Parenlib\\.Lexer\\.scan_block_comment: unterminated block comment|"
        "Parenlib\\.Parser: failed to parse)"
        " (at )?line (\\d+) char (\\d+)(: sexp|: `\\\\(\\d\\d\\d)')?");
    std::smatch m;
    fuzz::require(std::regex_match(message, m, form), "a failure has one of the reader's forms");
    const std::string what = m[1].str();
    const bool parser = what == "Parenlib.Parser: failed to parse";
    const bool escape = what == "Parenlib.Lexer.scan_string: illegal escape";
    fuzz::require(m[4].matched != parser && m[7].matched == (parser || escape) &&
                      (m[7].str() == ": sexp") == parser,
                  "a failure has one of the reader's forms");
    const std::optional<std::size_t> at =
        sexp_scan_offset(input, std::stol(m[5].str()), std::stol(m[6].str()));
    fuzz::require(at.has_value(), "a failure names a place in the input");
    const std::string_view here = input.substr(*at);
    bool explained = false;
    if (parser) {
        // A ")" with no list open or where a value must come, or the end inside a list or
        // after "#;".
        explained = here.empty() || here[0] == ')';
    } else if (escape) {
        const std::string digits = m[8].str();
        explained = *at > 0 && input[*at - 1] == '\\' && here.substr(0, 3) == digits &&
                    std::stoi(digits) > 255;
    } else if (what == "Parenlib.Lexer.main: illegal end of comment") {
        explained = here.substr(0, 2) == "|#";
    } else if (what == "Parenlib.Lexer.main: comment tokens in unquoted atom") {
        explained = !here.empty() &&
                    std::string_view(" \t\f\n\r\"();").find(here[0]) == std::string_view::npos;
    } else if (what == "Parenlib.Lexer.scan_string: unterminated string") {
        explained = !here.empty() && here[0] == '"';
    } else {
        explained = here.substr(0, 2) == "#|";
    }
    fuzz::require(explained, "a failure's place holds what its message names");
}

sexp_scan_outcome sexp_scan_of_channel(std::string_view input, int64_t chunk) {
    std::string copy(input);
    std::FILE* ic = fmemopen(copy.data(), copy.size(), "r");
    if (ic == nullptr) {
        return {{}, "no channel"};
    }
    sexp_scan_outcome out = sexp_scan_run([&](std::vector<Sexp::t>& values) {
        Lex_buffer::t lb = Lex_buffer::from_channel(ic, {.chunk_size = chunk});
        values = Pre_sexp::scan_sexps(lb);
    });
    std::fclose(ic);
    return out;
}

// The scans over one lexing buffer, and the same bytes from a channel, read alike.
void sexp_scan_check_scans(std::string_view input, const sexp_scan_outcome& all) {
    sexp_scan_outcome rev = sexp_scan_run([&](std::vector<Sexp::t>& values) {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        values = Pre_sexp::scan_rev_sexps(lb);
        std::reverse(values.begin(), values.end());
    });
    fuzz::require(rev == all, "scan_rev_sexps reads scan_sexps' values, last first");
    std::string text_buffer = "left over";
    sexp_scan_outcome folded = sexp_scan_run([&](std::vector<Sexp::t>& values) {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        Pre_sexp::scan_iter_sexps(lb, [&](Sexp::t s) { values.push_back(std::move(s)); },
                                  {.buf = &text_buffer});
    });
    fuzz::require(folded == all, "scan_iter_sexps visits scan_sexps' values in order");
    // One value at a time: each scan reads nothing after its value.
    sexp_scan_outcome one_by_one = sexp_scan_run([&](std::vector<Sexp::t>& values) {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        const parenlib::Parser::lexer lx = Pre_sexp::get_main_buf();
        while (std::optional<Sexp::t> s = parenlib::Parser::sexp_opt(lx, lb)) {
            values.push_back(std::move(*s));
        }
    });
    fuzz::require(one_by_one == all, "sexp_opt reads scan_sexps' values one by one");
    for (int64_t chunk : {1, 7}) {
        if (input.empty()) {
            break;  // a memory stream needs a byte
        }
        fuzz::require(sexp_scan_of_channel(input, chunk) == all,
                      "a channel read in chunks reads as the string does");
    }
}

bool sexp_scan_has_bar_atom(const std::vector<Sexp::t>& values) {
    std::vector<Sexp::t> stack(values);
    while (!stack.empty()) {
        Sexp::t x = stack.back();
        stack.pop_back();
        if (x.is_atom()) {
            if (x.text() == "|") {
                return true;
            }
        } else {
            stack.insert(stack.end(), x.items().begin(), x.items().end());
        }
    }
    return false;
}

// Every value prints, in either printer, to text that the reader reads back as that value.
// A lone "|" atom prints bare, and this reader does not take it.
void sexp_scan_reads_back(const std::vector<Sexp::t>& values) {
    if (sexp_scan_has_bar_atom(values)) {
        return;
    }
    for (const Sexp::t& value : values) {
        for (const std::string& text : {Sexp::to_string_mach(value), Sexp::to_string_hum(value)}) {
            Lex_buffer::t lb = Lex_buffer::from_string(text);
            const std::vector<Sexp::t> back = Pre_sexp::scan_sexps(lb);
            fuzz::require(back.size() == 1 && back[0] == value, "a printed value reads back equal");
        }
    }
}

// The incremental parser's values of `input`, followed by a blank so that a last unquoted
// atom ends, or the location of its syntax error; not complete when the input ends inside a
// value or a block comment.
struct sexp_scan_incremental {
    std::vector<Sexp::t> values;
    std::string error_location;
    bool complete = true;
};

sexp_scan_incremental sexp_scan_incrementally(std::string_view input) {
    const std::string text = std::string(input) + " ";
    sexp_scan_incremental out;
    Sexp::Parse_pos::t pos;
    try {
        for (;;) {
            Sexp::parse_outcome o = Sexp::parse_str(text, {.parse_pos = &pos});
            if (auto* p = std::get_if<Sexp::Parse_outcome::Parsed<Sexp::t>>(&o)) {
                out.values.push_back(std::move(p->value));
                continue;
            }
            // The phase does not tell an open quoted atom or block comment from the end of a
            // value, so the parse is given a line end and a ")", which only a parse between
            // values rejects.
            const auto& stopped = std::get<Sexp::Parse_outcome::Needs_more<Sexp::t>>(o);
            if (stopped.phase != Sexp::Parse_phase::t::Parsing_whitespace) {
                out.complete = false;
                return out;
            }
            try {
                stopped.resume(0, 2, std::string_view("\n)"));
                out.complete = false;
            } catch (const Sexp::Parse_error& e) {
                out.complete = e.location() == "parse";
            }
            return out;
        }
    } catch (const Sexp::Parse_error& e) {
        out.error_location = e.location();
        out.complete = false;
        return out;
    }
}

// The escapes the two readers take differently: a backslash before a blank, and before a
// carriage return that no line feed follows.
bool sexp_scan_has_parting_escape(std::string_view input) {
    for (std::size_t i = 0; i + 1 < input.size(); ++i) {
        if (input[i] == '\\' &&
            (input[i + 1] == ' ' ||
             (input[i + 1] == '\r' && (i + 2 == input.size() || input[i + 2] != '\n')))) {
            return true;
        }
    }
    return false;
}

void sexp_scan_check_agreement(std::string_view input, const sexp_scan_outcome& all) {
    const sexp_scan_incremental first = sexp_scan_incrementally(input);
    if (!all.failure && first.complete) {
        fuzz::require(first.values == all.values || sexp_scan_has_parting_escape(input),
                      "both readers read the same values");
    } else if (all.failure && first.complete) {
        // This lexer takes no lone "|" atom, also not in a sexp comment.
        fuzz::require(*all.failure == "lexing: empty token" &&
                          input.find('|') != std::string_view::npos,
                      "the second reader fails only where the readers part");
    } else if (!all.failure && !first.error_location.empty()) {
        // The incremental parser rejects every comment pair in an atom and every incomplete
        // escape, also in strings inside block comments.
        const std::string& where = first.error_location;
        fuzz::require(where == "maybe_parse_bad_atom_hash" ||
                          where == "maybe_parse_bad_atom_pipe" || where == "parse_dec" ||
                          where == "parse_hex",
                      "the incremental parser fails only where the readers part");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sexp_scan) {
    const sexp_scan_outcome all = sexp_scan_run([&](std::vector<Sexp::t>& values) {
        Lex_buffer::t lb = Lex_buffer::from_string(input);
        values = Pre_sexp::scan_sexps(lb);
    });
    if (all.failure) {
        sexp_scan_check_failure(input, *all.failure);
    } else {
        sexp_scan_reads_back(all.values);
    }
    sexp_scan_check_scans(input, all);
    sexp_scan_check_agreement(input, all);
}
