/*
 * Reads typed values from a text or a C stream under a format. Both `scan` overloads wrap their
 * input in a source with `peek` and `advance`; `checked` then parses the format and matches its
 * conversions with the outputs before `scanner` looks at any input. The scanner gathers each
 * number or word into a token, one byte at a time within the directive's width, and hands numeric
 * tokens to the library's readers. Outputs are written as their directives complete, so those
 * filled before a failure keep their new values.
 */
#include "base/plinth/lib/core/plinth_scanf.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_scanf::detail {

namespace {

constexpr int end_of_input = -1;
// Stands for "no limit": `left_` counts down from it and does not reach zero in practice, so the
// width tests need no special case.
constexpr std::size_t no_width = std::numeric_limits<std::size_t>::max();

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_sign(int c) {
    return c == '-' || c == '+';
}

// The bytes of a text from its start.
class text_source {
public:
    explicit text_source(std::string_view text) : text_(text) {}
    int peek() const {
        // The cast keeps bytes from 0x80 up positive. Where char is signed, byte 0xFF would
        // otherwise come out as -1 and pass for `end_of_input`.
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : end_of_input;
    }
    // Checks no bound: the scanner advances only after `peek` has returned a byte.
    void advance() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The bytes of a C stream. A byte looked at is given back at once, so the stream keeps
// everything the format did not consume, whatever ends the scan.
class stream_source {
public:
    explicit stream_source(std::FILE* ic) : ic_(ic) {}
    int peek() const {
        unsigned char c = 0;
        try {
            c = parenlib::Sexp::Channel::input_byte(ic_);
        } catch (const parenlib::End_of_file&) {
            return end_of_input;
        }
        parenlib::Sexp::Channel::unread_byte(ic_, c);
        return c;
    }
    // Takes for good the byte that `peek` gave back.
    void advance() { parenlib::Sexp::Channel::input_byte(ic_); }

private:
    std::FILE* ic_;
};

enum class conversion : uint8_t { blank, byte, int_, int64, uint64, hex, float_, word, char_ };

struct directive {
    conversion conv;
    char byte = 0;  // what a `byte` directive matches
    std::size_t width = no_width;
    // A view into the caller's format, which must outlive the directive.
    std::string_view spelling;  // as written in the format
};

// The output alternative a conversion writes (the index into `output`).
std::size_t output_index(conversion c) {
    switch (c) {
    case conversion::float_:
        return 1;
    case conversion::word:
        return 2;
    case conversion::char_:
        return 3;
    default:
        return 0;
    }
}

const char* output_name(std::size_t index) {
    static constexpr const char* names[] = {"an integer", "a float", "a string", "a char"};
    return names[index];
}

[[noreturn]] void misuse(std::string_view what, std::string_view fmt) {
    std::string message("scanf: ");
    message.append(what);
    message.append(" in ");
    parenlib::Sexp::append_escaped(message, fmt);
    throw parenlib::Invalid_argument(std::move(message));
}

// Turns the format into directives in order, raising Invalid_argument through `misuse` at the
// first malformed one. It knows nothing of the outputs, which `checked` compares afterwards.
std::vector<directive> parse(std::string_view fmt) {
    std::vector<directive> out;
    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t start = i++;
        // Takes everything but a conversion, "%%" included. A lone "%" at the very end is not
        // caught here: it goes on below and is refused as an incomplete directive.
        if (fmt[start] != '%' || (i < fmt.size() && fmt[i] == '%')) {
            // Only the space character becomes a `blank` directive; a tab or line feed in the
            // format matches just itself.
            const conversion c = fmt[start] == ' ' ? conversion::blank : conversion::byte;
            // Steps over the second "%" of "%%", so the pair gives one `byte` directive matching a
            // single "%".
            i += fmt[start] == '%' ? 1 : 0;
            out.push_back({c, fmt[start], no_width, fmt.substr(start, i - start)});
            continue;
        }
        directive d{conversion::byte, 0, no_width, {}};
        if (i < fmt.size() && is_digit(fmt[i])) {
            const auto [end, error] =
                std::from_chars(fmt.data() + i, fmt.data() + fmt.size(), d.width);
            i = static_cast<std::size_t>(end - fmt.data());
            // A width too large for size_t is refused rather than clamped. Zero is refused too, so
            // each conversion starts with room for at least one byte.
            if (error != std::errc() || d.width == 0) {
                misuse("bad width", fmt);
            }
        }
        const bool long_ = i < fmt.size() && fmt[i] == 'L';
        i += long_ ? 1 : 0;
        if (i >= fmt.size()) {
            misuse("incomplete directive", fmt);
        }
        const char letter = fmt[i++];
        d.spelling = fmt.substr(start, i - start);
        if (letter == 'd') {
            d.conv = long_ ? conversion::int64 : conversion::int_;
        } else if (letter == 'u' && long_) {
            d.conv = conversion::uint64;
        } else if (long_) {
            misuse(parenlib::format("unknown conversion %s", d.spelling), fmt);
        } else if (letter == 'x') {
            d.conv = conversion::hex;
        } else if (letter == 'f' || letter == 'e' || letter == 'g') {
            d.conv = conversion::float_;
        } else if (letter == 's') {
            d.conv = conversion::word;
        } else if (letter == 'c' && d.width == no_width) {
            d.conv = conversion::char_;
        } else if (letter == 'c') {
            misuse("%c takes no width", fmt);
        } else {
            misuse(parenlib::format("unknown conversion %s", d.spelling), fmt);
        }
        out.push_back(d);
    }
    return out;
}

// The format's directives, each conversion checked against its output.
std::vector<directive> checked(std::string_view fmt, std::span<const output> outs) {
    std::vector<directive> ds = parse(fmt);
    std::size_t next = 0;
    for (const directive& d : ds) {
        // These two store nothing, so they must not use up an output.
        if (d.conv == conversion::blank || d.conv == conversion::byte) {
            continue;
        }
        if (next >= outs.size()) {
            misuse("missing output", fmt);
        }
        // For "%d %s" given an int64_t and a double, "%s" wants index 2 but finds 1, and the text
        // reads "%s expects a string, got a float".
        const std::size_t wanted = output_index(d.conv);
        const std::size_t given = outs[next++].index();
        if (given != wanted) {
            misuse(parenlib::format("%s expects %s, got %s", d.spelling, output_name(wanted),
                                    output_name(given)),
                   fmt);
        }
    }
    if (next != outs.size()) {
        misuse("too many outputs", fmt);
    }
    return ds;
}

// Runs checked directives over a source, one byte of look-ahead at a time.
template <typename Source>
class scanner {
public:
    explicit scanner(Source& in) : in_(in) {}

    void run(const std::vector<directive>& ds, std::span<const output> outs) {
        const output* out = outs.data();
        for (const directive& d : ds) {
            // The width starts afresh for each directive, while `pos_` runs on through the whole
            // call.
            left_ = d.width;
            spelling_ = d.spelling;
            switch (d.conv) {
            case conversion::blank:
                // The end of the input is not a blank, so a trailing blank in the format matches
                // there without an error.
                while (is_blank(in_.peek())) {
                    consume();
                }
                break;
            case conversion::byte:
                // `peek` gives values from 0 to 255, so the format's byte needs the same cast; a
                // negative char would never match.
                if (in_.peek() != static_cast<unsigned char>(d.byte)) {
                    looking_for(std::string_view(&d.byte, 1));
                }
                consume();
                break;
            case conversion::int_:
                *std::get<int64_t*>(*out++) = signed_decimal(parenlib::Conv::int_of_string);
                break;
            case conversion::int64:
                *std::get<int64_t*>(*out++) = signed_decimal(parenlib::Conv::int64_of_string);
                break;
            case conversion::uint64: {
                std::string token;
                digits(token, is_digit, "a decimal digit");
                *std::get<int64_t*>(*out++) = integer(parenlib::Conv::int64_of_string, token);
                break;
            }
            case conversion::hex: {
                std::string token;
                // The input carries no "0x" of its own: given "0x1f", this reads 0 and leaves
                // "x1f" for the next directive. Given "1f", it passes "0x1f" to the reader and
                // stores 31, while a range failure shows the digits as they were typed.
                digits(token, is_hex_digit, "a hexadecimal digit");
                *std::get<int64_t*>(*out++) =
                    integer(parenlib::Conv::int_of_string, "0x" + token, token);
                break;
            }
            case conversion::float_:
                *std::get<double*>(*out++) = decimal_float();
                break;
            case conversion::word: {
                std::string word;
                // The first byte is taken apart from the rest so that an empty word fails instead
                // of storing an empty string.
                if (!take_if(word, [](int c) { return !is_blank(c); })) {
                    looking_for("a word");
                }
                while (take_if(word, [](int c) { return !is_blank(c); })) {
                }
                *std::get<std::string*>(*out++) = std::move(word);
                break;
            }
            case conversion::char_: {
                const int c = in_.peek();
                if (c == end_of_input) {
                    throw parenlib::End_of_file();
                }
                consume();
                *std::get<char*>(*out++) = static_cast<char>(c);
                break;
            }
            }
        }
    }

private:
    void consume() {
        in_.advance();
        ++pos_;
        --left_;
    }
    // Moves the next byte to `token` when the width allows it and `accept` takes it.
    template <typename Accept>
    bool take_if(std::string& token, Accept accept) {
        // The width is tested before `peek`, so a stream is not read, and cannot block, once the
        // directive has all the bytes it may take.
        if (left_ == 0) {
            return false;
        }
        const int c = in_.peek();
        if (c == end_of_input || !accept(c)) {
            return false;
        }
        token.push_back(static_cast<char>(c));
        consume();
        return true;
    }
    // The byte where `what` was needed; End_of_file at the end of the input.
    char blocking_byte(std::string_view what) const {
        // Must come before the look at the input, where the next byte may well be acceptable. For
        // "%1d" on "-5" the sign uses up the width; without this test the failure would claim that
        // 5 is not a decimal digit.
        if (left_ == 0) {
            fail(parenlib::format("the width of %s leaves no room for %s", spelling_, what));
        }
        const int c = in_.peek();
        if (c == end_of_input) {
            throw parenlib::End_of_file();
        }
        return static_cast<char>(c);
    }
    [[noreturn]] void not_a(std::string_view what) const {
        // `blocking_byte` may itself throw, so at the end of the input this raises End_of_file and
        // not Scan_failure.
        fail(parenlib::format("character %c is not %s", blocking_byte(what), what));
    }
    [[noreturn]] void looking_for(std::string_view what) const {
        fail(parenlib::format("looking for %s, found %c", what, blocking_byte(what)));
    }
    [[noreturn]] void fail(const std::string& why) const {
        throw parenlib::Scanf::Scan_failure(
            parenlib::format("scanf: bad input at char number %d: %s", pos_, why));
    }

    // One or more bytes that `accept` takes.
    template <typename Accept>
    void digits(std::string& token, Accept accept, std::string_view what) {
        // The first byte is mandatory, which leaves `token` non-empty for the callers.
        if (!take_if(token, accept)) {
            not_a(what);
        }
        while (take_if(token, accept)) {
        }
    }
    // `token` read by the library's integer reader; `shown` names it in the range failure.
    int64_t integer(int64_t (*read)(std::string_view), const std::string& token,
                    const std::string& shown) const {
        // Callers pass only tokens whose digits are already checked, so the reader's Failure is
        // reported as a range failure. The token's bytes stay consumed.
        try {
            return read(token);
        } catch (const parenlib::Failure&) {
            fail(parenlib::format("integer %s out of range", shown));
        }
    }
    int64_t integer(int64_t (*read)(std::string_view), const std::string& token) const {
        return integer(read, token, token);
    }
    int64_t signed_decimal(int64_t (*read)(std::string_view)) {
        std::string token;
        // The result is ignored because the sign is optional. It still counts against the width.
        take_if(token, is_sign);
        digits(token, is_digit, "a decimal digit");
        // `digits` has returned, so the token has a first byte to look at. "+42" becomes "42";
        // "-7" stays as it is.
        if (token[0] == '+') {
            token.erase(0, 1);  // the integer reader takes "-" only
        }
        return integer(read, token);
    }
    double decimal_float() {
        std::string token;
        take_if(token, is_sign);
        // Digits may stand on either side of the point, so one flag covers both: "5." and ".5"
        // pass, while "." and a bare sign fail.
        bool any_digit = false;
        while (take_if(token, is_digit)) {
            any_digit = true;
        }
        if (take_if(token, [](int c) { return c == '.'; })) {
            while (take_if(token, is_digit)) {
                any_digit = true;
            }
        }
        if (!any_digit) {
            not_a("a decimal digit");
        }
        // Once "e" is taken, digits must follow, since a consumed byte cannot be given back. "1ex"
        // therefore fails at x instead of reading 1, and "1e" at the end of the input raises
        // End_of_file.
        if (take_if(token, [](int c) { return c == 'e' || c == 'E'; })) {
            take_if(token, is_sign);
            digits(token, is_digit, "a decimal digit");
        }
        // The token is well formed, and the library's reader works in the C locale.
        return parenlib::Conv::float_of_string(token);
    }

    // A reference, so the source must outlive the scanner; `scan_source` holds it as its own
    // parameter.
    Source& in_;
    std::size_t pos_ = 0;
    std::size_t left_ = no_width;
    std::string_view spelling_;
};

template <typename Source>
void scan_source(Source in, std::string_view fmt, std::span<const output> outs) {
    const std::vector<directive> ds = checked(fmt, outs);
    scanner<Source>(in).run(ds, outs);
}

}  // namespace

void scan(std::string_view text, std::string_view fmt, std::span<const output> outs) {
    // The position lives in the source and is lost on return, so a later call on the same text
    // starts again from its beginning.
    scan_source(text_source(text), fmt, outs);
}

void scan(std::FILE* ic, std::string_view fmt, std::span<const output> outs) {
    // Here the position is the stream's own, so the next read carries on after the last matched
    // byte.
    scan_source(stream_source(ic), fmt, outs);
}

}  // namespace plinth::Plinth_scanf::detail
