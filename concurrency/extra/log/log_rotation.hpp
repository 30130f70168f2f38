#pragma once

// When a rotating log file is moved aside (after a number of batches, a number of bytes, or
// at a time of day) and which of the moved files are kept.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace nimbic::Log::Rotation {

namespace Keep {
struct All {};
// The numbered files modified within the span.
struct Newer_than {
    plinth::Span::t span = 0;
};
// The `n` files with the lowest numbers.
struct At_least {
    int64_t n = 0;
};
using t = std::variant<All, Newer_than, At_least>;
}  // namespace Keep

struct t {
    std::optional<int64_t> messages = std::nullopt;
    std::optional<plinth::Byte_units::t> size = std::nullopt;
    std::optional<std::pair<plinth::Ofday::t, plinth::Zone::t>> time = std::nullopt;
    Keep::t keep = Keep::All{};
};

parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Users get the settings and their S-expressions; the rule stays with the rotating output.
namespace detail {
// Whether a batch about to be written goes to a fresh file: a count or size limit reached, or
// the time of day crossed (in its own zone) since the last write.
bool should_rotate(const t& r, int64_t batches_written, const plinth::Byte_units::t& bytes_written,
                   plinth::Time::t last_write, plinth::Time::t now);
}  // namespace detail

}  // namespace nimbic::Log::Rotation
