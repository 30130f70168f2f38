/*
 * Drives the incremental parser over strings, byte buffers and C streams, once for plain values
 * and once for annotated ones. Templates over the value type do the work, and the public functions
 * just pick a parser and an error name. A parse step yields either a finished value or a
 * continuation with the phase reached. Whole inputs are parsed in one step plus at most one extra
 * blank, while the stream readers keep feeding the continuation until a value is done. The
 * position record carries the stopping index from the parser back to the stream loops.
 */
#include "base/sexp/core/reader.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/parser.hpp"

namespace parenlib::Sexp {

namespace {

template <typename V>
using parser_fn = Parse_outcome::t<V> (*)(std::string_view, const parse_options&);

// Built on first use and then shared, since the continuation for byte buffers needs its blank as a
// `Bigstring::t` too.
const Bigstring::t& blank_bigstring() {
    static const Bigstring::t blank = Bigstring::of_string(" ");
    return blank;
}

// One value filling the whole input; `Input` is a string view or a byte buffer.
template <typename V, typename Input, typename Parse, typename Slice>
V of_string_bigstring(const char* location, Parse parse, const Input& input, int64_t length,
                      const Input& blank, Slice slice) {
    Parse_outcome::t<V> o = parse(input);
    if (auto* p = std::get_if<Parse_outcome::Parsed<V>>(&o)) {
        // The index where the parser stopped: `(a) b` stops at 3 of 5 bytes, so the call fails
        // with the excerpt " b".
        const int64_t at = p->pos.buf_pos;
        if (at == length) {
            return std::move(p->value);
        }
        // Capping at the bytes left keeps the slice inside the input.
        const std::string excerpt = slice(at, std::min<int64_t>(length - at, 20));
        throw Failure(
            format("Parenlib.Sexp.%s: S-expression followed by data at position %d: %S...",
                   location, at, excerpt));
    }
    // One blank finishes an unquoted atom that runs to the end of the input.
    Parse_outcome::t<V> last = std::get<Parse_outcome::Needs_more<V>>(o).resume(0, 1, blank);
    // A blank completes `abc` but closes neither a list nor a quoted string, so `(a` still needs
    // more and fails below.
    if (auto* p = std::get_if<Parse_outcome::Parsed<V>>(&last)) {
        return std::move(p->value);
    }
    throw Failure(format("Parenlib.Sexp.%s: incomplete S-expression while in state %s: %s",
                         location,
                         Parse_phase::to_string(std::get<Parse_outcome::Needs_more<V>>(last).phase),
                         slice(0, length)));
}

template <typename V>
V gen_of_string(const char* location, parser_fn<V> parser, std::string_view str) {
    // `slice` runs only on the failure paths, so a successful parse copies no excerpt.
    return of_string_bigstring<V>(
        location, [&](std::string_view s) { return parser(s, {}); }, str,
        static_cast<int64_t>(str.size()), std::string_view(" "),
        [&](int64_t pos, int64_t len) { return std::string(str.substr(pos, len)); });
}

template <typename V>
V gen_of_bigstring(const char* location,
                   Parse_outcome::t<V> (*parser)(const Bigstring::t&, const parse_options&),
                   const Bigstring::t& buf) {
    return of_string_bigstring<V>(
        location, [&](const Bigstring::t& b) { return parser(b, {}); }, buf, buf.length(),
        blank_bigstring(),
        [&](int64_t pos, int64_t len) { return Bigstring::sub_string(buf, pos, len); });
}

// Reads single bytes so that nothing beyond the value is taken from the stream, apart from one
// byte that can be given back.
template <typename V>
V gen_input_sexp(parser_fn<V> parser, std::FILE* ic, Parse_pos::t* caller) {
    Parse_pos::t own;
    Parse_pos::t* pp = caller != nullptr ? caller : &own;
    char byte[1];
    std::optional<Parse_outcome::continuation<V>> resume;
    for (;;) {
        byte[0] = static_cast<char>(Channel::input_byte(ic));
        const std::string_view chunk(byte, 1);
        Parse_outcome::t<V> o = [&] {
            if (resume) {
                return (*resume)(0, 1, chunk);
            }
            // Each chunk starts at index 0, whatever index an earlier call left in the caller's
            // record; its other counts are left alone.
            pp->buf_pos = 0;
            return parser(chunk, {.parse_pos = pp, .len = 1});
        }();
        if (auto* p = std::get_if<Parse_outcome::Parsed<V>>(&o)) {
            // With `ab(c)`, the `(` ends `ab` at index 0 and goes back, so the next call reads
            // `(c)`. A closing parenthesis belongs to its value, leaves index 1 and is not
            // returned.
            if (p->pos.buf_pos == 0) {
                // The byte ended an unquoted atom without being part of it: it belongs to
                // what follows, so the stream gets it back.
                Channel::unread_byte(ic, static_cast<unsigned char>(byte[0]));
            }
            return std::move(p->value);
        }
        resume.emplace(std::get<Parse_outcome::Needs_more<V>>(o).resume);
    }
}

// Collects values in stream order. `pos` and `len` delimit the unread bytes of the buffer, and
// `resume` is set only while a value is unfinished.
template <typename V>
std::vector<V> gen_input_sexps(parser_fn<V> parser, std::FILE* ic, const input_options& opts) {
    std::vector<char> own_buf;
    std::vector<char>* buf = opts.buf;
    if (buf == nullptr) {
        own_buf.resize(8192);
        buf = &own_buf;
    }
    Parse_pos::t own_pos;
    Parse_pos::t* pp = opts.parse_pos != nullptr ? opts.parse_pos : &own_pos;
    const auto n = static_cast<int64_t>(buf->size());
    // Views the whole buffer, though a read may fill less of it; `len` tells the parser where the
    // valid bytes end.
    const std::string_view chunk(buf->data(), buf->size());

    std::vector<V> values;
    std::optional<Parse_outcome::continuation<V>> resume;
    Parse_phase::t phase = Parse_phase::t::Parsing_whitespace;
    int64_t len = Channel::input_into(ic, buf->data(), n);
    int64_t pos = 0;
    for (;;) {
        if (len <= 0) {
            // The stream may end only between values; an empty stream gives an empty vector.
            if (phase == Parse_phase::t::Parsing_whitespace) {
                return values;
            }
            throw Failure("Parenlib.Sexp.input_rev_sexps: reached EOF while in state " +
                          std::string(Parse_phase::to_string(phase)));
        }
        Parse_outcome::t<V> o = [&] {
            if (resume) {
                return (*resume)(pos, len, chunk);
            }
            pp->buf_pos = pos;
            return parser(chunk, {.parse_pos = pp, .len = len});
        }();
        if (auto* p = std::get_if<Parse_outcome::Parsed<V>>(&o)) {
            values.push_back(std::move(p->value));
            resume.reset();
            // Without this reset, a value ending exactly at the end of the last read would leave
            // its old phase behind and the end of the stream would raise.
            phase = Parse_phase::t::Parsing_whitespace;
            // Relies on the parser updating `*pp` in place. For `(a) (b) ` in one read, the first
            // value ends at 3, leaving `pos` 3 and `len` 5; the second ends at 7, consuming 4 and
            // leaving 1.
            const int64_t consumed = pp->buf_pos - pos;
            if (consumed == len) {
                len = Channel::input_into(ic, buf->data(), n);
                pos = 0;
            } else {
                // A byte that ended a bare atom is not counted as consumed, so the next parse
                // starts on it and nothing has to be returned to the stream.
                pos = pp->buf_pos;
                len -= consumed;
            }
        } else {
            auto& more = std::get<Parse_outcome::Needs_more<V>>(o);
            resume.emplace(more.resume);
            phase = more.phase;
            // The refill overwrites the buffer from its start, so the continuation resumes at
            // index 0 of the new bytes.
            len = Channel::input_into(ic, buf->data(), n);
            pos = 0;
        }
    }
}

// Takes its vector by value, so the reader's result is moved in and reversed in place without
// copying values.
template <typename V>
std::vector<V> reversed(std::vector<V> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

}  // namespace

t of_string(std::string_view str) {
    return gen_of_string<t>("of_string", &parse_str, str);
}

t of_bigstring(const Bigstring::t& buf) {
    return gen_of_bigstring<t>("of_bigstring", &parse_bigstring, buf);
}

t input_sexp(std::FILE* ic, Parse_pos::t* parse_pos) {
    return gen_input_sexp<t>(&parse_str, ic, parse_pos);
}

std::vector<t> input_rev_sexps(std::FILE* ic, const input_options& o) {
    return reversed(gen_input_sexps<t>(&parse_str, ic, o));
}

std::vector<t> input_sexps(std::FILE* ic, const input_options& o) {
    return gen_input_sexps<t>(&parse_str, ic, o);
}

namespace Annotated {

// From here on `t` is the annotated value, so the same templates are instantiated with the
// annotating parsers.
t of_string(std::string_view str) {
    return gen_of_string<t>("Annotated.of_string", &parse_str_annot, str);
}

t of_bigstring(const Bigstring::t& buf) {
    return gen_of_bigstring<t>("Annotated.of_bigstring", &parse_bigstring_annot, buf);
}

t input_sexp(std::FILE* ic, Parse_pos::t* parse_pos) {
    return gen_input_sexp<t>(&parse_str_annot, ic, parse_pos);
}

std::vector<t> input_rev_sexps(std::FILE* ic, const input_options& o) {
    return reversed(gen_input_sexps<t>(&parse_str_annot, ic, o));
}

std::vector<t> input_sexps(std::FILE* ic, const input_options& o) {
    return gen_input_sexps<t>(&parse_str_annot, ic, o);
}

}  // namespace Annotated

}  // namespace parenlib::Sexp
