/*
 * Turns the bytes of a lexing buffer into tokens, one per call. The exported functions wrap a
 * `Make` in a callable; `next` picks a branch from the first byte or two and hands quoted atoms to
 * `scan_string`, which passes backslashes to `scan_escape`, and block comments to
 * `scan_block_comment`, which calls `scan_string` for quotes inside them. These share the text and
 * raw buffers, so calls on one lexer must not overlap. Wherever a '\n' is consumed, `new_line` has
 * to follow, or later tokens and messages carry wrong lines and columns.
 */
#include "base/sexp/layout/lexer.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

// How it works: one scanner, `Make`, decides each token by looking ahead in the lexing buffer
// and consuming only what the token covers, so nothing is ever given back. Quoted atoms are
// decoded into the text buffer; an instance that keeps raw text also copies every consumed
// byte of a quoted atom or block comment into its raw buffer. The instance decides what each
// atom and comment becomes: the plain one skips comments and loops to the next token.

namespace parenlib::Lexer {

namespace {

constexpr std::size_t default_capacity = 64;

// Carries no position. A bare '\r' between tokens, a lone '|', a backslash at the end of input and
// a block comment cut off after a run of '#' or '|' end here.
[[noreturn]] void fail_empty_token() {
    throw Failure("lexing: empty token");
}

[[noreturn]] void fail_main(std::string_view reason, const Lex_position::t& p) {
    throw Failure(format("Parenlib.Lexer.main: %s at line %d char %d", reason, p.line,
                         Lex_position::column(p)));
}

// Takes the int of `peek`, so the end of input (-1) stays distinct from byte 255. '#' and '|'
// count as atom bytes, which is why `unquoted_atom` looks for comment pairs itself.
bool is_atom_byte(int c) {
    switch (c) {
    case Lex_buffer::end_of_input:
    case ' ':
    case '\t':
    case '\f':
    case '\n':
    case '\r':
    case '"':
    case '(':
    case ')':
    case ';':
        return false;
    default:
        return true;
    }
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for the end of input too, so a caller can test digits that may lie past it.
int hex_value(int c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The bytes of a comment opener or closer: "#|" and "|#".
bool is_comment_pair(char a, char b) {
    return (a == '#' && b == '|') || (a == '|' && b == '#');
}

// Each instance names its buffer kind (what `of_buffer` adds to a text buffer, what
// `add_lexeme` keeps of a consumed lexeme) and its token builders.
struct plain_instance {
    using token = Parser::token;
    // The raw buffer stays empty in this instance, so `take` comes down to `advance`.
    static void of_buffer(std::string&) {}
    static void add_lexeme(std::string&, const Lex_buffer::t&, int64_t) {}
    static token simple_string(std::string_view w) { return Parser::STRING{std::string(w)}; }
    static token quoted_string(const Lex_position::t&, const std::string& text,
                               const std::string&) {
        return Parser::STRING{text};
    }
    static std::optional<token> comment(std::string_view) { return std::nullopt; }
    static std::optional<token> block_comment(const Lex_position::t&, const std::string&) {
        return std::nullopt;
    }
};

struct layout_instance {
    using token = Parser_with_layout::token;
    static void of_buffer(std::string& raw) { raw.reserve(default_capacity); }
    static void add_lexeme(std::string& raw, const Lex_buffer::t& lb, int64_t n) {
        raw.append(lb.ahead(n));
    }
    static token simple_string(std::string_view w) {
        return Parser_with_layout::STRING{std::string(w), std::nullopt};
    }
    // `raw` keeps both quotes and the escapes as written, `text` the decoded value: "\065" has six
    // raw bytes and the text A. Both are copied because `next` empties the buffers right
    // afterwards.
    static token quoted_string(const Lex_position::t& start, const std::string& text,
                               const std::string& raw) {
        return Parser_with_layout::STRING{text, std::pair(start, raw)};
    }
    // The text includes the semicolon. With no start position given, the token driver uses the
    // token's own start.
    static std::optional<token> comment(std::string_view text) {
        return Parser_with_layout::COMMENT{std::string(text), std::nullopt};
    }
    static std::optional<token> block_comment(const Lex_position::t& start,
                                              const std::string& raw) {
        return Parser_with_layout::COMMENT{raw, start};
    }
};

// One lexer's buffers and scanning state. `text_` may point at `owned_`, so a copied scanner would
// write into the buffer of the one it came from.
template <typename Instance>
class Make {
public:
    using token = typename Instance::token;

    Make(std::string* lent, std::size_t capacity) : text_(lent != nullptr ? lent : &owned_) {
        if (lent == nullptr) {
            owned_.reserve(capacity);
        }
        text_->clear();
        Instance::of_buffer(raw_);
    }

    token next(Lex_buffer::t& lb);

private:
    // Consumes `n` looked-at bytes, keeping them as raw text where the instance wants it.
    void take(Lex_buffer::t& lb, int64_t n) {
        // Comes before the advance, because `ahead` counts from the current byte.
        Instance::add_lexeme(raw_, lb, n);
        lb.advance(n);
    }
    void clear() {
        text_->clear();
        raw_.clear();
    }
    token unquoted_atom(Lex_buffer::t& lb);
    void scan_string(Lex_buffer::t& lb, const Lex_position::t& start);
    void scan_escape(Lex_buffer::t& lb);
    void scan_block_comment(Lex_buffer::t& lb);

    std::string owned_;
    std::string* text_;
    std::string raw_;
};

// Each round marks a new start, so blanks and skipped comments stay out of the token's start
// position. At the end of input nothing is consumed, and a further call returns EOF_ again.
template <typename Instance>
typename Make<Instance>::token Make<Instance>::next(Lex_buffer::t& lb) {
    for (;;) {
        lb.start_token();
        const int c = lb.peek();
        switch (c) {
        case Lex_buffer::end_of_input:
            return Parser::EOF_{};
        case '\n':
            lb.advance(1);
            lb.new_line();
            continue;
        case '\r':
            // Between tokens a carriage return is accepted just as the first half of "\r\n". A
            // line comment stops before it, so a bare one after a comment fails here as well.
            if (lb.peek(1) != '\n') {
                fail_empty_token();
            }
            lb.advance(2);
            lb.new_line();
            continue;
        case ' ':
        case '\t':
        case '\f': {
            int64_t n = 1;
            for (int d = lb.peek(n); d == ' ' || d == '\t' || d == '\f'; d = lb.peek(n)) {
                ++n;
            }
            lb.advance(n);
            continue;
        }
        case ';': {
            int64_t n = 1;
            for (int d = lb.peek(n); d != Lex_buffer::end_of_input && d != '\n' && d != '\r';
                 d = lb.peek(n)) {
                ++n;
            }
            // The line end is left in the input for the next round, which counts the line.
            std::optional<token> tok = Instance::comment(lb.ahead(n));
            lb.advance(n);
            if (tok) {
                return std::move(*tok);
            }
            continue;
        }
        case '(':
            lb.advance(1);
            return Parser::LPAREN{};
        case ')':
            lb.advance(1);
            return Parser::RPAREN{};
        case '"': {
            // A failure inside an earlier atom or comment may have left bytes behind.
            clear();
            const Lex_position::t start = lb.start_p();
            take(lb, 1);
            scan_string(lb, start);
            token tok = Instance::quoted_string(start, *text_, raw_);
            clear();
            return tok;
        }
        case '#':
            if (lb.peek(1) == ';') {
                lb.advance(2);
                return Parser::HASH_SEMI{};
            }
            if (lb.peek(1) == '|') {
                clear();
                take(lb, 2);
                scan_block_comment(lb);
                // `start_p` still marks the opener, since the scanning functions move the current
                // position but never call `start_token`.
                std::optional<token> tok = Instance::block_comment(lb.start_p(), raw_);
                clear();
                if (tok) {
                    return std::move(*tok);
                }
                continue;
            }
            return unquoted_atom(lb);
        case '|':
            if (lb.peek(1) == '#') {
                fail_main("illegal end of comment", lb.start_p());
            }
            return unquoted_atom(lb);
        default:
            return unquoted_atom(lb);
        }
    }
}

// The caller vouches for the first byte, so counting starts at 1. A quote, parenthesis or
// semicolon ends the atom without any blank: a#;b is the atom a# and then a line comment.
template <typename Instance>
typename Make<Instance>::token Make<Instance>::unquoted_atom(Lex_buffer::t& lb) {
    int64_t n = 1;
    while (is_atom_byte(lb.peek(n))) {
        ++n;
    }
    const std::string_view w = lb.ahead(n);
    if (w == "|") {
        fail_empty_token();
    }
    // A pair that straddles the head and the rest is not looked at, so ##| and ||# are atoms.
    const std::size_t head = (w[0] == '#' || w[0] == '|') ? std::min<std::size_t>(2, w.size()) : 1;
    // ###| fails, with `head` 2 and the pair found at i = 2; a#| fails at i = 1. A lone # has size
    // 1 and skips the loop.
    for (std::size_t i = head; i + 1 < w.size(); ++i) {
        if (is_comment_pair(w[i], w[i + 1])) {
            fail_main("comment tokens in unquoted atom", lb.start_p());
        }
    }
    token tok = Instance::simple_string(w);
    lb.advance(n);
    return tok;
}

// Starts after the opening quote, whose position is `start`, and consumes the closing one. Inside
// a block comment the decoded text is thrown away, but a bad escape or a missing quote still
// fails.
template <typename Instance>
void Make<Instance>::scan_string(Lex_buffer::t& lb, const Lex_position::t& start) {
    for (;;) {
        const int c = lb.peek();
        switch (c) {
        case Lex_buffer::end_of_input:
            throw Failure(
                format("Parenlib.Lexer.scan_string: unterminated string at line %d char %d",
                       start.line, Lex_position::column(start)));
        case '"':
            take(lb, 1);
            return;
        case '\\':
            scan_escape(lb);
            break;
        case '\n':
            text_->push_back('\n');
            take(lb, 1);
            // Follows `take`, because the new line's start is read from the current offset.
            lb.new_line();
            break;
        // A '\r' belongs to the run, so an unescaped "\r\n" inside quotes decodes to both bytes.
        default: {
            int64_t n = 1;
            for (int d = lb.peek(n);
                 d != Lex_buffer::end_of_input && d != '"' && d != '\\' && d != '\n';
                 d = lb.peek(n)) {
                ++n;
            }
            text_->append(lb.ahead(n));
            take(lb, n);
        }
        }
    }
}

// Entered with the backslash as the current, unconsumed byte; the lengths given to `take` and
// `byte` include it.
template <typename Instance>
void Make<Instance>::scan_escape(Lex_buffer::t& lb) {
    const int d = lb.peek(1);
    auto skip_indentation = [&] {
        int64_t n = 0;
        for (int b = lb.peek(n); b == ' ' || b == '\t'; b = lb.peek(n)) {
            ++n;
        }
        take(lb, n);
    };
    auto byte = [&](int value, int64_t length) {
        text_->push_back(static_cast<char>(value));
        take(lb, length);
    };
    switch (d) {
    case Lex_buffer::end_of_input:
        fail_empty_token();
    case '\n':
        // The line break and the blanks opening the next line add nothing to the decoded text, but
        // the raw copy keeps them.
        take(lb, 2);
        lb.new_line();
        skip_indentation();
        return;
    case '\r':
        if (lb.peek(2) == '\n') {
            take(lb, 3);
            lb.new_line();
            skip_indentation();
            return;
        }
        break;
    case 'n':
        return byte('\n', 2);
    case 't':
        return byte('\t', 2);
    case 'b':
        return byte('\b', 2);
    case 'r':
        return byte('\r', 2);
    case '\\':
    case '"':
    case '\'':
    case ' ':
        return byte(d, 2);
    case 'x': {
        const int hi = hex_value(lb.peek(2));
        const int lo = hex_value(lb.peek(3));
        // \x41 gives 4 * 16 + 1 = 65. With a hex digit missing, as in \x4 before a quote, the
        // backslash and x are kept and the 4 is read as ordinary text.
        if (hi >= 0 && lo >= 0) {
            return byte(hi * 16 + lo, 4);
        }
        break;
    }
    default:
        if (is_digit(d) && is_digit(lb.peek(2)) && is_digit(lb.peek(3))) {
            const int d2 = lb.peek(2);
            const int d3 = lb.peek(3);
            // \065 gives 0 + 60 + 5 = 65 and \256 fails as too large for a byte, while \25 without
            // a third digit is kept as written.
            const int value = (d - '0') * 100 + (d2 - '0') * 10 + (d3 - '0');
            if (value > 255) {
                const Lex_position::t& p = lb.curr_p();
                throw Failure(format(
                    "Parenlib.Lexer.scan_string: illegal escape at line %d char %d: `\\%c%c%c'",
                    p.line, Lex_position::column(p) + 1, static_cast<char>(d),
                    static_cast<char>(d2), static_cast<char>(d3)));
            }
            return byte(value, 4);
        }
        break;
    }
    // Not an escape: the backslash and the byte stand for themselves.
    text_->push_back('\\');
    // `d` cannot be a quote, a backslash or '\n' here, so taking two bytes neither skips the
    // closing quote nor misses a line.
    text_->push_back(static_cast<char>(d));
    take(lb, 2);
}

// `next` has already consumed the first opener. `open` stacks the openers' positions, innermost
// last, so nesting does not grow the call stack and an unterminated comment is reported at its
// innermost opener.
template <typename Instance>
void Make<Instance>::scan_block_comment(Lex_buffer::t& lb) {
    std::vector<Lex_position::t> open{lb.start_p()};
    for (;;) {
        const int c = lb.peek();
        if (c == Lex_buffer::end_of_input) {
            const Lex_position::t& p = open.back();
            throw Failure(format(
                "Parenlib.Lexer.scan_block_comment: unterminated block comment at line %d char %d",
                p.line, Lex_position::column(p)));
        }
        if (c == '#' || c == '|') {
            int64_t n = 1;
            // The whole run is measured because its last byte may pair with what follows: ##|
            // opens a level and ||# closes one.
            while (lb.peek(n) == c) {
                ++n;
            }
            const int after = lb.peek(n);
            if (after == Lex_buffer::end_of_input) {
                fail_empty_token();
            }
            if (c == '#' && after == '|') {
                // For ##| the run has n = 2, so the opener's position is one byte past the current
                // one.
                Lex_position::t last_hash = lb.curr_p();
                last_hash.offset += n - 1;
                take(lb, n + 1);
                open.push_back(std::move(last_hash));
            } else if (c == '|' && after == '#') {
                take(lb, n + 1);
                open.pop_back();
                if (open.empty()) {
                    return;
                }
            } else {
                // The byte after the run is left alone, so a newline still gets counted and a
                // quote still starts a string.
                take(lb, n);
            }
        } else if (c == '\n') {
            take(lb, 1);
            lb.new_line();
        } else if (c == '"') {
            // A copy, since `curr_p` moves on during the scan. Reading the string as a unit keeps
            // a |# inside quotes from closing the comment.
            const Lex_position::t start = lb.curr_p();
            take(lb, 1);
            scan_string(lb, start);
        } else {
            int64_t n = 1;
            for (int d = lb.peek(n);
                 d != Lex_buffer::end_of_input && d != '#' && d != '|' && d != '\n' && d != '"';
                 d = lb.peek(n)) {
                ++n;
            }
            take(lb, n);
        }
    }
}

template <typename Instance>
std::function<typename Instance::token(Lex_buffer::t&)> make_lexer(std::string* buf,
                                                                   std::size_t capacity) {
    auto scanner = std::make_shared<Make<Instance>>(buf, capacity);
    // Copies of the returned function share this scanner and its buffers.
    return [scanner](Lex_buffer::t& lb) { return scanner->next(lb); };
}

}  // namespace

Parser::lexer main(std::string* buf) {
    return make_lexer<plain_instance>(buf, default_capacity);
}

Parser_with_layout::lexer layout_main(std::string* buf) {
    return make_lexer<layout_instance>(buf, default_capacity);
}

Parser::lexer detail::main_with_capacity(std::string* buf, std::size_t capacity) {
    return make_lexer<plain_instance>(buf, capacity);
}

}  // namespace parenlib::Lexer
