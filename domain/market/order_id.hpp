#pragma once

// Order identifiers: plain integers handed out from one process-wide counter, which a process
// can keep in the file "oid_ctr.txt" of a directory of its choice so that after a restart it
// continues above every identifier it has used. Every conversion, comparison and hash is the
// integer's.

#include <cstdint>
#include <ostream>
#include <string>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/int.hpp"

namespace tolvar::Order_id {

using t = plinth::Int::t;

using plinth::Int::compare;
using plinth::Int::hash;
using plinth::Int::of_int;
using plinth::Int::of_string;
using plinth::Int::sexp_of_t;
using plinth::Int::t_of_sexp;
using plinth::Int::to_int;
using plinth::Int::to_string;
// The integer's nine binary converters.
using plinth::Int::Bin_io;
using description = plinth::Int::description;
// The integer's comparison group, made from its `compare`, with the integer's comparator,
// maps, sets and hashable group (with its binary forms).
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
PLINTH_HASHABLE_BINABLE(description);

// The counter never leaves the native int range [-2^62, 2^62 - 1], so a saved counter always
// loads back: a step past it fails with Failure "Order_id.<op>: order-id counter <c> plus <n>
// is outside the native int range" and leaves the counter as it was.

// Adds n to the counter (negative n too).
void incr_ctr(int64_t n);
// Adds 1 to the counter and returns its new value.
t create();
// Sets the counter to n; Failure "Order_id.unsafe_set_ctr: order-id counter <n> is outside
// the native int range" for an n beyond that range.
void unsafe_set_ctr(int64_t n);

// Writes the counter to <dir>/oid_ctr.txt as "(<n>)\n": through a temporary file beside it,
// synced and renamed over it, so a failed write leaves the old file; the file's mode is 0666
// less the umask.
void save_ctr(const std::string& dir);
// Writes the file as holding no counter, "()\n", the same way.
void clear_saved_ctr(const std::string& dir);
// The saved counter; 0 when the file does not exist. Failure "unable to access <path>" when
// its existence cannot be told, "No initial order id. ..." when it holds no counter. Does not
// change the counter.
int64_t load_ctr(const std::string& dir);

// "oid:<n>".
void pp(std::ostream& out, t x);

namespace Stable {
namespace V1 = plinth::Int;
}  // namespace Stable

namespace detail {
// Sets the counter to 0 and registers the printer's name; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace tolvar::Order_id
