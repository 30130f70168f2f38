/*
 * Reads and sets resource limits by translating between the enum and variant types and the
 * system's rlimit struct. Both calls run inside an error wrapper that adds the resource, and for a
 * set the requested limits, to a failure. The S-expression conversions are driven by the type
 * descriptions in the header.
 */
#include "base/plinth/lib/os/process/unix_rlimit.hpp"

#include <sys/resource.h>

#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix::RLimit {

namespace {

int system_resource(resource r) {
    // Indexed by enumerator value, so its order must match the enum: Num_file_descriptors is 4 and
    // selects RLIMIT_NOFILE.
    constexpr int table[] = {RLIMIT_CORE,   RLIMIT_CPU,   RLIMIT_DATA, RLIMIT_FSIZE,
                             RLIMIT_NOFILE, RLIMIT_STACK, RLIMIT_AS,   RLIMIT_NICE};
    return table[static_cast<int>(r)];
}

limit of_system(rlim_t v) {
    if (v == RLIM_INFINITY) {
        return Infinity{};
    }
    return Limit{static_cast<int64_t>(v)};
}

rlim_t to_system(const limit& l) {
    if (const auto* x = std::get_if<Limit>(&l)) {
        // A negative n wraps to a large unsigned value; -1 becomes all bits set, which is
        // RLIM_INFINITY on Linux.
        return static_cast<rlim_t>(x->n);
    }
    return RLIM_INFINITY;
}

arg resource_r(resource r) {
    return {"resource", sexp_of_resource(r)};
}

}  // namespace

parenlib::Sexp::t sexp_of_limit(const limit& l) {
    return parenlib::sexp_of(l);
}
limit limit_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<limit>(s);
}
parenlib::Sexp::t sexp_of_t(const t& r) {
    return parenlib::derived_sexp_of(r);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
parenlib::Sexp::t sexp_of_resource(resource r) {
    return parenlib::sexp_of(r);
}
resource resource_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<resource>(s);
}

t get(resource r) {
    return detail::improve(
        [r] {
            struct rlimit l {};
            check_result(::getrlimit(system_resource(r), &l), "getrlimit");
            return t{of_system(l.rlim_cur), of_system(l.rlim_max)};
        },
        [r] { return args{resource_r(r)}; });
}

void set(resource r, const t& limits) {
    detail::improve(
        [&] {
            // Both limits are replaced together; to change one, pass back the other as read by
            // get.
            const struct rlimit l { to_system(limits.cur), to_system(limits.max) };
            check_result(::setrlimit(system_resource(r), &l), "setrlimit");
        },
        [&] {
            return args{resource_r(r), {"limit", sexp_of_t(limits)}};
        });
}

}  // namespace plinth::Plinth_unix::RLimit
