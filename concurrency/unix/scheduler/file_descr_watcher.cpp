/*
 * Forwards watcher operations to select or epoll, whichever alternative the variant `t` holds.
 * `create` fixes that choice, and the later calls test for select first and otherwise take epoll.
 * A wait passes through `pre_check`, `thread_safe_check` and `post_check`, with the result of one
 * step handed to the next inside a variant of its own.
 */
#include "concurrency/unix/scheduler/file_descr_watcher.hpp"

namespace nimbic::File_descr_watcher {

namespace Select = Select_file_descr_watcher;
namespace Epoll = Epoll_file_descr_watcher;

t create(Config::File_descr_watcher::t which, int64_t num_file_descrs) {
    if (which == Config::File_descr_watcher::t::Epoll) {
        return Epoll::create(num_file_descrs);
    }
    // Any setting other than `Epoll` ends up here, so select is the fallback.
    return Select::create(num_file_descrs);
}

void invariant(const t& w) {
    if (const auto* s = std::get_if<Select::t>(&w)) {
        Select::invariant(*s);
    } else {
        Epoll::invariant(std::get<Epoll::t>(w));
    }
}

void set(t& w, File_descr_watcher_intf::File_descr fd, const Read_write::t<bool>& desired) {
    if (auto* s = std::get_if<Select::t>(&w)) {
        Select::set(*s, fd, desired);
    } else {
        Epoll::set(std::get<Epoll::t>(w), fd, desired);
    }
}

Snapshot pre_check(const t& w) {
    if (const auto* s = std::get_if<Select::t>(&w)) {
        return Select::pre_check(*s);
    }
    return Epoll::pre_check(std::get<Epoll::t>(w));
}

Wait_result thread_safe_check(const t& w, const Snapshot& pre,
                              const File_descr_watcher_intf::Watch_timeout::t& timeout) {
    if (const auto* s = std::get_if<Select::t>(&w)) {
        // `pre` must come from `pre_check` on the same kind of watcher. An epoll snapshot given to
        // a select watcher makes `std::get` throw `std::bad_variant_access`.
        return Select::thread_safe_check(*s, std::get<Select::Snapshot::t>(pre), timeout);
    }
    return Epoll::thread_safe_check(std::get<Epoll::t>(w), std::get<Epoll::Snapshot::t>(pre),
                                    timeout);
}

File_descr_watcher_intf::Check_result::t post_check(const t& w, const Wait_result& r) {
    if (const auto* s = std::get_if<Select::t>(&w)) {
        // The same pairing holds for the wait result: it is unpacked as the kind `w` holds, and a
        // mismatch throws.
        return Select::post_check(*s, std::get<Select::Wait_result::t>(r));
    }
    return Epoll::post_check(std::get<Epoll::t>(w), std::get<Epoll::Wait_result::t>(r));
}

parenlib::Sexp::t sexp_of_t(const t& w) {
    if (const auto* s = std::get_if<Select::t>(&w)) {
        return Select::sexp_of_t(*s);
    }
    return Epoll::sexp_of_t(std::get<Epoll::t>(w));
}

// Dispatches on the result's own alternative, so it can be printed without the watcher that
// produced it.
parenlib::Sexp::t sexp_of_wait_result(const Wait_result& r) {
    if (const auto* s = std::get_if<Select::Wait_result::t>(&r)) {
        return Select::Wait_result::sexp_of_t(*s);
    }
    return Epoll::Wait_result::sexp_of_t(std::get<Epoll::Wait_result::t>(r));
}

}  // namespace nimbic::File_descr_watcher
