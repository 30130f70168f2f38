/*
 * Expands a printf-style format string into a caller's string, one directive at a time, against a
 * span of type-tagged arguments. The main loop copies literal text, parses each directive into
 * flags, width, precision and conversion, checks the conversion against the next argument's kind,
 * and only then reads the value. Numbers go through snprintf under a thread-local C locale, except
 * plain decimal integers, which take a direct path; strings and chars are padded here. Errors
 * throw after any earlier text has already been appended to the output.
 */
#include "base/sexp/core/format.hpp"

#include <charconv>
#include <cstdio>

#include <locale.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"

namespace parenlib::detail {

namespace {

// The C locale for the duration of one printf call on this thread: the process locale may
// have a comma as its decimal point.
class c_numeric_scope {
public:
    // uselocale switches only the calling thread and returns the locale it replaced, which the
    // destructor puts back, also when an exception leaves the scope.
    c_numeric_scope() : previous_(uselocale(c_locale())) {}
    ~c_numeric_scope() { uselocale(previous_); }
    c_numeric_scope(const c_numeric_scope&) = delete;
    c_numeric_scope& operator=(const c_numeric_scope&) = delete;

private:
    static locale_t c_locale() {
        // A function-local static, so the locale object is created once, on first use, and then
        // shared by the threads that format numbers.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t previous_;
};

[[noreturn]] void fail(std::string_view what, std::string_view fmt) {
    std::string message("format: ");
    message.append(what);
    message.append(" in ");
    Sexp::append_escaped(message, fmt);
    throw Invalid_argument(std::move(message));
}

const char* kind_name(format_arg::kind k) {
    switch (k) {
    case format_arg::kind::integer:
        return "an integer";
    case format_arg::kind::floating:
        return "a float";
    case format_arg::kind::string:
        return "a string";
    case format_arg::kind::character:
        return "a char";
    }
    return "?";
}

struct directive {
    std::string_view flags;
    // -1 means absent, which differs from an explicit 0: "%.0f" has precision 0, "%f" has -1 and
    // leaves the default to printf.
    int width = -1;
    int precision = -1;
    char conversion = 0;
    bool left() const { return flags.find('-') != std::string_view::npos; }
};

void pad(std::string& out, std::string_view body, const directive& d) {
    // Width counts bytes, not displayed characters. "%5s" with "abc" gives fill 2, put before the
    // text, or after it with the "-" flag. Other flags have no effect here, so a "0" flag still
    // pads with spaces.
    std::size_t width = d.width < 0 ? 0 : static_cast<std::size_t>(d.width);
    std::size_t fill = body.size() < width ? width - body.size() : 0;
    if (!d.left()) {
        out.append(fill, ' ');
    }
    out.append(body);
    if (d.left()) {
        out.append(fill, ' ');
    }
}

// printf for one numeric directive, with the length modifier `length` before the conversion.
template <typename T>
void print_number(std::string& out, const directive& d, const char* length, T value) {
    char spec[48];
    int n = std::snprintf(spec, sizeof spec, "%%%.*s", static_cast<int>(d.flags.size()),
                          d.flags.data());
    if (d.width >= 0) {
        n += std::snprintf(spec + n, sizeof spec - n, "%d", d.width);
    }
    if (d.precision >= 0) {
        n += std::snprintf(spec + n, sizeof spec - n, ".%d", d.precision);
    }
    // The length modifier goes in just before the conversion: "%-8.3d" with "ll" turns into the
    // spec "%-8.3lld".
    std::snprintf(spec + n, sizeof spec - n, "%s%c", length, d.conversion);
    char small[128];
    c_numeric_scope c_numeric;
    int size = std::snprintf(small, sizeof small, spec, value);
    // The returned size excludes the terminating NUL, so 127 characters still fit in the buffer
    // and 128 do not. "%f" of 1e300 needs 308 and is printed a second time, directly into the
    // output.
    if (size < static_cast<int>(sizeof small)) {
        out.append(small, static_cast<std::size_t>(size));
        return;
    }
    std::size_t start = out.size();
    // One byte more than the text, because snprintf also writes a NUL; the last resize drops it
    // again.
    out.resize(start + static_cast<std::size_t>(size) + 1);
    std::snprintf(out.data() + start, static_cast<std::size_t>(size) + 1, spec, value);
    out.resize(start + static_cast<std::size_t>(size));
}

}  // namespace

void format_into(std::string& out, std::string_view fmt, std::span<const format_arg> args) {
    std::size_t next_arg = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, percent - i));
        i = percent + 1;
        if (i < fmt.size() && fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        if (i < fmt.size() && fmt[i] == '!') {
            ++i;
            continue;
        }
        directive d;
        std::size_t flags_start = i;
        // A leading zero is taken as a flag, so "%05d" yields flags "0" and width 5.
        while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) {
            ++i;
        }
        d.flags = fmt.substr(flags_start, i - flags_start);
        auto number = [&](int& into) {
            into = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                // Tested before the multiplication, so the int cannot overflow: the largest number
                // that passes is 100009, since 10000 may still take one more digit.
                if (into > 10000) {
                    fail("width or precision too large", fmt);
                }
                into = into * 10 + (fmt[i] - '0');
                ++i;
            }
        };
        if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            number(d.width);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // With no digits after the point the precision becomes 0, so "%.s" prints an empty
            // string.
            number(d.precision);
        }
        if (i >= fmt.size()) {
            fail("incomplete directive", fmt);
        }
        d.conversion = fmt[i++];
        format_arg::kind wanted;
        switch (d.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            wanted = format_arg::kind::integer;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            wanted = format_arg::kind::floating;
            break;
        case 's':
        case 'S':
            wanted = format_arg::kind::string;
            break;
        case 'c':
            wanted = format_arg::kind::character;
            break;
        default:
            fail(std::string("unknown conversion %") + d.conversion, fmt);
        }
        if (next_arg >= args.size()) {
            fail("missing argument", fmt);
        }
        const format_arg& arg = args[next_arg++];
        // This check makes the union reads below valid: each conversion reads only the member that
        // its kind selects.
        if (arg.k != wanted) {
            fail(std::string("%") + d.conversion + " expects " + kind_name(wanted) + ", got " +
                     kind_name(arg.k),
                 fmt);
        }
        switch (d.conversion) {
        case 'd':
        case 'i':
            // A bare "%d" or "%i" skips printf. to_chars ignores locales, and 24 bytes hold any
            // 64-bit value, the longest being 20 characters with its sign.
            if (d.flags.empty() && d.width < 0 && d.precision < 0) {
                char digits[24];
                auto r = std::to_chars(digits, digits + sizeof digits, arg.i);
                out.append(digits, r.ptr);
            } else {
                print_number(out, d, "ll", static_cast<long long>(arg.i));
            }
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            // The cast keeps the 64-bit pattern, so -1 under "%u" prints 18446744073709551615.
            print_number(out, d, "ll", static_cast<unsigned long long>(arg.i));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            print_number(out, d, "", arg.f);
            break;
        case 's': {
            std::string_view s = arg.s;
            // Precision cuts the string to that many bytes before padding: "%4.2s" with "abc"
            // gives two spaces and "ab".
            if (d.precision >= 0 && static_cast<std::size_t>(d.precision) < s.size()) {
                s = s.substr(0, static_cast<std::size_t>(d.precision));
            }
            pad(out, s, d);
            break;
        }
        case 'S': {
            std::string quoted;
            // Escaping comes before padding, so the quotes and escapes count towards the width.
            // Precision is not applied to this conversion.
            Sexp::append_escaped(quoted, arg.s);
            pad(out, quoted, d);
            break;
        }
        case 'c':
            // The view has an explicit length of 1, so a NUL char is written like any other.
            pad(out, std::string_view(&arg.c, 1), d);
            break;
        }
    }
    if (next_arg != args.size()) {
        fail("too many arguments", fmt);
    }
}

}  // namespace parenlib::detail
