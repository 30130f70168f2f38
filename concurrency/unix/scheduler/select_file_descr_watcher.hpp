#pragma once

// The descriptor watcher on select. It waits at most one second at a time, and takes only
// descriptors below the system's FD_SETSIZE: a larger descriptor limit needs the epoll watcher.

#include <cstdint>
#include <exception>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/utility/bounded_int_table.hpp"
#include "concurrency/unix/scheduler/file_descr_watcher_intf.hpp"

namespace nimbic::Select_file_descr_watcher {

using File_descr_watcher_intf::File_descr;
using File_descr_set = plinth::Bounded_int_table::t<File_descr, std::monostate>;

struct t {
    Read_write::Mutable::t<File_descr_set> descr_tables;
};

// The two sets' members, taken under the scheduler lock.
namespace Snapshot {
using t = Read_write::t<std::vector<File_descr>>;
parenlib::Sexp::t sexp_of_t(const t& s);
}  // namespace Snapshot

namespace Wait_result {
struct t {
    Snapshot::t pre;
    plinth::Result::t<plinth::Plinth_unix::Select_result::t, std::exception_ptr> select_result;
};
parenlib::Sexp::t sexp_of_t(const t& r);
}  // namespace Wait_result

void invariant(const t& w);
// Fails when `num_file_descrs` exceeds FD_SETSIZE.
t create(int64_t num_file_descrs);
void set(t& w, File_descr fd, const Read_write::t<bool>& desired);
// f(fd, Read) for the read set, then f(fd, Write) for the write set.
template <typename F>
void iter(const t& w, F&& f) {
    Read_write::iteri(w.descr_tables, [&](Read_write::Key::t k, const File_descr_set& s) {
        plinth::Bounded_int_table::iter(s, [&](const File_descr& fd, std::monostate) { f(fd, k); });
    });
}
Snapshot::t pre_check(const t& w);
// Never raises; select's failure is kept in the result.
Wait_result::t thread_safe_check(const t& w, const Snapshot::t& pre,
                                 const File_descr_watcher_intf::Watch_timeout::t& timeout);
File_descr_watcher_intf::Check_result::t post_check(const t& w, const Wait_result::t& r);
parenlib::Sexp::t sexp_of_t(const t& w);

}  // namespace nimbic::Select_file_descr_watcher
