#pragma once

// What the scheduler's descriptor watchers (select, epoll) share. In one main-loop iteration
// the scheduler calls `set` for descriptors whose watching changed, then `pre_check`, then
// `thread_safe_check` with its lock released, then `post_check` with the lock held again.

#include <exception>
#include <optional>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/unix/scheduler/read_write.hpp"

namespace nimbic::File_descr_watcher_intf {

using File_descr = plinth::Plinth_unix::File_descr::t;

namespace Watch_timeout {
struct Immediately {};
struct After {
    plinth::Span::t span;
};
struct Never {};
using t = std::variant<Immediately, After, Never>;
// Immediately, Never or (After <span>).
parenlib::Sexp::t sexp_of_t(const t& timeout);
}  // namespace Watch_timeout

namespace Readiness {
// What one wait found in one direction.
struct t {
    std::vector<File_descr> ready;
    std::vector<File_descr> bad;
    bool operator==(const t&) const = default;
};
parenlib::Sexp::t sexp_of_t(const t& r);
}  // namespace Readiness

namespace Check_result {
struct Ok {
    Read_write::t<Readiness::t> readiness;
};
struct Timeout {};
// The wait was interrupted by a signal; it is simply repeated.
struct Syscall_interrupted {};
using t = std::variant<Ok, Timeout, Syscall_interrupted>;
}  // namespace Check_result

parenlib::Sexp::t sexp_of_file_descrs(const std::vector<File_descr>& fds);
// The errno of a system error, else nothing.
std::optional<int> unix_errno(const std::exception_ptr& e);
// Whether `e` is the interrupted-call error (EINTR, or the raw code 514 a restarted call may
// leak).
bool is_interrupted(const std::exception_ptr& e);

}  // namespace nimbic::File_descr_watcher_intf
