/*
 * Watches descriptors with select, keeping one table of descriptors per direction. A round has
 * three steps: `pre_check` copies the tables into a snapshot, `thread_safe_check` waits on that
 * snapshot without touching the watcher, and `post_check` turns the outcome into ready and bad
 * descriptors, a timeout or an interruption. A `set` made during a wait therefore takes effect
 * only from the next snapshot. An error from select is not thrown by the wait but stored for
 * `post_check` to judge.
 */
#include "concurrency/unix/scheduler/select_file_descr_watcher.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/select.h>

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/syscall.hpp"

namespace nimbic::Select_file_descr_watcher {

namespace Unix = plinth::Plinth_unix;
namespace Intf = File_descr_watcher_intf;
using Intf::sexp_of_file_descrs;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {

// The table serves as a set: its values carry no data and print as empty lists.
parenlib::Sexp::t sexp_of_set(const File_descr_set& s) {
    return plinth::Bounded_int_table::sexp_of_t(
        Unix::File_descr::sexp_of_t, [](std::monostate) { return list({}); }, s);
}

// The descriptors of `fds` that fstat finds closed, in reverse order.
std::vector<File_descr> bad_file_descrs(const std::vector<File_descr>& fds) {
    std::vector<File_descr> bad;
    for (File_descr fd : fds) {
        // select's EBADF does not say which descriptor is at fault, so each is probed with fstat,
        // retried when a signal interrupts it.
        auto r = Syscall::syscall([fd] { return Unix::fstat(fd); });
        if (r.is_ok()) {
            continue;
        }
        const std::exception_ptr& e = r.error_value();
        if (Intf::unix_errno(e) != EBADF) {
            Sexp_failure::raise(
                "fstat raised unexpected exn",
                list({Unix::File_descr::sexp_of_t(fd), Sexp_failure::sexp_of_exn(e)}));
        }
        bad.push_back(fd);
    }
    std::reverse(bad.begin(), bad.end());
    return bad;
}

Intf::Check_result::t judge(const Wait_result::t& r) {
    if (r.select_result.is_ok()) {
        const auto* lists = &r.select_result.ok_value();
        // No exception set is passed to select, so anything listed here is a broken assumption.
        if (!lists->except.empty()) {
            throw parenlib::Assert_failure("select_file_descr_watcher", __LINE__, 0);
        }
        if (lists->read.empty() && lists->write.empty()) {
            return Intf::Check_result::Timeout{};
        }
        return Intf::Check_result::Ok{Read_write::create(Intf::Readiness::t{lists->read, {}},
                                                         Intf::Readiness::t{lists->write, {}})};
    }
    const std::exception_ptr& e = r.select_result.error_value();
    if (Intf::is_interrupted(e)) {
        return Intf::Check_result::Syscall_interrupted{};
    }
    if (Intf::unix_errno(e) == EBADF) {
        // Uses the snapshot select was given, as the live tables may have changed since. Both
        // directions are probed, so a closed descriptor watched for both is reported in both; the
        // bad lists can also come out empty.
        return Intf::Check_result::Ok{Read_write::map(r.pre, [](const auto& fds) {
            return Intf::Readiness::t{{}, bad_file_descrs(fds)};
        })};
    }
    Sexp_failure::raise("select raised unexpected exn", Sexp_failure::sexp_of_exn(e));
}

}  // namespace

parenlib::Sexp::t Snapshot::sexp_of_t(const t& s) {
    return Read_write::sexp_of_t(sexp_of_file_descrs, s);
}

parenlib::Sexp::t Wait_result::sexp_of_t(const t& r) {
    return list({list({atom("pre"), Snapshot::sexp_of_t(r.pre)}),
                 list({atom("select_result"),
                       plinth::Result::sexp_of_t(Unix::Select_result::sexp_of_t,
                                                 Sexp_failure::sexp_of_exn, r.select_result)})});
}

void invariant(const t& w) {
    try {
        Read_write::iter(w.descr_tables,
                         [](const File_descr_set& s) { plinth::Bounded_int_table::invariant(s); });
    } catch (...) {
        Sexp_failure::raise_current("Select_file_descr_watcher.invariant failed", sexp_of_t(w));
    }
}

t create(int64_t num_file_descrs) {
    // An fd_set holds descriptors 0 to FD_SETSIZE - 1, and using a larger one is undefined, so a
    // count equal to FD_SETSIZE still fits.
    if (num_file_descrs > FD_SETSIZE) {
        Sexp_failure::raise(
            "Select_file_descr_watcher.create: more descriptors than select can watch",
            list({parenlib::Conv::sexp_of_int64(num_file_descrs),
                  parenlib::Conv::sexp_of_int(FD_SETSIZE)}));
    }
    return {Read_write::create_fn<Read_write::read_write>([num_file_descrs] {
        return plinth::Bounded_int_table::create<File_descr, std::monostate>(
            num_file_descrs,
            [](const File_descr& fd) { return int64_t{Unix::File_descr::to_int(fd)}; },
            Unix::File_descr::sexp_of_t);
    })};
}

void set(t& w, File_descr fd, const Read_write::t<bool>& desired) {
    // `desired` is the whole new state, not a change: true for read and false for write adds the
    // descriptor to one table and removes it from the other.
    Read_write::iteri(desired, [&](Read_write::Key::t k, bool wanted) {
        File_descr_set& s = Read_write::get(w.descr_tables, k);
        if (wanted) {
            plinth::Bounded_int_table::set(s, fd, std::monostate{});
        } else {
            plinth::Bounded_int_table::remove(s, fd);
        }
    });
}

Snapshot::t pre_check(const t& w) {
    return Read_write::createi([&w](Read_write::Key::t k) {
        return plinth::Bounded_int_table::keys(Read_write::get(w.descr_tables, k));
    });
}

Wait_result::t thread_safe_check(const t&, const Snapshot::t& pre,
                                 const Intf::Watch_timeout::t& timeout) {
    Unix::select_timeout to = Unix::Never{};
    if (std::holds_alternative<Intf::Watch_timeout::Immediately>(timeout)) {
        to = Unix::Immediately{};
    } else if (const auto* after = std::get_if<Intf::Watch_timeout::After>(&timeout)) {
        // Timed waits are capped at one second: 5 s becomes 1.0 and 0.25 s stays, so a Timeout can
        // come before the requested span has passed. Never is not capped.
        to = Unix::After{std::min(plinth::Span::to_sec(after->span), 1.0)};
    }
    return {pre, plinth::Result::try_with(
                     [&] { return Unix::select(pre.read(), pre.write(), {}, to); })};
}

// A failure while judging, including an unexpected select error, is raised again with the outcome
// and the tables attached.
Intf::Check_result::t post_check(const t& w, const Wait_result::t& r) {
    try {
        return judge(r);
    } catch (...) {
        Sexp_failure::raise("File_descr_watcher.post_check bug",
                            list({Sexp_failure::sexp_of_exn(std::current_exception()),
                                  Wait_result::sexp_of_t(r), sexp_of_t(w)}));
    }
}

parenlib::Sexp::t sexp_of_t(const t& w) {
    return Read_write::sexp_of_t(sexp_of_set, w.descr_tables);
}

}  // namespace nimbic::Select_file_descr_watcher
