/*
 * Wraps the select and epoll watchers, their snapshots and their wait results in three variants,
 * so that callers need not know which is in use. The variants are separate types, and the compiler
 * does not check that a snapshot or result belongs to the watcher it is passed with. Callers keep
 * them paired by passing on what the same watcher returned.
 */
#pragma once

// The watcher the configuration chose at start-up (epoll or select), behind one set of
// operations with the calling order of either.

#include <cstdint>
#include <variant>

#include "concurrency/kernel/core/config.hpp"
#include "concurrency/unix/scheduler/epoll_file_descr_watcher.hpp"
#include "concurrency/unix/scheduler/select_file_descr_watcher.hpp"

namespace nimbic::File_descr_watcher {

using t = std::variant<Select_file_descr_watcher::t, Epoll_file_descr_watcher::t>;
using Snapshot =
    std::variant<Select_file_descr_watcher::Snapshot::t, Epoll_file_descr_watcher::Snapshot::t>;
using Wait_result = std::variant<Select_file_descr_watcher::Wait_result::t,
                                 Epoll_file_descr_watcher::Wait_result::t>;

t create(Config::File_descr_watcher::t which, int64_t num_file_descrs);
void invariant(const t& w);
void set(t& w, File_descr_watcher_intf::File_descr fd, const Read_write::t<bool>& desired);
template <typename F>
void iter(const t& w, F&& f) {
    std::visit(
        [&](const auto& x) {
            // `std::visit` instantiates this lambda for both watcher types. `if constexpr`
            // discards the other branch, which would otherwise have to compile with the wrong type
            // of `x`.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Select_file_descr_watcher::t>) {
                Select_file_descr_watcher::iter(x, f);
            } else {
                Epoll_file_descr_watcher::iter(x, f);
            }
        },
        w);
}
Snapshot pre_check(const t& w);
Wait_result thread_safe_check(const t& w, const Snapshot& pre,
                              const File_descr_watcher_intf::Watch_timeout::t& timeout);
File_descr_watcher_intf::Check_result::t post_check(const t& w, const Wait_result& r);
parenlib::Sexp::t sexp_of_t(const t& w);
parenlib::Sexp::t sexp_of_wait_result(const Wait_result& r);

}  // namespace nimbic::File_descr_watcher
