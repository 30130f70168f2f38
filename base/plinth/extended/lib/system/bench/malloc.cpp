/*
 * Wraps four glibc allocator calls behind functions that return `Ok` of a pointer, so obtaining an
 * operation does nothing until the caller invokes the pointer. The private functions do the work:
 * they convert between 64-bit values and the library's types and turn a failure status into
 * `Failure`. The conversions to and from s-expressions rest on the descriptions attached to the
 * two types.
 */
#include "base/plinth/extended/lib/system/bench/malloc.hpp"

#include <array>
#include <cstddef>

#include <malloc.h>

#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Malloc {

namespace {

int code(opt o) {
    // Indexed by the option's position in `opt`.
    static constexpr std::array<int, 5> codes = {M_TRIM_THRESHOLD, M_TOP_PAD, M_MMAP_THRESHOLD,
                                                 M_MMAP_MAX, M_CHECK_ACTION};
    const auto i = static_cast<std::size_t>(o);
    // An `opt` cast from an integer outside 0 to 4 raises here instead of reading past the table.
    if (i >= codes.size()) {
        throw parenlib::Failure("mallopt");
    }
    return codes[i];
}

// The 64-bit counters, so a heap above 2 GiB reads true.
struct mallinfo read_counters() {
    const struct mallinfo2 m = ::mallinfo2();
    auto i = [](std::size_t v) { return static_cast<int64_t>(v); };
    // The values are matched by position, so this order must stay that of the fields in
    // `mallinfo`.
    return {i(m.arena),   i(m.ordblks), i(m.smblks),   i(m.hblks),    i(m.hblkhd),
            i(m.usmblks), i(m.fsmblks), i(m.uordblks), i(m.fordblks), i(m.keepcost)};
}

void set_option(opt o, int64_t value) {
    // A value the parameter's `int` cannot hold is refused as the library refuses a setting.
    const std::optional<int> setting = plinth::Plinth_unix::System_value::of_int<int>(value);
    // An empty `setting` stops the test first, so it is not dereferenced; `mallopt` reports
    // success as 1.
    if (!setting || ::mallopt(code(o), *setting) != 1) {
        throw parenlib::Failure("mallopt");
    }
}

// A pad of 4294967297 (2^32 + 1) is cut to 1.
void trim(int64_t pad) {
    // Sign-extended from 32 bits, as the library's int-sized callers pass it.
    const auto size = static_cast<std::size_t>(static_cast<int64_t>(static_cast<int32_t>(pad)));
    if (::malloc_trim(size) != 1) {
        throw parenlib::Failure("malloc_trim");
    }
}

void stats() {
    ::malloc_stats();
}

}  // namespace

parenlib::Sexp::t sexp_of_mallinfo(const struct mallinfo& m) {
    return parenlib::derived_sexp_of(m);
}
struct mallinfo mallinfo_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<struct mallinfo>(s);
}
parenlib::Sexp::t sexp_of_opt(opt o) {
    return parenlib::derived_sexp_of(o);
}
opt opt_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<opt>(s);
}

plinth::Or_error::t<struct mallinfo (*)()> mallinfo() {
    return plinth::Result::Ok(&read_counters);
}
plinth::Or_error::t<void (*)(opt, int64_t)> mallopt() {
    return plinth::Result::Ok(&set_option);
}
plinth::Or_error::t<void (*)(int64_t)> malloc_trim() {
    return plinth::Result::Ok(&trim);
}
plinth::Or_error::t<void (*)()> malloc_stats() {
    return plinth::Result::Ok(&stats);
}

}  // namespace plinth_extended::Malloc
