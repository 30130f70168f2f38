/*
 * Prints timeouts and readiness as s-expressions and classifies exceptions caught around system
 * calls. `is_interrupted` builds on `unix_errno`, which recovers the error number from a stored
 * exception.
 */
#include "concurrency/unix/scheduler/file_descr_watcher_intf.hpp"

#include <cerrno>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"

namespace nimbic::File_descr_watcher_intf {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {
// The code a restarted call leaks to user space when a signal arrives.
constexpr int erestartnohand = 514;
}  // namespace

parenlib::Sexp::t Watch_timeout::sexp_of_t(const t& timeout) {
    if (std::holds_alternative<Immediately>(timeout)) {
        return atom("Immediately");
    }
    if (std::holds_alternative<Never>(timeout)) {
        return atom("Never");
    }
    return list({atom("After"), plinth::Span::sexp_of_t(std::get<After>(timeout).span)});
}

parenlib::Sexp::t sexp_of_file_descrs(const std::vector<File_descr>& fds) {
    return parenlib::Conv::sexp_of_list(plinth::Plinth_unix::File_descr::sexp_of_t, fds);
}

parenlib::Sexp::t Readiness::sexp_of_t(const t& r) {
    return list({list({atom("ready"), sexp_of_file_descrs(r.ready)}),
                 list({atom("bad"), sexp_of_file_descrs(r.bad)})});
}

// An `exception_ptr` cannot be inspected directly, so it is rethrown and sorted by the catch
// clauses. `e` must not be null, as `std::rethrow_exception` requires.
std::optional<int> unix_errno(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        return u.error();
    } catch (...) {  // not a system error
        return std::nullopt;
    }
}

bool is_interrupted(const std::exception_ptr& e) {
    auto code = unix_errno(e);
    // An empty optional equals neither number, so an exception that is not a system error gives
    // false. A `Unix_error` carrying EINTR gives true.
    return code == EINTR || code == erestartnohand;
}

}  // namespace nimbic::File_descr_watcher_intf
