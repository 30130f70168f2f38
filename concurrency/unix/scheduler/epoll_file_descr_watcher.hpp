#pragma once

// The descriptor watcher on Linux epoll: level-triggered, persistent registrations for input
// and output readiness, kept in the kernel between waits; waits are not capped. A hang-up or
// an error condition counts as readiness in every registered direction.

#include <cstdint>
#include <exception>
#include <variant>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/system/linux_ext_epoll.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/unix/scheduler/file_descr_watcher_intf.hpp"

namespace nimbic::Epoll_file_descr_watcher {

using File_descr_watcher_intf::File_descr;
namespace Flags = plinth::Linux_ext::Epoll::Flags;

struct t {
    plinth::Linux_ext::Epoll::t epoll;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("epoll_file_descr_watcher.t", parenlib::field("epoll", &t::epoll));
}
using Fields = parenlib::Fields<t>;

// Nothing: the registrations live in the kernel.
namespace Snapshot {
struct t {};
parenlib::Sexp::t sexp_of_t(const t& s);
}  // namespace Snapshot

namespace Wait_result {
using t = plinth::Result::t<plinth::Linux_ext::Epoll::wait_result, std::exception_ptr>;
parenlib::Sexp::t sexp_of_t(const t& r);
}  // namespace Wait_result

// The flag of a direction: `in` for Read, `out` for Write.
Flags::t of_rw(Read_write::Key::t k);

void invariant(const t& w);
// Fails when epoll is not available.
t create(int64_t num_file_descrs);
// Changes the registration only when the wanted flags differ from the registered ones.
void set(t& w, File_descr fd, const Read_write::t<bool>& desired);
template <typename F>
void iter(const t& w, F&& f) {
    plinth::Linux_ext::Epoll::iter(w.epoll, [&](const File_descr& fd, Flags::t flags) {
        for (auto k : {Read_write::Key::t::Read, Read_write::Key::t::Write}) {
            if (!Flags::are_disjoint(flags, of_rw(k))) {
                f(fd, k);
            }
        }
    });
}
Snapshot::t pre_check(const t& w);
// Never raises; the wait's failure is kept in the result.
Wait_result::t thread_safe_check(const t& w, const Snapshot::t& pre,
                                 const File_descr_watcher_intf::Watch_timeout::t& timeout);
File_descr_watcher_intf::Check_result::t post_check(const t& w, const Wait_result::t& r);
parenlib::Sexp::t sexp_of_t(const t& w);

}  // namespace nimbic::Epoll_file_descr_watcher
