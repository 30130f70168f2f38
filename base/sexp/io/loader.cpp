/*
 * Opens a file, feeds it to a parser or to the channel readers, and closes it again. Loads of many
 * values hand the open file to input_rev_sexps or input_sexps. Loads of a single value go through
 * gen_load_sexp, which drives a resumable parser itself so that it can also check what follows the
 * first value. The plain and annotated variants share this code and differ in the value type and
 * parser.
 */
#include "base/sexp/io/loader.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>

#include "base/sexp/core/channel.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parser.hpp"
#include "base/sexp/core/reader.hpp"

namespace parenlib::Sexp {

namespace {

const char* const gen_load_sexp_location = "Parenlib.Sexp.gen_load_sexp";

// Runs `f` on the opened file and closes it; a failure closes it quietly and propagates.
template <typename F>
auto with_file(const std::string& file, F f) {
    // Opened outside the try, so a failed open propagates with nothing to close.
    std::FILE* ic = Channel::open_in(file);
    try {
        auto result = f(ic);
        Channel::close_in(ic);
        return result;
    } catch (...) {
        Channel::close_in_noerr(ic);
        throw;  // the first failure is the one reported
    }
}

// One function-pointer type covers parse_str and parse_str_annot, so a single loop serves both
// value types.
template <typename V>
using parser_fn = Parse_outcome::t<V> (*)(std::string_view, const parse_options&);

template <typename V>
V gen_load_sexp(parser_fn<V> parser, const std::string& file, const load_options& o) {
    std::vector<char> own;
    std::vector<char>* buf = o.buf;
    if (buf == nullptr) {
        own.resize(8192);
        buf = &own;
    }
    const auto n = static_cast<int64_t>(buf->size());
    // The view is made once and relies on the buffer being refilled in place, not resized; count,
    // not the view's length, tells how much of it is fresh.
    const std::string_view chunk(buf->data(), buf->size());
    return with_file(file, [&](std::FILE* ic) -> V {
        Parse_pos::t pp;
        std::optional<Parse_outcome::continuation<V>> resume;
        Parse_phase::t phase = Parse_phase::t::Parsing_whitespace;
        int64_t count;
        std::optional<V> value;
        while (!value) {
            count = Channel::input_into(ic, buf->data(), n);
            if (count == 0) {
                throw Failure(std::string(gen_load_sexp_location) + ": EOF in " + file +
                              " while in state " + std::string(Parse_phase::to_string(phase)));
            }
            // The parser takes the first chunk; each later chunk goes from offset 0 to the
            // continuation saved from the one before.
            Parse_outcome::t<V> out = resume ? (*resume)(0, count, chunk)
                                             : parser(chunk, {.parse_pos = &pp, .len = count});
            if (auto* p = std::get_if<Parse_outcome::Parsed<V>>(&out)) {
                value.emplace(std::move(p->value));
            } else {
                auto& more = std::get<Parse_outcome::Needs_more<V>>(out);
                resume.emplace(more.resume);
                phase = more.phase;
            }
        }
        if (!o.strict) {
            return std::move(*value);
        }
        // Nothing but whitespace and comments may follow.
        resume.reset();
        // With the first value's continuation dropped, the check starts a fresh parse right after
        // that value: with 10 bytes read and buf_pos at 4, the 6 bytes left in the chunk are
        // examined before more is read.
        int64_t pos = pp.buf_pos;
        int64_t len = count - pp.buf_pos;
        for (;;) {
            Parse_outcome::t<V> out = [&] {
                if (resume) {
                    return (*resume)(pos, len, chunk);
                }
                return parser(chunk, {.parse_pos = &pp, .len = len});
            }();
            if (std::holds_alternative<Parse_outcome::Parsed<V>>(out)) {
                throw Failure(std::string(gen_load_sexp_location) +
                              ": more than one S-expression in file " + file);
            }
            auto& more = std::get<Parse_outcome::Needs_more<V>>(out);
            const int64_t got = Channel::input_into(ic, buf->data(), n);
            if (got == 0) {
                // End of file is accepted only between values: after (a), trailing blanks pass,
                // while an unfinished (b fails.
                if (more.phase == Parse_phase::t::Parsing_whitespace) {
                    return std::move(*value);
                }
                throw Failure(
                    std::string(gen_load_sexp_location) + ": additional incomplete data in state " +
                    std::string(Parse_phase::to_string(more.phase)) + " loading file " + file);
            }
            // The chunk ended without completing a second value, so the same parse goes on at the
            // start of the refilled buffer.
            resume.emplace(more.resume);
            pos = 0;
            len = got;
        }
    });
}

}  // namespace

std::vector<t> load_rev_sexps(const std::string& file, std::vector<char>* buf) {
    return with_file(file, [&](std::FILE* ic) { return input_rev_sexps(ic, {.buf = buf}); });
}

std::vector<t> load_sexps(const std::string& file, std::vector<char>* buf) {
    return with_file(file, [&](std::FILE* ic) { return input_sexps(ic, {.buf = buf}); });
}

t load_sexp(const std::string& file, const load_options& o) {
    return gen_load_sexp<t>(&parse_str, file, o);
}

namespace Annotated {

std::vector<t> load_rev_sexps(const std::string& file, std::vector<char>* buf) {
    return with_file(file, [&](std::FILE* ic) { return input_rev_sexps(ic, {.buf = buf}); });
}

std::vector<t> load_sexps(const std::string& file, std::vector<char>* buf) {
    return with_file(file, [&](std::FILE* ic) { return input_sexps(ic, {.buf = buf}); });
}

t load_sexp(const std::string& file, const load_options& o) {
    return gen_load_sexp<t>(&parse_str_annot, file, o);
}

}  // namespace Annotated

}  // namespace parenlib::Sexp
