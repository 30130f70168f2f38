#pragma once

// Log messages: when, at which level (none for raw messages), the text and key-value tags.
// The text may be computed on first use, so a message that no output writes costs nothing to
// render; it is computed at most once, and a computation that raised raises the same exception
// again. A message is immutable and shared by whoever holds it.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/plinth_lazy.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "concurrency/extra/log/log_level.hpp"

namespace nimbic::Writer {
struct record;
using t = std::shared_ptr<record>;
}  // namespace nimbic::Writer

namespace nimbic::Log::Message {

using Tags = std::vector<std::pair<std::string, std::string>>;
using Lazy_text = plinth::Plinth_lazy::t<std::string>;

namespace T {
template <typename Text>
struct t {
    plinth::Time::t time = 0;
    std::optional<Level::t> level;
    Text message;
    Tags tags;
};
}  // namespace T

using Plain = T::t<std::string>;

struct t : T::t<Lazy_text> {
    t() : T::t<Lazy_text>{0, std::nullopt, plinth::Plinth_lazy::lazy_from_val(std::string()), {}} {}
    explicit t(T::t<Lazy_text> r) : T::t<Lazy_text>(std::move(r)) {}
};

inline plinth::Time::t time(const t& m) {
    return m.time;
}
inline std::optional<Level::t> level(const t& m) {
    return m.level;
}
inline const Tags& tags(const t& m) {
    return m.tags;
}
// Forces the text.
inline const std::string& message(const t& m) {
    return m.message.force();
}

parenlib::Sexp::t sexp_of_t(const t& m);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// The framed binary form's body: time, level option, text, tags (the text forced first).
int64_t bin_size_t(const t& m);
wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& m);
t bin_read_t_(wirepack::sptr_ptr p, wirepack::eptr e, parenlib::tag<t> = {});
t bin_read_t__(wirepack::sptr_ptr p, wirepack::eptr e, int64_t hash, parenlib::tag<t> = {});
using Bin_io = wirepack::Binable::S<t>;

// Users read messages and convert them; making and writing them is the log's and the outputs'.
namespace detail {
// Stamped with the current time of the scheduler's clock; the text is not forced.
t create(std::optional<Level::t> level, Tags tags, Lazy_text text);

// The record with its text forced, and back.
Plain of_lazy(const t& m);
t to_lazy(Plain p);

// The time in the machine's zone, the level when present, and the text; the tags are left
// out and nothing is escaped, so the line cannot be read back.
std::string to_write_only_text(const t& m);

// Each puts one message into the writer's buffer and waits for nothing.
void write_write_only_text(const t& m, const Writer::t& w);
void write_sexp(const t& m, const Writer::t& w);
void write_wirepack(const t& m, const Writer::t& w);
}  // namespace detail

}  // namespace nimbic::Log::Message
