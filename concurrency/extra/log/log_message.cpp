/*
 * Messages are stamped here and turned into text lines, S-expressions and binary. The last two go
 * through `Plain`, the same record with its text as a string: writing forces the lazy text into a
 * copy, and reading wraps the string as an already computed lazy value. One field description
 * serves both forms, with converters for the time and the tags. The text line is put together by
 * hand and leaves `Plain` out.
 */
#include "concurrency/extra/log/log_message.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/writer_write.hpp"

namespace nimbic::Log::Message {

namespace {

constexpr std::string_view location = "log.Message.T.t";

// Gives the time field the S-expression form of `Time`, while its binary form is set apart,
// further down, as a double.
struct time_conv {
    static parenlib::Sexp::t sexp_of(plinth::Time::t x) { return plinth::Time::sexp_of_t(x); }
    static plinth::Time::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Time::t_of_sexp(s);
    }
};

// Each tag is a list of exactly two atoms; a mismatch names the message's location.
struct tags_conv {
    static parenlib::Sexp::t sexp_of(const Tags& tags) { return parenlib::sexp_of(tags); }
    static Tags of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::list_of_sexp(
            [](const parenlib::Sexp::t& x) {
                auto [k, v] = parenlib::Conv::tuple_of_sexp<std::string, std::string>(location, x);
                return std::pair(std::move(k), std::move(v));
            },
            s);
    }
};

}  // namespace

namespace T {
// The fields stand in the order of the binary body: time, level, text, tags. Moving or renaming
// one changes the form of messages already stored.
constexpr auto describe(parenlib::tag<Plain>) {
    return parenlib::record<Plain>(
        location, parenlib::field("time", &Plain::time).conv<time_conv>(),
        parenlib::field("level", &Plain::level), parenlib::field("message", &Plain::message),
        parenlib::field("tags", &Plain::tags).conv<tags_conv>());
}
}  // namespace T

}  // namespace nimbic::Log::Message

// Both specialisations must come before anything instantiates `Plain_bin` for its fields, since
// C++ does not allow specialising a template after its implicit instantiation.
template <>
struct wirepack::detail::converter_form<nimbic::Log::Message::time_conv, plinth::Time::t> {
    using type = wirepack::Bin<double>;
};
template <>
struct wirepack::detail::converter_form<nimbic::Log::Message::tags_conv,
                                        nimbic::Log::Message::Tags> {
    using type = wirepack::Bin<nimbic::Log::Message::Tags>;
};

namespace nimbic::Log::Message {

using Plain_bin = wirepack::Bin<Plain>;

namespace detail {
t create(std::optional<Level::t> level, Tags tags, Lazy_text text) {
    return t(T::t<Lazy_text>{Wall_clock::now(), level, std::move(text), std::move(tags)});
}

// Copies the text and the tags. A text computation that raises does so here, before a caller has
// produced any output.
Plain of_lazy(const t& m) {
    return Plain{m.time, m.level, m.message.force(), m.tags};
}
t to_lazy(Plain p) {
    return t(T::t<Lazy_text>{p.time, p.level,
                             plinth::Plinth_lazy::lazy_from_val(std::move(p.message)),
                             std::move(p.tags)});
}
}  // namespace detail

parenlib::Sexp::t sexp_of_t(const t& m) {
    return parenlib::derived_sexp_of(detail::of_lazy(m));
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return detail::to_lazy(parenlib::derived_of_sexp<Plain>(s));
}

// Sizing and writing each build their own `Plain`, but the text is computed at most once, so both
// see the same string and the size fits what is written.
int64_t bin_size_t(const t& m) {
    return Plain_bin::size(detail::of_lazy(m));
}
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& m) {
    return Plain_bin::write(p, e, detail::of_lazy(m));
}
t bin_read_t_(wirepack::sptr_ptr p, wirepack::eptr e, parenlib::tag<t>) {
    return detail::to_lazy(Plain_bin::read(p, e));
}
t bin_read_t__(wirepack::sptr_ptr p, wirepack::eptr e, int64_t hash, parenlib::tag<t>) {
    return detail::to_lazy(Plain_bin::read_after_tag(p, e, hash));
}

namespace detail {
// An `Error` message with text "disk full" gives the time, then " Error disk full"; without a
// level it gives the time, then " disk full", with a single space. No newline is added, so callers
// append their own.
std::string to_write_only_text(const t& m) {
    std::string line = plinth::Time::to_string_abs(m.time);
    line += ' ';
    if (m.level) {
        line += Level::to_string(*m.level);
        line += ' ';
    }
    line += message(m);
    return line;
}

// The line goes to the writer in pieces, the text forced first so that a failing text writes
// nothing.
void write_write_only_text(const t& m, const Writer::t& w) {
    const std::string& text = message(m);
    Writer::write(w, plinth::Time::to_string_abs(m.time));
    Writer::write_char(w, ' ');
    if (m.level) {
        Writer::write(w, Level::to_string(*m.level));
        Writer::write_char(w, ' ');
    }
    Writer::write(w, text);
    Writer::newline(w);
}
void write_sexp(const t& m, const Writer::t& w) {
    Writer::write_sexp(w, sexp_of_t(m));
    Writer::newline(w);
}
// Unlike the two textual forms, no newline follows, because the binary form is framed.
void write_wirepack(const t& m, const Writer::t& w) {
    Writer::write_wirepack(w, Bin_io::bin_writer_t, m);
}
}  // namespace detail

}  // namespace nimbic::Log::Message
