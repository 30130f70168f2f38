/*
 * Waits for descriptor readiness with epoll and sorts the outcome by direction. `set` keeps the
 * registrations up to date, `thread_safe_check` waits and stores either the outcome or the
 * exception, and `post_check` interprets it. The ready events themselves stay inside `w.epoll`,
 * not in the wait result, so `post_check` has to run before the next wait replaces them.
 */
#include "concurrency/unix/scheduler/epoll_file_descr_watcher.hpp"

#include "base/plinth/lib/core/or_error.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Epoll_file_descr_watcher {

namespace Epoll = plinth::Linux_ext::Epoll;
namespace Intf = File_descr_watcher_intf;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;

namespace {

Intf::Check_result::t judge(const t& w, const Wait_result::t& r) {
    if (r.is_error()) {
        const std::exception_ptr& e = r.error_value();
        // A signal during the wait is an ordinary outcome, not a failure; any other exception is
        // raised.
        if (Intf::is_interrupted(e)) {
            return Intf::Check_result::Syscall_interrupted{};
        }
        Sexp_failure::raise("epoll raised unexpected exn", Sexp_failure::sexp_of_exn(e));
    }
    if (r.ok_value() == Epoll::wait_result::Timeout) {
        return Intf::Check_result::Timeout{};
    }
    Read_write::Mutable::t<Intf::Readiness::t> found;
    Epoll::iter_ready(w.epoll, [&](File_descr fd, Flags::t flags) {
        // An error condition comes alone when, say, a full pipe loses its reader: like a
        // hang-up it wakes every registered direction, or the waiter would never meet it.
        bool hup = !Flags::are_disjoint(flags, Flags::hup + Flags::err);
        Read_write::iteri(found, [&](Read_write::Key::t k, const Intf::Readiness::t&) {
            Flags::t mine = of_rw(k);
            // A hang-up alone on a descriptor registered only for `in` marks Read and not Write;
            // registered for both, it marks both. `find_exn` is reached only for a hang-up or
            // error and needs the descriptor to be registered still.
            if (!Flags::are_disjoint(flags, mine) ||
                (hup && !Flags::are_disjoint(Epoll::find_exn(w.epoll, fd), mine))) {
                auto& ready = Read_write::get(found, k).ready;
                // Inserting at the front reverses the order of the events: 4, 5, 6 are listed as
                // 6, 5, 4.
                ready.insert(ready.begin(), fd);
            }
        });
    });
    return Intf::Check_result::Ok{
        Read_write::create(std::move(Read_write::get(found, Read_write::Key::t::Read)),
                           std::move(Read_write::get(found, Read_write::Key::t::Write)))};
}

// Adds up the flags of the wanted directions. Wanting neither gives `empty`, which `set` takes as
// a request to unregister.
Flags::t flags_of(const Read_write::t<bool>& desired) {
    return Read_write::foldi(desired, Flags::empty, [](Flags::t acc, auto kv) {
        return kv.second ? acc + of_rw(kv.first) : acc;
    });
}

}  // namespace

parenlib::Sexp::t Snapshot::sexp_of_t(const t&) {
    return list({});
}

parenlib::Sexp::t Wait_result::sexp_of_t(const t& r) {
    return plinth::Result::sexp_of_t(
        [](Epoll::wait_result x) { return atom(x == Epoll::wait_result::Ok ? "Ok" : "Timeout"); },
        Sexp_failure::sexp_of_exn, r);
}

Flags::t of_rw(Read_write::Key::t k) {
    return k == Read_write::Key::t::Read ? Flags::in : Flags::out;
}

void invariant(const t& w) {
    try {
        Epoll::iter(w.epoll, [](const File_descr&, Flags::t flags) {
            // An empty flag set is a violation too, since `set` removes such a registration
            // instead of storing it.
            if (flags != Flags::in && flags != Flags::out && flags != Flags::in + Flags::out) {
                throw parenlib::Assert_failure("epoll_file_descr_watcher", __LINE__, 0);
            }
        });
    } catch (...) {
        Sexp_failure::raise_current("Epoll_file_descr_watcher.invariant failed", sexp_of_t(w));
    }
}

t create(int64_t num_file_descrs) {
    // `Epoll::create()` yields the constructor itself or an error, which is why it is unwrapped
    // first and called with the sizes afterwards.
    auto make = plinth::Or_error::ok_exn(Epoll::create());
    return {make(num_file_descrs, Config::epoll_max_ready_events())};
}

void set(t& w, File_descr fd, const Read_write::t<bool>& desired) {
    std::optional<Flags::t> current = Epoll::find(w.epoll, fd);
    Flags::t wanted = flags_of(desired);
    if (wanted == Flags::empty) {
        // Nothing is registered when the descriptor was never watched, and then there is nothing
        // to remove.
        if (current) {
            Epoll::remove(w.epoll, fd);
        }
    } else if (current != wanted) {
        // An absent registration compares unequal to any flags, so this one call covers both
        // adding and changing.
        Epoll::set(w.epoll, fd, wanted);
    }
}

Snapshot::t pre_check(const t&) {
    return {};
}

Wait_result::t thread_safe_check(const t& w, const Snapshot::t&,
                                 const Intf::Watch_timeout::t& timeout) {
    // Stays `Never` when the timeout is neither of the two alternatives tested below.
    Epoll::timeout to = Epoll::Never{};
    if (std::holds_alternative<Intf::Watch_timeout::Immediately>(timeout)) {
        to = Epoll::Immediately{};
    } else if (const auto* after = std::get_if<Intf::Watch_timeout::After>(&timeout)) {
        to = Epoll::After{after->span};
    }
    // The exception is carried as a value so that `post_check` can tell an interruption from a
    // real failure.
    return plinth::Result::try_with([&] { return Epoll::wait(w.epoll, to); });
}

// Failures raised inside `judge`, including its own "unexpected exn", are wrapped again here
// together with the wait result and the watcher's state.
Intf::Check_result::t post_check(const t& w, const Wait_result::t& r) {
    try {
        return judge(w, r);
    } catch (...) {
        Sexp_failure::raise("Epoll.post_check bug",
                            list({Sexp_failure::sexp_of_exn(std::current_exception()),
                                  Wait_result::sexp_of_t(r), sexp_of_t(w)}));
    }
}

parenlib::Sexp::t sexp_of_t(const t& w) {
    return list({list({atom("epoll"), Epoll::sexp_of_t(w.epoll)})});
}

}  // namespace nimbic::Epoll_file_descr_watcher
