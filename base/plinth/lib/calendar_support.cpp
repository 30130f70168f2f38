#include "base/plinth/lib/calendar_support.hpp"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <system_error>
#include <utility>

#include "base/sexp/exception.hpp"
#include "base/sexp/exn_converter.hpp"
#include "base/sexp/of_sexp_error.hpp"
#include "base/sexp/printer.hpp"

namespace plinth::detail {

void register_reraised() {
    parenlib::Conv::Exn_converter::add_auto<Reraised>([](const Reraised& e) {
        return parenlib::Sexp::list({parenlib::Sexp::atom("exn.Reraised"),
                                     parenlib::Sexp::atom(e.context()),
                                     parenlib::Conv::sexp_of_exn(e.cause())});
    });
}

void failwith(std::string message) { throw parenlib::Failure(std::move(message)); }

void invalid_arg(std::string message) { throw parenlib::Invalid_argument(std::move(message)); }

void of_sexp_error(std::string message, const parenlib::Sexp::t& sexp) {
    throw parenlib::Conv::Of_sexp_error(
        std::make_exception_ptr(parenlib::Failure(std::move(message))), sexp);
}

std::string sexp_to_string_hum(const parenlib::Sexp::t& s) {
    using parenlib::Sexp::t;
    std::string out;
    // Each frame is a list being written and the index of its next element.
    struct frame {
        const std::vector<t>* items;
        size_t next;
    };
    std::vector<frame> stack;
    auto write = [&](const t& x) {
        if (x.is_atom()) {
            out += parenlib::Sexp::maybe_esc_str(x.text());
        } else {
            out += '(';
            stack.push_back({&x.items(), 0});
        }
    };
    write(s);
    while (!stack.empty()) {
        frame& f = stack.back();
        if (f.next == f.items->size()) {
            out += ')';
            stack.pop_back();
            continue;
        }
        if (f.next > 0) {
            out += ' ';
        }
        const t& x = (*f.items)[f.next++];
        write(x);
    }
    return out;
}

std::string exn_to_string(const std::exception& e) {
    return sexp_to_string_hum(parenlib::Conv::sexp_of_exn(e));
}

std::string exn_to_string(const std::exception_ptr& e) {
    return sexp_to_string_hum(parenlib::Conv::sexp_of_exn(e));
}

namespace {

std::string to_chars_text(double x, std::chars_format fmt, int precision) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
    return std::string(buf, r.ptr);
}

// The special values as the C library prints them.
bool special(double x, std::string& out, bool upper) {
    if (x != x) {
        out = std::signbit(x) ? "-nan" : "nan";
    } else if (x == __builtin_inf() || x == -__builtin_inf()) {
        out = x > 0 ? "inf" : "-inf";
    } else {
        return false;
    }
    if (upper) {
        for (char& c : out) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    return true;
}

}  // namespace

std::string format_g(double x) {
    std::string out;
    if (special(x, out, false)) {
        return out;
    }
    return to_chars_text(x, std::chars_format::general, 6);
}

std::string format_f(double x) {
    std::string out;
    if (special(x, out, false)) {
        return out;
    }
    return to_chars_text(x, std::chars_format::fixed, 6);
}

std::string format_G20(double x) {
    std::string out;
    if (special(x, out, true)) {
        return out;
    }
    out = to_chars_text(x, std::chars_format::general, 20);
    for (char& c : out) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return out;
}

std::string quote_S(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            default:
                if (c >= 32 && c <= 126) {
                    out += static_cast<char>(c);
                } else {
                    out += '\\';
                    out += static_cast<char>('0' + c / 100);
                    out += static_cast<char>('0' + c / 10 % 10);
                    out += static_cast<char>('0' + c % 10);
                }
        }
    }
    out += '"';
    return out;
}

double float_of_string(std::string_view s) {
    std::string text;
    text.reserve(s.size());
    for (char c : s) {
        if (c != '_') {
            text += c;
        }
    }
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (!text.empty() && text.find('\0') == std::string::npos) {
        char* end = nullptr;
        double x = strtod_l(text.c_str(), &end, c_locale);
        if (end == text.c_str() + text.size()) {
            return x;
        }
    }
    invalid_arg("Float.of_string " + std::string(s));
}

int64_t int_of_string(std::string_view s) {
    auto fail = [&]() -> int64_t { failwith("Int.of_string: " + quote_S(s)); };
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < s.size() && s[i] == '0') {
        switch (s[i + 1]) {
            case 'x': case 'X': base = 16; i += 2; break;
            case 'o': case 'O': base = 8; i += 2; break;
            case 'b': case 'B': base = 2; i += 2; break;
            default: break;
        }
    }
    uint64_t acc = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '_' && any) {
            continue;
        }
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return fail();
        }
        if (d >= base) {
            return fail();
        }
        if (acc > (UINT64_MAX - d) / base) {
            return fail();
        }
        acc = acc * base + d;
        any = true;
    }
    if (!any) {
        return fail();
    }
    constexpr uint64_t limit = uint64_t{1} << 62;
    int64_t value;
    if (base == 10) {
        if (acc > limit || (acc == limit && !negative)) {
            return fail();
        }
        value = acc == limit ? -static_cast<int64_t>(limit) : static_cast<int64_t>(acc);
        if (acc == limit) {
            return value;
        }
    } else {
        if (acc >= (limit << 1)) {
            return fail();
        }
        // A 63-bit two's-complement pattern.
        value = acc >= limit ? static_cast<int64_t>(acc) - static_cast<int64_t>(limit << 1)
                             : static_cast<int64_t>(acc);
    }
    return negative ? -value : value;
}

int char_get_digit_exn(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    std::string shown;
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
        case '\'': shown = "\\'"; break;
        case '\\': shown = "\\\\"; break;
        case '\b': shown = "\\b"; break;
        case '\t': shown = "\\t"; break;
        case '\n': shown = "\\n"; break;
        case '\r': shown = "\\r"; break;
        default:
            if (u >= 32 && u <= 126) {
                shown = std::string(1, c);
            } else {
                shown = {'\\', static_cast<char>('0' + u / 100),
                         static_cast<char>('0' + u / 10 % 10), static_cast<char>('0' + u % 10)};
            }
    }
    failwith("Char.get_digit_exn '" + shown + "': not a digit");
}

void read_record(std::string_view loc, const parenlib::Sexp::t& sexp,
                 const std::vector<std::string_view>& fields,
                 const std::function<void(size_t, const parenlib::Sexp::t&)>& set) {
    std::string where(loc);
    if (sexp.is_atom()) {
        of_sexp_error(where + "_of_sexp: list instead of atom for record expected", sexp);
    }
    std::vector<bool> seen(fields.size(), false);
    std::vector<std::string> duplicates;
    std::vector<std::string> extras;
    for (const parenlib::Sexp::t& field : sexp.items()) {
        const auto& pair = field.items();
        bool named = field.is_list() && !pair.empty() && pair.size() <= 2 && pair[0].is_atom();
        if (!named) {
            of_sexp_error(where +
                              "_of_sexp: record conversion: only pairs expected, their first "
                              "element must be an atom",
                          field);
        }
        const std::string& name = pair[0].text();
        size_t i = 0;
        while (i < fields.size() && fields[i] != name) {
            ++i;
        }
        if (pair.size() == 1 || i == fields.size()) {
            extras.push_back(name);
        } else if (seen[i]) {
            duplicates.push_back(name);
        } else {
            set(i, pair[1]);
            seen[i] = true;
        }
    }
    auto joined = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names) {
            out += out.empty() ? "" : " ";
            out += n;
        }
        return out;
    };
    if (!duplicates.empty()) {
        of_sexp_error(where + "_of_sexp: duplicate fields: " + joined(duplicates), sexp);
    }
    if (!extras.empty()) {
        of_sexp_error(where + "_of_sexp: extra fields: " + joined(extras), sexp);
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i]) {
            missing.emplace_back(fields[i]);
        }
    }
    if (!missing.empty()) {
        of_sexp_error(where + "_of_sexp: the following record elements were undefined: " +
                          joined(missing),
                      sexp);
    }
}

size_t read_enum(std::string_view loc, const parenlib::Sexp::t& sexp,
                 const std::vector<std::string_view>& names) {
    std::string where(loc);
    auto find = [&](const std::string& text) -> std::optional<size_t> {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string_view n = names[i];
            if (text == n) {
                return i;
            }
            if (!n.empty() && text.size() == n.size() && n[0] >= 'A' && n[0] <= 'Z' &&
                text[0] == n[0] + 32 && text.compare(1, std::string::npos, n.substr(1)) == 0) {
                return i;
            }
        }
        return std::nullopt;
    };
    if (sexp.is_atom()) {
        if (auto i = find(sexp.text())) {
            return *i;
        }
        of_sexp_error(where + "_of_sexp: unexpected sum tag", sexp);
    }
    const auto& items = sexp.items();
    if (items.empty()) {
        of_sexp_error(where + "_of_sexp: the empty list is an invalid sum", sexp);
    }
    if (items[0].is_list()) {
        of_sexp_error(where + "_of_sexp: a nested list is an invalid sum", sexp);
    }
    if (find(items[0].text())) {
        of_sexp_error(where + "_of_sexp: sum tag does not take arguments", sexp);
    }
    of_sexp_error(where + "_of_sexp: unexpected sum tag", sexp);
}

int64_t int_of_sexp(const parenlib::Sexp::t& sexp) {
    if (sexp.is_list()) {
        of_sexp_error("int_of_sexp: atom needed", sexp);
    }
    try {
        return int_of_string(sexp.text());
    } catch (const parenlib::Failure& e) {
        of_sexp_error("int_of_sexp: " + exn_to_string(e), sexp);
    }
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace plinth::detail
