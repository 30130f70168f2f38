#include "concurrency/unix/scheduler/unix_scheduler.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <optional>

#include <sys/select.h>

#include "base/plinth/lib/core/process_exit.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/plinth/lib/system/linux_ext_epoll.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/uncaught_error.hpp"
#include "concurrency/unix/scheduler/work_group.hpp"

namespace nimbic::Unix_scheduler {

// How it works. The process has one scheduler, made on first use once `init` has run; the
// pointer to it is then read without the init lock, and it is never destroyed. Its lock guards
// every field but `scheduler_thread_id` (atomic) and `finalizer_jobs` (a thread-safe queue);
// jobs, deferreds and descriptor records are touched only by a thread holding it.
// - The main loop (`one_iteration`) runs on the scheduler thread, holding the lock except
//   while blocked in the watcher. It watches the interruptor, pushes the descriptors whose
//   watching changed into the watcher, waits (not at all while jobs are pending, else until the
//   next clock event), retakes the lock, fills the ready ivar of each descriptor found ready or
//   bad, queues the finalizer jobs, handles delivered signals and runs one kernel cycle. An
//   uncaught error ends the loop with the lock released.
// - Watching is asked for on the record: a `Watching` key holds an ivar and one active system
//   call; a filled or stopped one becomes `Stop_requested`, and the next sync turns it into
//   `Not_watching` and drops that count. So only the loop touches the watcher, and a descriptor
//   leaves it before its close starts, once its close is requested and no call is active.
// - Other threads (thread-pool work, signal handlers, heap-block releases) reach the loop only
//   through the interruptor, which wakes it, and through `finalizer_jobs`, whose jobs the loop
//   moves into the kernel under the lock.

using Key = Read_write::Key::t;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using plinth::unit;
namespace Watch_timeout = File_descr_watcher_intf::Watch_timeout;

namespace {

parenlib::Sexp::t field(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

void log_scheduler(std::string_view message) {
    if (Debug::scheduler()) {
        Debug::log_string(message);
    }
}

// The global cell: not ready during start-up, then ready to create, then created.
struct Not_ready_to_initialize {};
struct Ready_to_initialize {
    std::unique_ptr<t> (*create)();
};
struct Initialized {
    t* scheduler;
};
using cell = std::variant<Not_ready_to_initialize, Ready_to_initialize, Initialized>;

struct global_state {
    plinth::Nano_mutex::t init_lock = plinth::Nano_mutex::create();
    cell state = Not_ready_to_initialize{};
    // Read without the lock once set.
    std::atomic<t*> initialized = nullptr;
    // Schedulers live as long as the process.
    std::vector<std::unique_ptr<t>> owned;
};

// Never destroyed: at exit, helper threads can still be taking or leaving the scheduler's lock.
global_state& global() {
    static auto* g = new global_state;
    return *g;
}

// The thread that initialised the library, from `main`. The layer numbers threads in the
// order they first ask for their id, so the main thread is not always 0.
int64_t main_thread_id() {
    static const int64_t id = current_thread_id();
    return id;
}

void mark_changed(t& s, const Raw_fd::t& fd) {
    if (!fd->watching_has_changed) {
        fd->watching_has_changed = true;
        s.fds_whose_watching_has_changed.push_back(fd);
    }
}

void wake_unless_scheduler(t& s) {
    if (!i_am_the_scheduler(s)) {
        thread_safe_wakeup_scheduler(s);
    }
}

void fill_ready(t& s, Raw_fd::File_descr descr, Key k, Raw_fd::ready_to_result r) {
    std::optional<Raw_fd::t> fd = Fd_by_descr::find(s.fd_by_descr, descr);
    if (!fd) {
        Sexp_failure::raise("File_descr_watcher returned unknown file descr",
                            plinth::Plinth_unix::File_descr::sexp_of_t(descr));
    }
    Raw_fd::Watching::t& w = Read_write::get((*fd)->watching, k);
    if (std::holds_alternative<Raw_fd::Watching::Not_watching>(w)) {
        Sexp_failure::raise("File_descr_watcher returned unwatched file descr",
                            Raw_fd::sexp_of_t(*fd));
    }
    if (auto* watching = std::get_if<Raw_fd::Watching::Watching>(&w)) {
        Ivar::fill(watching->ready, r);
        w = Raw_fd::Watching::Stop_requested{};
        mark_changed(s, *fd);
    }
}

void handle_readiness(t& s, const Read_write::t<File_descr_watcher_intf::Readiness::t>& found) {
    for (Key k : {Key::Write, Key::Read}) {
        const auto& r = Read_write::get(found, k);
        for (auto descr : r.bad) {
            fill_ready(s, descr, k, Raw_fd::ready_to_result::Bad_fd);
        }
        for (auto descr : r.ready) {
            fill_ready(s, descr, k, Raw_fd::ready_to_result::Ready);
        }
    }
}

void run_finalizers(t& s) {
    log_scheduler("handling finalizers");
    for (;;) {
        log_scheduler("scheduling finalizers");
        std::optional<Finalizer_job> job = s.finalizer_jobs.dequeue();
        if (!job) {
            return;
        }
        Raw_scheduler::add_job(*s.kernel_scheduler, Job::create(
                                                        std::move(job->first),
                                                        [](const std::function<void()>& f) { f(); },
                                                        std::move(job->second)));
    }
}

void check(bool ok) {
    if (!ok) {
        throw parenlib::Assert_failure("unix_scheduler", __LINE__, 0);
    }
}

void check_changed_list(const t& s) {
    for (const Raw_fd::t& fd : s.fds_whose_watching_has_changed) {
        check(fd->watching_has_changed);
        std::optional<Raw_fd::t> entry = Fd_by_descr::find(s.fd_by_descr, fd->file_descr);
        check(entry && Raw_fd::equal(*entry, fd));
    }
}

void check_watched_fds(const t& s) {
    File_descr_watcher::invariant(s.file_descr_watcher);
    File_descr_watcher::iter(s.file_descr_watcher, [&](Raw_fd::File_descr descr, Key) {
        try {
            std::optional<Raw_fd::t> fd = Fd_by_descr::find(s.fd_by_descr, descr);
            if (!fd) {
                throw parenlib::Failure("missing from fd_by_descr");
            }
            check((*fd)->num_active_syscalls > 0);
        } catch (...) {
            Sexp_failure::raise_current("fd problem",
                                        plinth::Plinth_unix::File_descr::sexp_of_t(descr));
        }
    });
}

void check_fd_table(const t& s) {
    Fd_by_descr::invariant(s.fd_by_descr);
    Fd_by_descr::iter(s.fd_by_descr, [&](const Raw_fd::t& fd) {
        if (fd->watching_has_changed) {
            const auto& changed = s.fds_whose_watching_has_changed;
            check(std::find(changed.begin(), changed.end(), fd) != changed.end());
        }
    });
}

void install_access_check(t& s) {
    t* scheduler = &s;
    Raw_scheduler::set_check_access(*s.kernel_scheduler, [scheduler] {
        if (!plinth::Nano_mutex::current_thread_has_lock(scheduler->mutex)) {
            plinth::Process_exit::begin();
            Debug::log_sexp("attempt to access nimbic from thread not holding the nimbic lock",
                            sexp_of_t(*scheduler));
            plinth::Process_exit::exit(1);
        }
    });
}

// The kernel's ceiling on a process's descriptors: none is numbered at or above it.
int64_t system_max_file_descrs() {
    try {
        const std::string text = plinth::In_channel::read_all("/proc/sys/fs/nr_open");
        int64_t n = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc{} && n > 0) {
            return n;
        }
    } catch (const parenlib::Sys_error&) {
    }
    return int64_t{1} << 20;  // the kernel's compiled-in value
}

// The settings the scheduler is made from must be ones it can use (the configuration reads any
// integer): a thread pool of at least one thread, an epoll wait of 1 to the kernel's most
// events, a descriptor table the kernel can fill. Another value ends the process as an
// invalid NIMBIC_CONFIG does, naming the field, its value and the bound it passes.
void check_config() {
    struct setting {
        const char* field;
        int64_t value;
        std::optional<int64_t> least;
        std::optional<int64_t> most;
    };
    const setting settings[] = {
        {"epoll_max_ready_events", Config::epoll_max_ready_events(), 1,
         plinth::Linux_ext::Epoll::max_ready_events_limit},
        {"max_num_open_file_descrs", Config::max_num_open_file_descrs(), std::nullopt,
         system_max_file_descrs()},
        {"max_num_threads", Config::max_num_threads(), 1, std::nullopt},
    };
    for (const setting& x : settings) {
        const bool low = x.least && x.value < *x.least;
        if (low || (x.most && x.value > *x.most)) {
            Config::detail::invalid_value(
                list({atom(x.field), parenlib::Conv::sexp_of_int64(x.value),
                      atom(low ? parenlib::format("below %d", *x.least)
                               : parenlib::format("above %d", *x.most))}));
        }
    }
}

}  // namespace

int64_t num_file_descrs() {
    namespace RLimit = plinth::Plinth_unix::RLimit;
    const RLimit::limit soft = RLimit::get(RLimit::resource::Num_file_descriptors).cur;
    const auto* finite = std::get_if<RLimit::Limit>(&soft);
    const int64_t allowed = finite ? std::min(finite->n, max_num_file_descrs) : max_num_file_descrs;
    return std::max(Config::max_num_open_file_descrs(), allowed);
}

Config::File_descr_watcher::t file_descr_watcher_for(int64_t num_file_descrs) {
    // Select cannot watch a descriptor at or above FD_SETSIZE.
    return num_file_descrs > FD_SETSIZE ? Config::File_descr_watcher::t::Epoll
                                        : Config::file_descr_watcher();
}

std::unique_ptr<t> create() {
    log_scheduler("creating scheduler");
    auto s = std::make_unique<t>();
    s->thread_pool = plinth::Or_error::ok_exn(Thread_pool::create(Config::max_num_threads()));
    Thread_pool::Work_group::t group =
        plinth::Or_error::ok_exn(Thread_pool::create_work_group(s->thread_pool));
    plinth::Or_error::ok_exn(Backpatched::Hole::fill(Execution_context::main_work_group_hole(),
                                                     Unix_work_group::of_pool_group(group)));
    const int64_t num_fds = num_file_descrs();
    s->fd_by_descr = Fd_by_descr::create(num_fds);
    t* scheduler = s.get();
    s->interruptor = Interruptor::create(
        [scheduler](Raw_fd::Kind::t kind, Raw_fd::File_descr fd, plinth::Info::t info) {
            return create_fd(*scheduler, kind, fd, std::move(info));
        });
    s->kernel_scheduler = &Raw_scheduler::t_();
    s->signal_manager =
        Signal_manager::create([interruptor = std::weak_ptr<Interruptor::t>(s->interruptor)] {
            if (auto i = interruptor.lock()) {
                Interruptor::thread_safe_interrupt(*i);
            }
        });
    s->file_descr_watcher = File_descr_watcher::create(file_descr_watcher_for(num_fds), num_fds);
    if (Config::detect_invalid_access_from_thread()) {
        install_access_check(*s);
    }
    return s;
}

bool is_ready_to_initialize() {
    global_state& g = global();
    return plinth::Nano_mutex::critical_section(
        g.init_lock, [&] { return std::holds_alternative<Ready_to_initialize>(g.state); });
}

t& the_one_and_only(bool take_lock) {
    global_state& g = global();
    if (t* s = g.initialized.load()) {
        return *s;
    }
    return *plinth::Nano_mutex::critical_section(g.init_lock, [&]() -> t* {
        if (std::holds_alternative<Not_ready_to_initialize>(g.state)) {
            throw parenlib::Failure("Nimbic the_one_and_only not ready to initialize");
        }
        if (const auto* done = std::get_if<Initialized>(&g.state)) {
            return done->scheduler;
        }
        g.owned.push_back(std::get<Ready_to_initialize>(g.state).create());
        t* s = g.owned.back().get();
        if (take_lock) {
            lock(*s);
        }
        g.state = Initialized{s};
        g.initialized = s;
        return s;
    });
}

void init() {
    check_config();
    main_thread_id();
    global_state& g = global();
    plinth::Nano_mutex::critical_section(g.init_lock, [&] {
        g.state = Ready_to_initialize{create};
        g.initialized = nullptr;
    });
}

void reset_in_forked_process() {
    Scheduler::reset_in_forked_process();
    init();
}

void lock(t& s) {
    log_scheduler("waiting on lock");
    plinth::Nano_mutex::lock_exn(s.mutex);
}

bool try_lock(t& s) {
    return plinth::Nano_mutex::try_lock_exn(s.mutex) ==
           plinth::Nano_mutex::try_lock_result::Acquired;
}

void unlock(t& s) {
    log_scheduler("lock released");
    plinth::Nano_mutex::unlock_exn(s.mutex);
}

bool am_holding_lock(const t& s) {
    return plinth::Nano_mutex::current_thread_has_lock(s.mutex);
}

int64_t current_thread_id() {
    return plinth::Plinth_thread::id(plinth::Plinth_thread::self());
}

bool is_main_thread() {
    return current_thread_id() == main_thread_id();
}

bool i_am_the_scheduler(const t& s) {
    return current_thread_id() == s.scheduler_thread_id;
}

void thread_safe_wakeup_scheduler(t& s) {
    Interruptor::thread_safe_interrupt(*s.interruptor);
}

Execution_context::t current_execution_context(t& s) {
    return Raw_scheduler::current_execution_context(*s.kernel_scheduler);
}

void post_finalizer(t& s, Execution_context::t c, std::function<void()> f) {
    s.finalizer_jobs.enqueue({std::move(c), std::move(f)});
    thread_safe_wakeup_scheduler(s);
}

void have_lock_do_cycle(t& s) {
    if (Debug::scheduler()) {
        Debug::log_sexp("have_lock_do_cycle", sexp_of_t(s));
    }
    Scheduler::run_cycle(*s.kernel_scheduler);
    wake_unless_scheduler(s);
}

void invariant(t& s) {
    try {
        check_changed_list(s);
        check_watched_fds(s);
        check_fd_table(s);
        Interruptor::invariant(*s.interruptor);
        Signal_manager::invariant(s.signal_manager);
        Thread_pool::invariant(s.thread_pool);
        Raw_scheduler::invariant(*s.kernel_scheduler);
    } catch (...) {
        Sexp_failure::raise_current("Scheduler.invariant failed", sexp_of_t(s));
    }
}

parenlib::Sexp::t sexp_of_t(const t& s) {
    return list({field("mutex", plinth::Nano_mutex::sexp_of_t(s.mutex)),
                 field("is_running", parenlib::Conv::sexp_of_bool(s.is_running)),
                 field("fds_whose_watching_has_changed", list([&] {
                           std::vector<parenlib::Sexp::t> fds;
                           for (auto it = s.fds_whose_watching_has_changed.rbegin();
                                it != s.fds_whose_watching_has_changed.rend(); ++it) {
                               fds.push_back(Raw_fd::sexp_of_t(*it));
                           }
                           return fds;
                       }())),
                 field("file_descr_watcher", File_descr_watcher::sexp_of_t(s.file_descr_watcher)),
                 field("fd_by_descr", Fd_by_descr::sexp_of_t(s.fd_by_descr)),
                 field("scheduler_thread_id", parenlib::Conv::sexp_of_int(s.scheduler_thread_id)),
                 field("interruptor", Interruptor::sexp_of_t(*s.interruptor)),
                 field("signal_manager", Signal_manager::sexp_of_t(s.signal_manager)),
                 field("finalizer_jobs", atom("<opaque>")),
                 field("thread_pool", Thread_pool::sexp_of_t(s.thread_pool)),
                 field("kernel_scheduler", Raw_scheduler::sexp_of_t(*s.kernel_scheduler))});
}

Raw_fd::t create_fd(t& s, Raw_fd::Kind::t kind, Raw_fd::File_descr descr, plinth::Info::t info) {
    if (!Fd_by_descr::fits(s.fd_by_descr, descr)) {
        // No record can hold it, so nothing else would ever close it; to the caller the
        // table is as full as the process's own descriptor limit.
        const int n = plinth::Plinth_unix::File_descr::to_int(descr);
        try {
            plinth::Plinth_unix::close(descr);
        } catch (const plinth::Plinth_unix::Unix_error&) {
        }
        plinth::Plinth_unix::unix_error(
            EMFILE, "Fd.create",
            parenlib::format("descriptor %d beyond the scheduler's table of %d", n,
                             Fd_by_descr::num_file_descrs(s.fd_by_descr)));
    }
    Raw_fd::t fd = Raw_fd::create(std::move(kind), descr, std::move(info));
    Fd_by_descr::add_exn(s.fd_by_descr, fd);
    return fd;
}

void remove_fd(t& s, const Raw_fd::t& fd) {
    Fd_by_descr::remove(s.fd_by_descr, fd);
}

void set_fd_desired_watching(t& s, const Raw_fd::t& fd, Key k, Raw_fd::Watching::t w) {
    Read_write::set(fd->watching, k, std::move(w));
    mark_changed(s, fd);
}

Start_watching::t request_start_watching(t& s, const Raw_fd::t& fd, Key k) {
    if (Debug::file_descr_watcher()) {
        Debug::log_sexp("request_start_watching",
                        list({Read_write::Key::sexp_of_t(k), Raw_fd::sexp_of_t(fd), sexp_of_t(s)}));
    }
    if (!fd->supports_nonblock) {
        return Start_watching::Unsupported{};
    }
    const Raw_fd::Watching::t& w = Read_write::get(fd->watching, k);
    if (std::holds_alternative<Raw_fd::Watching::Watching>(w)) {
        return Start_watching::Already_watching{};
    }
    if (std::holds_alternative<Raw_fd::Watching::Not_watching>(w)) {
        if (!Raw_fd::is_open(fd)) {
            return Start_watching::Already_closed{};
        }
        ++fd->num_active_syscalls;
    }
    auto ready = Ivar::create<Raw_fd::ready_to_result>();
    set_fd_desired_watching(s, fd, k, Raw_fd::Watching::Watching{ready});
    wake_unless_scheduler(s);
    return Start_watching::Watching{ready};
}

void request_stop_watching(t& s, const Raw_fd::t& fd, Key k, Raw_fd::ready_to_result r) {
    if (Debug::file_descr_watcher()) {
        Debug::log_sexp("request_stop_watching",
                        list({Read_write::Key::sexp_of_t(k), Raw_fd::sexp_of_ready_to_result(r),
                              Raw_fd::sexp_of_t(fd), sexp_of_t(s)}));
    }
    auto* watching = std::get_if<Raw_fd::Watching::Watching>(&Read_write::get(fd->watching, k));
    if (watching == nullptr) {
        return;
    }
    Ivar::fill(watching->ready, r);
    set_fd_desired_watching(s, fd, k, Raw_fd::Watching::Stop_requested{});
    wake_unless_scheduler(s);
}

void sync_changed_fds_to_file_descr_watcher(t& s) {
    std::vector<Raw_fd::t> changed;
    changed.swap(s.fds_whose_watching_has_changed);
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
        const Raw_fd::t& fd = *it;
        fd->watching_has_changed = false;
        Read_write::Mutable::t<bool> wanted{false, false};
        std::vector<Key> stopped;
        for (Key k : {Key::Write, Key::Read}) {
            Raw_fd::Watching::t& w = Read_write::get(fd->watching, k);
            if (std::holds_alternative<Raw_fd::Watching::Stop_requested>(w)) {
                w = Raw_fd::Watching::Not_watching{};
                stopped.push_back(k);
            }
            Read_write::set(wanted, k, std::holds_alternative<Raw_fd::Watching::Watching>(w));
        }
        if (Debug::file_descr_watcher()) {
            Debug::log_sexp("File_descr_watcher.set",
                            list({plinth::Plinth_unix::File_descr::sexp_of_t(fd->file_descr),
                                  Read_write::sexp_of_t(parenlib::Conv::sexp_of_bool, wanted),
                                  File_descr_watcher::sexp_of_t(s.file_descr_watcher)}));
        }
        // The watcher lets go of the descriptor before its close can start: the close runs on
        // another thread, and a closed (or reused) number cannot be taken out of epoll.
        File_descr_watcher::set(s.file_descr_watcher, fd->file_descr, Read_write::copy(wanted));
        for (size_t i = 0; i < stopped.size(); ++i) {
            dec_num_active_syscalls_fd(s, fd);
        }
    }
}

void maybe_start_closing_fd(t& s, const Raw_fd::t& fd) {
    auto* requested = std::get_if<Raw_fd::State::Close_requested>(&fd->state);
    if (fd->num_active_syscalls != 0 || requested == nullptr) {
        return;
    }
    std::function<Deferred::t<unit>()> close = std::move(requested->close);
    remove_fd(s, fd);
    Raw_fd::set_state(fd, Raw_fd::State::Closed{});
    Deferred::upon(close(),
                   [finished = fd->close_finished](unit) { Ivar::fill(finished, unit{}); });
}

void dec_num_active_syscalls_fd(t& s, const Raw_fd::t& fd) {
    --fd->num_active_syscalls;
    maybe_start_closing_fd(s, fd);
}

Watch_timeout::t compute_timeout(const t& s) {
    log_scheduler("compute_timeout");
    if (Scheduler::num_pending_jobs(*s.kernel_scheduler) > 0) {
        return Watch_timeout::Immediately{};
    }
    plinth::Time::t now = Wall_clock::now();
    std::optional<plinth::Time::t> next = Scheduler::next_upcoming_event(*s.kernel_scheduler);
    if (!next) {
        return Watch_timeout::Never{};
    }
    if (*next > now) {
        return Watch_timeout::After{*next - now};
    }
    return Watch_timeout::Immediately{};
}

std::optional<plinth::Error::t> one_iteration(t& s) {
    if (Config::check_invariants()) {
        invariant(s);
    }
    Start_watching::t watch =
        request_start_watching(s, Interruptor::read_fd(*s.interruptor), Key::Read);
    if (!std::holds_alternative<Start_watching::Watching>(watch) &&
        !std::holds_alternative<Start_watching::Already_watching>(watch)) {
        Sexp_failure::raise("can not watch interruptor", sexp_of_t(s));
    }
    sync_changed_fds_to_file_descr_watcher(s);
    bool log_watcher = Debug::file_descr_watcher();
    if (log_watcher) {
        Debug::log_sexp("File_descr_watcher.pre_check", sexp_of_t(s));
    }
    File_descr_watcher::Snapshot pre = File_descr_watcher::pre_check(s.file_descr_watcher);
    Watch_timeout::t timeout = compute_timeout(s);
    // Logged before the lock goes: the record may change while the loop waits.
    if (log_watcher) {
        Debug::log_sexp("File_descr_watcher.thread_safe_check",
                        list({Watch_timeout::sexp_of_t(timeout), sexp_of_t(s)}));
    }
    unlock(s);
    File_descr_watcher::Wait_result result =
        File_descr_watcher::thread_safe_check(s.file_descr_watcher, pre, timeout);
    lock(s);
    Interruptor::clear(*s.interruptor);
    if (log_watcher) {
        Debug::log_sexp("File_descr_watcher.post_check",
                        list({File_descr_watcher::sexp_of_wait_result(result), sexp_of_t(s)}));
    }
    File_descr_watcher_intf::Check_result::t checked =
        File_descr_watcher::post_check(s.file_descr_watcher, result);
    if (const auto* ok = std::get_if<File_descr_watcher_intf::Check_result::Ok>(&checked)) {
        if (log_watcher) {
            Debug::log_sexp("File_descr_watcher.post_check returned",
                            list({Read_write::sexp_of_t(
                                      File_descr_watcher_intf::Readiness::sexp_of_t, ok->readiness),
                                  sexp_of_t(s)}));
        }
        handle_readiness(s, ok->readiness);
    }
    run_finalizers(s);
    log_scheduler("handling delivered signals");
    Signal_manager::handle_delivered(s.signal_manager);
    have_lock_do_cycle(s);
    if (const auto& error = Scheduler::uncaught_exn(*s.kernel_scheduler)) {
        plinth::Error::t e = *error;
        unlock(s);
        return e;
    }
    return std::nullopt;
}

void be_the_scheduler(t& s, go_options o) {
    s.scheduler_thread_id = current_thread_id();
    Signal_manager::manage(s.signal_manager, plinth::Signal::sigpipe);
    // Past a file size limit a write then fails with EFBIG, for its writer to report, where
    // the signal's default action would end the process.
    Signal_manager::manage(s.signal_manager, plinth::Signal::of_system_int(SIGXFSZ));
    std::optional<plinth::Error::t> error;
    try {
        while (!error) {
            error = one_iteration(s);
        }
    } catch (...) {
        error = plinth::Error::create(
            "bug in nimbic scheduler",
            list({Sexp_failure::sexp_of_exn(std::current_exception()), sexp_of_t(s)}),
            [](const parenlib::Sexp::t& x) { return x; });
    }
    if (o.raise_uncaught) {
        plinth::Error::raise(*error);
    }
    // Exits holding the lock, as every other exit does: a pool thread handing back a result
    // would otherwise run a cycle on the kernel's data while exit destroys it.
    if (!am_holding_lock(s)) {
        lock(s);
    }
    Uncaught_error::report_and_exit(*error);
}

void go(go_options o) {
    log_scheduler("Scheduler.go");
    t& s = the_one_and_only(false);
    if (!am_holding_lock(s)) {
        lock(s);
    }
    if (s.is_running) {
        unlock(s);
        thread_safe_wakeup_scheduler(s);
        plinth::Time::pause_forever();
    }
    s.is_running = true;
    be_the_scheduler(s, o);
}

void go_main(std::function<void()> first_job, go_options o) {
    if (!is_ready_to_initialize()) {
        throw parenlib::Failure("Nimbic was initialized prior to [Scheduler.go_main]");
    }
    Deferred::upon(Deferred::unit_(), [f = std::move(first_job)](unit) { f(); });
    go(o);
}

bool is_running() {
    return the_one_and_only(false).is_running;
}

int64_t cycle_count() {
    return Scheduler::cycle_count(Scheduler::t_());
}

plinth::Time::t cycle_start() {
    return Scheduler::cycle_start(Scheduler::t_());
}

Nimbic_stream::t<plinth::Span::t> cycle_times() {
    return Scheduler::cycle_times(Scheduler::t_());
}

void set_max_num_jobs_per_priority_per_cycle(int64_t n) {
    Scheduler::set_max_num_jobs_per_priority_per_cycle(Scheduler::t_(), n);
}

}  // namespace nimbic::Unix_scheduler
