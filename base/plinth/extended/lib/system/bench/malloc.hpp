#pragma once

// The C library allocator's counters and tuning knobs: a snapshot of its statistics, one of
// five tuning parameters, releasing free memory to the system, and its own report. Each
// operation is published as an availability value, `Ok` of the function on this platform.

#include <cstdint>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace plinth_extended::Malloc {

// A snapshot of the allocator's counters, read from its 64-bit fields. The operation of the
// same name hides the type: name it `struct Malloc::mallinfo`.
struct mallinfo {
    int64_t arena = 0;     // bytes the main heap obtained from the system
    int64_t ordblks = 0;   // free ordinary chunks
    int64_t smblks = 0;    // free fastbin blocks
    int64_t hblks = 0;     // chunks allocated with mmap
    int64_t hblkhd = 0;    // bytes in chunks allocated with mmap
    int64_t usmblks = 0;   // the library's maximum-allocated-space field
    int64_t fsmblks = 0;   // bytes in free fastbin blocks
    int64_t uordblks = 0;  // bytes in use by allocations
    int64_t fordblks = 0;  // bytes in free chunks
    int64_t keepcost = 0;  // releasable bytes at the top of the heap
    bool operator==(const mallinfo&) const = default;
};
PLINTH_EXTENDED_DESCRIBE(mallinfo, "malloc.mallinfo", arena, ordblks, smblks, hblks, hblkhd,
                         usmblks, fsmblks, uordblks, fordblks, keepcost)
parenlib::Sexp::t sexp_of_mallinfo(const mallinfo& m);
mallinfo mallinfo_of_sexp(const parenlib::Sexp::t& s);

// The tuning parameters, mapped to the mallopt codes -1 to -5 in this order.
enum class opt { TRIM_THRESHOLD, TOP_PAD, MMAP_THRESHOLD, MMAP_MAX, CHECK_ACTION };
constexpr auto describe(parenlib::tag<opt>) {
    return parenlib::enumeration<opt>("malloc.opt", "TRIM_THRESHOLD", "TOP_PAD", "MMAP_THRESHOLD",
                                      "MMAP_MAX", "CHECK_ACTION");
}
parenlib::Sexp::t sexp_of_opt(opt o);
opt opt_of_sexp(const parenlib::Sexp::t& s);

// The allocator's counters now.
plinth::Or_error::t<struct mallinfo (*)()> mallinfo();
// Sets the parameter to the value taken as a 32-bit signed integer; `Failure` "mallopt"
// when the library refuses it.
plinth::Or_error::t<void (*)(opt, int64_t)> mallopt();
// Releases free memory to the system, keeping `pad` bytes (a 32-bit signed integer) at the
// top of the heap; `Failure` "malloc_trim" when the library released nothing.
plinth::Or_error::t<void (*)(int64_t pad)> malloc_trim();
// The allocator's own statistics, printed on standard error.
plinth::Or_error::t<void (*)()> malloc_stats();

}  // namespace plinth_extended::Malloc
