#pragma once

// Waiting until descriptors are ready for reading or writing, or have an exceptional
// condition, or until a time-out. Descriptors outside 0..1023 do not fit the system's sets and
// are refused with EINVAL.

#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/signal.hpp"

namespace plinth::Plinth_unix {

// How long `select` may wait. `After` a negative span or NaN is refused with EINVAL
// ("negative timeout"); one beyond the system's range of seconds waits without limit.
struct Never {};
struct Immediately {};
struct After {
    double seconds;
};
using select_timeout = std::variant<Never, Immediately, After>;
// Never, Immediately or (After s).
parenlib::Sexp::t sexp_of_select_timeout(const select_timeout& t);

namespace Select_result {
// The ready descriptors of each input list, in the reverse of their input order.
struct t {
    std::vector<File_descr::t> read;
    std::vector<File_descr::t> write;
    std::vector<File_descr::t> except;
    bool operator==(const t&) const = default;
};
parenlib::Sexp::t sexp_of_t(const t& r);
}  // namespace Select_result

struct select_options {
    // Wait again, with the whole time-out, after EINTR.
    bool restart = false;
};
Select_result::t select(const std::vector<File_descr::t>& read,
                        const std::vector<File_descr::t>& write,
                        const std::vector<File_descr::t>& except, const select_timeout& timeout,
                        select_options o = {});

// The same wait with `signals` blocked for its duration; a negative time-out, or one beyond
// the system's range of seconds, waits without limit, and NaN fails with EINVAL. Failures
// carry the call name "pselect" and no argument record.
Select_result::t pselect(const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except, double timeout,
                         const std::vector<Signal::t>& signals);

}  // namespace plinth::Plinth_unix
