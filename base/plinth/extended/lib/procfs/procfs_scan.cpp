/*
 * Applies a small scanf-like format to the start of a text and collects the integers it finds. The
 * format is walked once from left to right, and each item makes a cursor consume bytes of the
 * text. The cursor only moves forward and never backtracks. The first mismatch throws, so a caller
 * gets either all the values or none.
 */
#include "base/plinth/extended/lib/procfs/procfs_scan.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "base/plinth/lib/numbers/int64.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Procfs::detail {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Reads the text from a position, failing as the format reader does.
class cursor {
public:
    // Holds a view only, so the text must outlive the cursor.
    explicit cursor(std::string_view text) : text_(text) {}

    void skip_spaces() {
        while (pos_ < text_.size() && is_space(text_[pos_])) {
            ++pos_;
        }
    }
    // The next byte; End_of_file at the end of the text.
    char peek() const {
        // The other readers look at the next byte through this check, which is how a text that is
        // too short ends in End_of_file rather than Scan_failure.
        if (pos_ >= text_.size()) {
            throw parenlib::End_of_file();
        }
        return text_[pos_];
    }
    void literal(char c) {
        if (peek() != c) {
            fail(parenlib::format("looking for %c, found %c", c, peek()));
        }
        ++pos_;
    }
    // "%d": an optional sign, then digits, within the native int's range.
    int64_t decimal() {
        const std::size_t start = pos_;
        if (peek() == '-' || peek() == '+') {
            ++pos_;
        }
        // The start was taken before the sign, and digits() moves the position as it returns the
        // end. For "+42 " the start is 0 and the end 3, so the token is "+42", then "42" once the
        // plus is dropped. A lone sign fails inside digits().
        std::string token(text_.substr(start, digits() - start));
        if (token[0] == '+') {
            token.erase(0, 1);
        }
        try {
            // The token is known to be digits with at most a minus, so a failure here means the
            // range. The position is already past the number, and the message reports that
            // position.
            return parenlib::Conv::int_of_string(token);
        } catch (const parenlib::Failure&) {
            fail(parenlib::format("integer %s out of range", token));
        }
    }
    // "%Lu": digits within the signed 64-bit range.
    int64_t unsigned_decimal() {
        const std::size_t start = pos_;
        // No sign is accepted. 9223372036854775807 is the largest value; one more is refused.
        const std::string token(text_.substr(start, digits() - start));
        try {
            return plinth::Int64::of_string(token);
        } catch (const parenlib::Failure&) {
            fail(parenlib::format("integer %s out of range", token));
        }
    }
    // "%2x": one or two hexadecimal digits.
    int64_t hex_byte() {
        const char* first = text_.data() + pos_;
        // The window shrinks near the end of the text: "A8C0" gives 168 and advances two bytes,
        // while "7" gives 7 and advances one. Two digits reach 255 at most, so the value cannot
        // overflow.
        const char* last = first + std::min<std::size_t>(2, text_.size() - pos_);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(first, last, value, 16);
        if (error != std::errc()) {
            // When the text is exhausted the window is empty and the conversion fails too, but
            // peek() then throws End_of_file before this message is built.
            fail(parenlib::format("character %c is not a hexadecimal digit", peek()));
        }
        pos_ += static_cast<std::size_t>(end - first);
        return value;
    }

private:
    // Past one or more decimal digits; the position after them.
    std::size_t digits() {
        if (!is_digit(peek())) {
            fail(parenlib::format("character %c is not a decimal digit", peek()));
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            ++pos_;
        }
        return pos_;
    }
    // Marked noreturn because the number readers end in a call to it without returning a value.
    // The reported position counts bytes from 0.
    [[noreturn]] void fail(const std::string& why) const {
        throw parenlib::Scanf::Scan_failure(
            parenlib::format("scanf: bad input at char number %d: %s", pos_, why));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<int64_t> scan_ints(std::string_view text, std::string_view format) {
    cursor in(text);
    std::vector<int64_t> out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::string_view rest = format.substr(i);
        // Only a space in the format skips blanks. The conversions do not skip them, so "%d" fails
        // on " 5" while " %d" reads 5.
        if (format[i] == ' ') {
            in.skip_spaces();
        } else if (rest.starts_with("%d")) {
            out.push_back(in.decimal());
            // The loop adds one more, so the step covers both bytes of "%d"; the three-byte
            // conversions add 2 for the same reason.
            i += 1;
        } else if (rest.starts_with("%Lu")) {
            out.push_back(in.unsigned_decimal());
            i += 2;
        } else if (rest.starts_with("%2x")) {
            out.push_back(in.hex_byte());
            i += 2;
        } else {
            // Any other byte has to match exactly, including a tab or a percent sign that starts
            // none of the conversions above.
            in.literal(format[i]);
        }
    }
    return out;
}

}  // namespace plinth_extended::Procfs::detail
