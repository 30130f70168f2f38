#include "base/plinth/lib/os/process/signal.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/exec_child.hpp"

namespace plinth::Signal {

namespace {

struct row {
    const char* name;
    int64_t number;
    sys_behavior behavior;
};

// The named signals, alphabetically.
constexpr row table[] = {
    {"sigabrt", -1, sys_behavior::Dump_vozu},    {"sigalrm", -2, sys_behavior::Terminate},
    {"sigchld", -14, sys_behavior::Ignore},      {"sigcont", -15, sys_behavior::Continue},
    {"sigfpe", -3, sys_behavior::Dump_vozu},     {"sighup", -4, sys_behavior::Terminate},
    {"sigill", -5, sys_behavior::Dump_vozu},     {"sigint", -6, sys_behavior::Terminate},
    {"sigkill", -7, sys_behavior::Terminate},    {"sigpipe", -8, sys_behavior::Terminate},
    {"sigprof", -21, sys_behavior::Terminate},   {"sigquit", -9, sys_behavior::Dump_vozu},
    {"sigsegv", -10, sys_behavior::Dump_vozu},   {"sigstop", -16, sys_behavior::Stop},
    {"sigterm", -11, sys_behavior::Terminate},   {"sigtstp", -17, sys_behavior::Stop},
    {"sigttin", -18, sys_behavior::Stop},        {"sigttou", -19, sys_behavior::Stop},
    {"sigusr1", -12, sys_behavior::Terminate},   {"sigusr2", -13, sys_behavior::Terminate},
    {"sigvtalrm", -20, sys_behavior::Terminate}, {"sigzero", 0, sys_behavior::Ignore},
};

// The system numbers of -1 .. -21.
constexpr int system_numbers[] = {SIGABRT, SIGALRM, SIGFPE,  SIGHUP,  SIGILL,  SIGINT,    SIGKILL,
                                  SIGPIPE, SIGQUIT, SIGSEGV, SIGTERM, SIGUSR1, SIGUSR2,   SIGCHLD,
                                  SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGVTALRM, SIGPROF};

const row* find(t s) {
    for (const row& r : table) {
        if (r.number == to_runtime_int(s)) {
            return &r;
        }
    }
    return nullptr;
}

constexpr int max_system_signal = 64;

// Arrivals counted by the system-level handler, per signal, and the pipe that wakes the
// delivery thread. Only async-signal-safe operations touch them from the handler: a count
// per signal, so that deliveries faster than the thread runs their functions are not merged.
// Neither is torn down at exit: the atomics need no destruction and the pipe stays open.
// The wake descriptor is -1 while this process has no delivery thread: arrivals are then
// only counted, and the next installation runs them.
std::array<std::atomic<uint64_t>, max_system_signal + 1> arrivals{};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
std::atomic<int> wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void record_arrival(int signo) {
    int saved = errno;
    if (signo >= 0 && signo <= max_system_signal) {
        arrivals[signo].fetch_add(1);
    }
    if (const int fd = wake_fd.load(); fd >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

// The installed handler functions by system number, and the process whose delivery thread
// reads the wake pipe, under the table's mutex. Never destroyed: the delivery thread outlives
// `main` and reads it for signals that arrive during exit.
struct handler_table {
    std::mutex mutex;
    // Shared, so that running one for an arrival copies nothing.
    std::array<std::shared_ptr<const std::function<void(t)>>, max_system_signal + 1> functions;
    // Whether this process has started its delivery thread; a child of `fork` has not.
    bool delivering = false;
    int wake_read_fd = -1;
    ino_t wake_pipe = 0;
    // The forking thread's mask, while a fork holds every signal off until each side is ready.
    sigset_t mask_before_fork{};
};

handler_table& handlers();

// Whether `fd` is still an end of the wake pipe `pipe`: the process may have closed the number
// and reused it.
bool is_wake_pipe(int fd, ino_t pipe) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == pipe;
}

// A fork never copies the table half-changed, and the child forgets the arrivals its parent
// has not handled yet: they were delivered to the parent. The parent's delivery thread does
// not exist in the child. The child closes that thread's pipe while no other thread of its own
// can be reusing the numbers, and counts its arrivals until it starts a thread. Signals stay
// blocked on the forking thread across the fork, so none is counted in the parent's pipe's
// time.
void lock_for_fork() {
    handler_table& table = handlers();
    sigset_t all;
    sigfillset(&all);
    sigset_t old;
    pthread_sigmask(SIG_SETMASK, &all, &old);
    table.mutex.lock();
    table.mask_before_fork = old;
}
void unlock_in_parent() {
    handler_table& table = handlers();
    const sigset_t old = table.mask_before_fork;
    table.mutex.unlock();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
void forget_in_child() {
    handler_table& table = handlers();
    const int inherited_wake = wake_fd.exchange(-1);
    for (std::atomic<uint64_t>& n : arrivals) {
        n.store(0);
    }
    if (table.delivering) {
        for (int fd : {inherited_wake, table.wake_read_fd}) {
            if (is_wake_pipe(fd, table.wake_pipe)) {
                ::close(fd);
            }
        }
        table.delivering = false;
        table.wake_read_fd = -1;
        table.wake_pipe = 0;
    }
    const sigset_t old = table.mask_before_fork;
    table.mutex.unlock();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

handler_table& handlers() {
    static handler_table* table = [] {
        auto* created = new handler_table;
        if (int r = ::pthread_atfork(lock_for_fork, unlock_in_parent, forget_in_child); r != 0) {
            throw parenlib::Sys_error(std::strerror(r));
        }
        return created;
    }();
    return *table;
}

// Runs the function of each recorded arrival, once per arrival.
void run_arrived() {
    for (int signo = 0; signo <= max_system_signal; ++signo) {
        for (uint64_t n = arrivals[signo].exchange(0); n > 0; --n) {
            std::shared_ptr<const std::function<void(t)>> f;
            {
                handler_table& table = handlers();
                std::lock_guard lock(table.mutex);
                f = table.functions[signo];
            }
            if (f) {
                Exn::handle_uncaught({.exit = true}, [&] { (*f)(of_system_int(signo)); });
            }
        }
    }
}

[[noreturn]] void raise_sys_error(int error) {
    throw parenlib::Sys_error(std::strerror(error));
}

// Starts this process's delivery thread unless it runs: it waits on the wake pipe with every
// signal blocked. Requires: the table's mutex is held. Returns 0, or the error that kept the
// thread from starting; arrivals are then only counted, as before.
int try_start_delivery(handler_table& table) noexcept {
    if (table.delivering) {
        return 0;
    }
    int fds[2];
    struct stat st {};
    if (::pipe2(fds, O_CLOEXEC) == -1) {
        return errno;
    }
    // The handler's write never blocks: a full pipe wakes the thread already, and the arrival
    // counts keep what a dropped byte would have said.
    int error = 0;
    if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) == -1 || ::fstat(fds[0], &st) == -1) {
        error = errno;
    } else {
        sigset_t all;
        sigset_t old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            std::thread([read_fd = fds[0]] {
                char buf[64];
                for (;;) {
                    if (::read(read_fd, buf, sizeof buf) > 0) {
                        run_arrived();
                    }
                }
            }).detach();
        } catch (const std::system_error& e) {
            error = e.code().value();
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    if (error != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    // Published only once the thread runs, so that no arrival writes into a pipe that may close
    // again. What was counted before runs at the end of the installing call; in a child of
    // fork, nothing arrives before, since signals stay blocked across the fork.
    wake_fd.store(fds[1]);
    table.wake_read_fd = fds[0];
    table.wake_pipe = st.st_ino;
    table.delivering = true;
    return 0;
}
void start_delivery(handler_table& table) {
    if (const int error = try_start_delivery(table); error != 0) {
        raise_sys_error(error);
    }
}

sigset_t to_sigset(const std::vector<t>& signals) {
    sigset_t set;
    sigemptyset(&set);
    for (t s : signals) {
        sigaddset(&set, to_system_int(s));
    }
    return set;
}

std::vector<t> of_sigset(const sigset_t& set) {
    std::vector<t> out;
    for (int signo = 1; signo <= max_system_signal; ++signo) {
        if (sigismember(&set, signo) == 1) {
            out.push_back(of_system_int(signo));
        }
    }
    return out;
}

}  // namespace

parenlib::Sexp::t sexp_of_sys_behavior(sys_behavior b) {
    return parenlib::sexp_of(b);
}
sys_behavior sys_behavior_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<sys_behavior>(s);
}

std::string to_string(t s) {
    if (const row* r = find(s)) {
        return r->name;
    }
    return "<unknown signal " + std::to_string(to_runtime_int(s)) + ">";
}

t of_string(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\n\r");
    size_t stop = text.find_last_not_of(" \t\n\r");
    std::string s = start == std::string::npos ? "" : text.substr(start, stop - start + 1);
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 214) || (u >= 216 && u <= 222)) {
            c = static_cast<char>(u + 32);
        }
    }
    for (const row& r : table) {
        if (s == r.name) {
            return of_runtime_int(r.number);
        }
    }
    constexpr std::string_view prefix = "<unknown signal ";
    if (s.starts_with(prefix) && s.size() > prefix.size() + 1) {
        try {
            return of_runtime_int(Int::of_string(
                std::string_view(s).substr(prefix.size(), s.size() - prefix.size() - 1)));
        } catch (const parenlib::Failure&) {
        }
    }
    throw Invalid_signal_mnemonic_or_number(s);
}

parenlib::Sexp::t sexp_of_t(t s) {
    return parenlib::Sexp::atom(to_string(s));
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    if (!s.is_atom()) {
        throw Expected_atom(s);
    }
    return of_string(s.text());
}

sys_behavior default_sys_behavior(t s) {
    if (const row* r = find(s)) {
        return r->behavior;
    }
    throw parenlib::Invalid_argument("Signal.default_sys_behavior: unknown signal " +
                                     std::to_string(to_runtime_int(s)));
}

int to_system_int(t s) {
    int64_t n = to_runtime_int(s);
    if (n >= -21 && n <= -1) {
        return system_numbers[-n - 1];
    }
    // A number past `int` would wrap onto a signal its caller never named.
    if (std::optional<int> system = Plinth_unix::System_value::of_int<int>(n)) {
        return *system;
    }
    throw parenlib::Invalid_argument("Sys.signal: unavailable signal");
}

t of_system_int(int n) {
    for (int i = 0; i < 21; ++i) {
        if (system_numbers[i] == n) {
            return of_runtime_int(-i - 1);
        }
    }
    return of_runtime_int(n);
}

int64_t pid_spec_to_int(const pid_spec& spec) {
    if (const auto* p = std::get_if<Pid_target>(&spec)) {
        return p->pid;
    }
    if (const auto* g = std::get_if<Group>(&spec)) {
        return -g->group;
    }
    return 0;
}
std::string pid_spec_to_string(const pid_spec& spec) {
    return std::to_string(pid_spec_to_int(spec));
}

send_result send(t s, const pid_spec& spec) {
    const int signo = to_system_int(s);
    // A pid or group the system cannot hold names no process; cast, it could name the caller's
    // group or every process.
    pid_t target = 0;
    if (const auto* p = std::get_if<Pid_target>(&spec)) {
        const std::optional<pid_t> pid = Plinth_unix::System_value::pid(p->pid);
        if (!pid) {
            return send_result::No_such_process;
        }
        target = *pid;
    } else if (const auto* g = std::get_if<Group>(&spec)) {
        const std::optional<pid_t> group = Plinth_unix::System_value::pid(g->group);
        if (!group) {
            return send_result::No_such_process;
        }
        target = -*group;
    }
    if (::kill(target, signo) == -1) {
        if (errno == ESRCH) {
            return send_result::No_such_process;
        }
        Plinth_unix::raise_errno("kill");
    }
    return send_result::Ok;
}
void send_i(t s, const pid_spec& spec) {
    send(s, spec);
}
void send_exn(t s, const pid_spec& spec) {
    if (send(s, spec) == send_result::No_such_process) {
        Plinth_printf::failwithf("Signal.send_exn %s pid:%s", to_string(s),
                                 pid_spec_to_string(spec));
    }
}

behavior signal(t s, behavior b) {
    int signo = to_system_int(s);
    if (signo < 0 || signo > max_system_signal) {
        throw parenlib::Invalid_argument("Sys.signal: unavailable signal");
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (std::holds_alternative<Handle>(b)) {
        action.sa_handler = record_arrival;
    } else {
        action.sa_handler = std::holds_alternative<Ignore>(b) ? SIG_IGN : SIG_DFL;
    }
    behavior previous;
    {
        handler_table& table = handlers();
        std::lock_guard lock(table.mutex);
        if (std::holds_alternative<Handle>(b)) {
            start_delivery(table);
        }
        struct sigaction old {};
        if (::sigaction(signo, &action, &old) == -1) {
            throw parenlib::Sys_error(std::strerror(errno));
        }
        std::shared_ptr<const std::function<void(t)>>& slot = table.functions[signo];
        if (old.sa_handler == SIG_IGN) {
            previous = Ignore{};
        } else if (old.sa_handler == record_arrival) {
            // Installed together with the slot, under this mutex.
            previous = Handle{*slot};
        } else {
            previous = Default{};
        }
        const auto* h = std::get_if<Handle>(&b);
        slot = h == nullptr ? nullptr : std::make_shared<const std::function<void(t)>>(h->f);
    }
    run_arrived();
    return previous;
}

void detail::deliver_in_forked_child() noexcept {
    if (Plinth_unix::Exec_child::expected()) {
        return;
    }
    {
        handler_table& table = handlers();
        std::lock_guard lock(table.mutex);
        if (std::none_of(table.functions.begin(), table.functions.end(),
                         [](const auto& f) { return f != nullptr; }) ||
            try_start_delivery(table) != 0) {
            // Failing, the child counts its arrivals until its next installation.
            return;
        }
    }
    run_arrived();
}

void set(t s, behavior b) {
    signal(s, std::move(b));
}
void handle(t s, std::function<void(t)> f) {
    set(s, Handle{std::move(f)});
}
void handle_default(t s) {
    set(s, Default{});
}
void ignore(t s) {
    set(s, Ignore{});
}

std::vector<t> sigprocmask(sigprocmask_command mode, const std::vector<t>& signals) {
    constexpr int how[] = {SIG_BLOCK, SIG_UNBLOCK, SIG_SETMASK};
    sigset_t set = to_sigset(signals);
    sigset_t old;
    int r = pthread_sigmask(how[static_cast<int>(mode)], &set, &old);
    if (r != 0) {
        Plinth_unix::unix_error(r, "sigprocmask", "");
    }
    return of_sigset(old);
}

std::vector<t> sigpending() {
    sigset_t set;
    if (::sigpending(&set) == -1) {
        Plinth_unix::raise_errno("sigpending");
    }
    return of_sigset(set);
}

void sigsuspend(const std::vector<t>& signals) {
    sigset_t set = to_sigset(signals);
    ::sigsuspend(&set);
}

int sigwait(const std::vector<t>& signals) {
    sigset_t set = to_sigset(signals);
    int signo = 0;
    int r = ::sigwait(&set, &signo);
    if (r != 0) {
        Plinth_unix::unix_error(r, "sigwait", "");
    }
    return signo;
}

void detail::register_exceptions() {
    parenlib::Exn_magic::register1<Invalid_signal_mnemonic_or_number>(
        "signal.Invalid_signal_mnemonic_or_number",
        [](const std::string& s) { return parenlib::Sexp::atom(s); });
    parenlib::Exn_magic::register1<Expected_atom>("signal.Expected_atom",
                                                  [](const parenlib::Sexp::t& s) { return s; });
}

}  // namespace plinth::Signal
