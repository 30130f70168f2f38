/*
 * Parses S-expressions out of a reader's buffer and keeps a parse alive when one expression spans
 * several refills. gen_read drives a single parse through the refill loop and answers the value
 * with the position where it ended; gen_read_all feeds that position into the next parse and
 * writes the values to a pipe; load_all collects such a pipe for a whole file and turns a failure
 * into an error value. Neither gen_read nor gen_read_all marks the reader in use, so the entry
 * points do that before calling them. The rest picks the plain or annotated parser, or builds the
 * errors that the header's loading templates return.
 */
#include "concurrency/unix/io/reader_sexp.hpp"

#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe_fold.hpp"
#include "concurrency/unix/io/reader_refill.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Reader {

namespace Sexp = parenlib::Sexp;
namespace Parse_pos = parenlib::Sexp::Parse_pos;
using Internal::consume;
using Internal::fill;

namespace {

// A step of the parse: the first one starts it, later ones resume it.
template <typename V>
struct sexp_parse {
    using outcome = Sexp::Parse_outcome::t<V>;
    using parser = outcome (*)(const parenlib::Bigstring::t&, const Sexp::parse_options&);
    parser parse;
    // Where the count of lines and columns begins; without it a default position is used. Its
    // buffer position does not matter, as the first step replaces it with the reader's own.
    std::optional<Parse_pos::t> start;
    // The parser advances it in place; it must outlive the continuations.
    std::shared_ptr<Parse_pos::t> pos = std::make_shared<Parse_pos::t>();
    // Empty until a parse has run out of bytes. gen_read stores the continuation here; if it did
    // not, the next step would begin a new parse in the middle of an expression.
    std::optional<Sexp::Parse_outcome::continuation<V>> resume = std::nullopt;

    // Parses the `len` bytes of `buf` that begin at `at`. `start` and `parse` matter to the first
    // step alone: once `resume` is set, the position lives on inside the continuation.
    outcome step(int64_t at, int64_t len, const parenlib::Bigstring::t& buf) {
        if (resume) {
            return (*resume)(at, len, buf);
        }
        *pos = Parse_pos::with_buf_pos(start.value_or(Parse_pos::t{}), at);
        return parse(buf, {.parse_pos = pos.get(), .len = len});
    }
};

// What the parser is given at end of file, when no real byte is left. The buffer is never freed,
// so a continuation may refer to it for as long as it likes.
const parenlib::Bigstring::t& one_space() {
    static const parenlib::Bigstring::t* space =
        new parenlib::Bigstring::t(parenlib::Bigstring::of_string(" "));
    return *space;
}

// One value, or Eof. The loop moves its step to the heap at the first wait, possibly after a parse
// has begun; the parser's pointer survives that move because the position is held through a
// shared_ptr and not inside the step.
template <typename V>
Deferred::t<Read_result::t<Internal::parsed<V>>>
gen_read(const t& r, typename sexp_parse<V>::parser parse, std::optional<Parse_pos::t> start) {
    using R = Read_result::t<Internal::parsed<V>>;
    // Kept alive with the steps, as the parser keeps pointing at the position.
    return Internal::loop<R>(
        r, [p = sexp_parse<V>{parse, start}](const t& r, fill f) mutable -> std::optional<R> {
            if (f == fill::Eof) {
                // The space completes an atom that was waiting for its delimiter: input ending in
                // `abc` gives the atom here, while `(abc` still needs more and fails below.
                // Nothing is consumed in this branch, since the space is not in the reader's
                // buffer.
                auto o = p.step(0, 1, one_space());
                if (auto* done = std::get_if<Sexp::Parse_outcome::Parsed<V>>(&o)) {
                    return Read_result::Ok<Internal::parsed<V>>{{done->value, done->pos}};
                }
                // Input cut inside a comment is truncated, not finished, though a block comment
                // reports the white-space phase.
                const auto& more = std::get<Sexp::Parse_outcome::Needs_more<V>>(o);
                if (more.phase == Sexp::Parse_phase::t::Parsing_whitespace &&
                    !more.resume.in_comment()) {
                    return Read_result::Eof{};
                }
                Sexp_failure::raise("Reader.read_sexp got unexpected eof", sexp_of_t(r));
            }
            auto o = p.step(r->pos, r->available, r->buf);
            if (auto* done = std::get_if<Sexp::Parse_outcome::Parsed<V>>(&o)) {
                // buf_pos is an index into the current buffer, so the difference is the number of
                // bytes this step used. With r->pos at 10 and an expression ending at 17, 7 bytes
                // are consumed and the rest stay for the next read.
                consume(r, done->pos.buf_pos - r->pos);
                return Read_result::Ok<Internal::parsed<V>>{{done->value, done->pos}};
            }
            // The parser holds every buffered byte in its own state now.
            p.resume = std::get<Sexp::Parse_outcome::Needs_more<V>>(o).resume;
            // With nothing available, get_data has to refill before the next step. Were the count
            // left as it is, the loop would offer the same bytes to the continuation a second
            // time.
            r->available = 0;
            return std::nullopt;
        });
}

// Pipes hold default values in their vacated slots; annotated values have none.
template <typename V>
using pipe_item = std::conditional_t<std::is_default_constructible_v<V>, V, std::optional<V>>;

// The caller must have marked the reader in use. The use is not ended here: the reader goes from
// in use to closed.
template <typename V>
Pipe::Reader::t<pipe_item<V>> gen_read_all(const t& r, typename sexp_parse<V>::parser parse,
                                           std::optional<Parse_pos::t> start) {
    auto [pr, pw] = Pipe::create<pipe_item<V>>();
    using S = std::optional<Parse_pos::t>;
    Deferred::t<unit> done =
        Deferred::repeat_until_finished<S, unit>(start, [r, parse, pw](const S& pos) {
            return Deferred::bind(
                gen_read<V>(r, parse, pos),
                [pw](const Read_result::t<Internal::parsed<V>>& x)
                    -> Deferred::t<Deferred::repeat_or_finished<S, unit>> {
                    using Step = Deferred::repeat_or_finished<S, unit>;
                    const auto* ok = std::get_if<Read_result::Ok<Internal::parsed<V>>>(&x);
                    // Besides the end of input, a consumer that has closed the pipe stops the
                    // reading; the value parsed in that round is then dropped.
                    if (ok == nullptr || Pipe::is_closed(pw)) {
                        return Deferred::return_(Step{Deferred::Finished<unit>{}});
                    }
                    S next = ok->value.pos;
                    // The next parse begins once this write's deferred is determined, so a pipe
                    // that delays its writer delays the parsing too.
                    return Deferred::map(Pipe::write(pw, ok->value.value),
                                         [next](unit) { return Step{Deferred::Repeat<S>{next}}; });
                });
        });
    // The pipe is closed after the reader's close has finished, so whoever sees the end of the
    // pipe knows that the reader is done with its descriptor.
    Deferred::upon(done,
                   [r, pw](unit) { Deferred::upon(close(r), [pw](unit) { Pipe::close(pw); }); });
    return pr;
}

template <typename V>
Deferred::t<plinth::Or_error::t<std::vector<V>>> load_all(const std::string& file, load_options o,
                                                          typename sexp_parse<V>::parser parse) {
    using R = plinth::Or_error::t<std::vector<V>>;
    // The monitor also catches what is raised in later jobs, such as a parse error after the third
    // refill, which a try block around this call would miss.
    auto all = Monitor::try_with([file, o, parse] {
        return with_file(file,
                         [parse](const t& r) {
                             // gen_read_all expects a reader already in use. The list's deferred
                             // then keeps with_file waiting until the last value has been taken
                             // from the pipe.
                             Internal::use(r);
                             return Pipe::to_list(gen_read_all<V>(r, parse, std::nullopt));
                         },
                         {.exclusive = o.exclusive});
    });
    return Deferred::map(
        all, [file](const Monitor::detail::outcome<std::vector<pipe_item<V>>>& x) -> R {
            if (x.is_error()) {
                return plinth::Result::Error(Internal::load_error(file, x.error_value()));
            }
            // Default-constructible values are the pipe's items themselves and pass on unchanged;
            // the others travelled as optionals and are unwrapped one by one.
            if constexpr (std::is_same_v<pipe_item<V>, V>) {
                return plinth::Result::Ok(x.ok_value());
            } else {
                std::vector<V> out;
                out.reserve(x.ok_value().size());
                for (const pipe_item<V>& item : x.ok_value()) {
                    // No item is empty, as gen_read_all writes nothing but parsed values.
                    out.push_back(*item);
                }
                return plinth::Result::Ok(std::move(out));
            }
        });
}

// This and `annotated` have exactly the signature of `sexp_parse::parser`, so they can be passed
// as plain function pointers.
Sexp::Parse_outcome::t<Sexp::t> plain(const parenlib::Bigstring::t& b,
                                      const Sexp::parse_options& o) {
    return Sexp::parse_bigstring(b, o);
}
Sexp::Parse_outcome::t<Sexp::Annotated::t> annotated(const parenlib::Bigstring::t& b,
                                                     const Sexp::parse_options& o) {
    return Sexp::Annotated::parse_bigstring_annot(b, o);
}

}  // namespace

namespace Internal {

Deferred::t<Read_result::t<parsed<Sexp::t>>> gen_read_sexp(const t& r, plain_parser parse,
                                                           std::optional<Parse_pos::t> pos) {
    return gen_read<Sexp::t>(r, parse, pos);
}
Deferred::t<Read_result::t<parsed<Sexp::Annotated::t>>>
gen_read_sexp(const t& r, annotated_parser parse, std::optional<Parse_pos::t> pos) {
    return gen_read<Sexp::Annotated::t>(r, parse, pos);
}

// Does not mark the reader in use, unlike the public function of the same name, so the caller must
// hold the use already. The end position is dropped.
Deferred::t<Read_result::t<Sexp::t>> read_sexp(const t& r) {
    return Deferred::map(
        gen_read_sexp(r, plain, std::nullopt), [](const Read_result::t<parsed<Sexp::t>>& x) {
            return Read_result::map(x, [](const parsed<Sexp::t>& p) { return p.value; });
        });
}

Deferred::t<plinth::Or_error::t<std::vector<Sexp::t>>> load_plain(const std::string& file,
                                                                  load_options o) {
    return load_all<Sexp::t>(file, o, plain);
}
Deferred::t<plinth::Or_error::t<std::vector<Sexp::Annotated::t>>>
load_annotated(const std::string& file, load_options o) {
    return load_all<Sexp::Annotated::t>(file, o, annotated);
}

// An exception_ptr can be examined only by throwing it again. `e` must not be null; gen_load
// passes the exception it is handling.
bool is_conversion_failure(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const parenlib::Conv::Of_sexp_error&) {
        return true;
    } catch (...) {  // any other failure is the caller's
        return false;
    }
}

// `a` should be the sub-expression that failed rather than the whole value, as its place is the
// one reported; `convert` passes the one named in the conversion's error.
plinth::Error::t located_error(const std::string& file, const std::exception_ptr& e,
                               const Sexp::Annotated::t& a) {
    return plinth::Error::of_exn(
        std::make_exception_ptr(Sexp::Annotated::get_conv_exn(file, e, a)));
}

plinth::Error::t load_error(const std::string& file, const std::exception_ptr& e) {
    return plinth::Error::create("Reader.load_sexp(s) error",
                                 Sexp::list({Sexp::atom(file), Sexp_failure::sexp_of_exn(e)}),
                                 [](const Sexp::t& s) { return s; });
}

// The count comes before the file name here: three expressions in `a.sexp` give `(3 a.sexp)`. An
// empty file arrives here too, with 0.
plinth::Error::t wrong_count(const std::string& file, int64_t count) {
    return plinth::Error::create("Reader.load_sexp requires one sexp but got",
                                 Sexp::list({parenlib::Conv::sexp_of_int(count), Sexp::atom(file)}),
                                 [](const Sexp::t& s) { return s; });
}

// The errors keep the order of the vector, grouped in a list of their own: two of them give `(file
// (e1 e2))`.
plinth::Error::t load_sexps_error(const std::string& file, std::vector<plinth::Error::t> errors) {
    Sexp::items_t items;
    for (const plinth::Error::t& e : errors) {
        items.push_back(plinth::Error::sexp_of_t(e));
    }
    return plinth::Error::create("Reader.load_sexps error",
                                 Sexp::list({Sexp::atom(file), Sexp::list(std::move(items))}),
                                 [](const Sexp::t& s) { return s; });
}

}  // namespace Internal

Deferred::t<Read_result::t<Sexp::t>> read_sexp(const t& r, read_sexp_options o) {
    // Capturing by reference works because do_read calls the lambda before it returns, and the
    // loop copies the reader it keeps for later jobs.
    return Internal::do_read(r, [&] {
        return Deferred::map(Internal::gen_read_sexp(r, plain, o.parse_pos),
                             [](const Read_result::t<Internal::parsed<Sexp::t>>& x) {
                                 return Read_result::map(
                                     x, [](const Internal::parsed<Sexp::t>& p) { return p.value; });
                             });
    });
}

Pipe::Reader::t<Sexp::t> read_sexps(const t& r, read_sexp_options o) {
    // No end_use matches this: the reader stays in use until gen_read_all closes it, so no other
    // public read can come between two expressions.
    Internal::use(r);
    return gen_read_all<Sexp::t>(r, plain, o.parse_pos);
}

}  // namespace nimbic::Reader
