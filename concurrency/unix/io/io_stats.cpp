/*
 * Keeps the byte counts in a plain record: `counter` alone maps a descriptor kind to its field, so
 * `update` and `get` agree on it.
 */
#include "concurrency/unix/io/io_stats.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::Io_stats {

namespace {

// Serves both conversions, so the names written are the names read back; `char_` appears as
// "char".
constexpr auto declaration =
    parenlib::record<t>("io_stats.t", parenlib::field("total", &t::total),
                        parenlib::field("char", &t::char_), parenlib::field("fifo", &t::fifo),
                        parenlib::field("file", &t::file), parenlib::field("socket", &t::socket));

// The counter of `kind`, in a mutable or a read-only record.
template <typename Stats>
auto& counter(Stats& s, const Raw_fd::Kind::t& kind) {
    namespace Kind = Raw_fd::Kind;
    if (std::holds_alternative<Kind::Char>(kind)) {
        return s.char_;
    }
    if (std::holds_alternative<Kind::Fifo>(kind)) {
        return s.fifo;
    }
    if (std::holds_alternative<Kind::File>(kind)) {
        return s.file;
    }
    // Whatever kind is not matched above is counted here, including one added to the variant
    // later.
    return s.socket;
}

}  // namespace

t create() {
    return {};
}

void update(t& s, const Raw_fd::Kind::t& kind, int64_t bytes) {
    // Both additions belong together: from a fresh record, they keep `total` equal to the sum of
    // the four counters.
    s.total += bytes;
    counter(s, kind) += bytes;
}

int64_t total(const t& s) {
    return s.total;
}

int64_t get(const t& s, const Raw_fd::Kind::t& kind) {
    return counter(s, kind);
}

parenlib::Sexp::t sexp_of_t(const t& s) {
    return declaration.sexp_of(s);
}

t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return declaration.of_sexp(s);
}

}  // namespace nimbic::Io_stats
