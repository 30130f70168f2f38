/*
 * Builds a group of four subcommands that start, stop, restart or query a daemon, each of them
 * passing the result of its action to `DC::exit`. One config with the lock file and the name is
 * copied into the actions, so they agree on which daemon they mean. Starting detaches first and
 * takes the lock afterwards, while stopping and status go through `Service_command`. A restart is
 * a stop followed by the same start action.
 */
#include "base/plinth/extended/lib/command/deprecated_service_command.hpp"

#include <vector>

#include "base/plinth/extended/lib/command/service_command.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/system/daemon.hpp"
#include "base/plinth/lib/system/lock_file.hpp"

namespace plinth_extended::Deprecated_service_command {

namespace DC = Deprecated_command;
namespace SC = Service_command;
using plinth::Signal::t;

namespace {

std::string summary(const std::string& verb, const std::string& name) {
    return parenlib::format("%s %s", verb, name);
}

void assert_no_anons(const std::vector<std::string>& anons) {
    if (!anons.empty()) {
        plinth::Plinth_printf::failwithf("expected 0 anonymous arguments but found %d\n",
                                         anons.size());
    }
}

// Returns when the lock is already held; the waiting first process then ends with status 0.
void start_main(const SC::config& c, const std::function<void()>& main) {
    // Detaching comes first, so the lock is taken by the process that goes on to run `main`.
    std::function<void()> release = plinth::Daemon::daemonize_wait();
    if (!plinth::Lock_file::create(c.lock_file, {.close_on_exec = true, .unlink_on_exit = true})) {
        return;
    }
    // Called before `main`, which may run as long as the daemon lives; the other way round the
    // first process would wait all that time.
    release();
    main();
}

DC::t base_cmd(const std::string& verb, const std::string& name, std::function<int()> action) {
    return DC::create_no_accum<DC::unit>(
        summary(verb, name), "", {},
        [](const std::vector<std::string>& anons) {
            assert_no_anons(anons);
            return DC::unit{};
        },
        [action](DC::unit) { DC::exit(action()); });
}

DC::t stop_cmd(const std::string& verb, const std::string& name,
               std::function<int(t signal)> action) {
    // The accumulator is the signal itself: it begins as SIGTERM and `-kill` replaces it, so
    // repeating the flag changes nothing.
    return DC::create<t, t>(
        summary(verb, name), "[-kill]", [] { return plinth::Signal::sigterm; },
        {DC::Flag::noarg_acc<t>(
            "-kill", [](t) { return plinth::Signal::sigkill; },
            " send SIGKILL instead of SIGTERM")},
        [](t signal, const std::vector<std::string>& anons) {
            assert_no_anons(anons);
            return signal;
        },
        [action](t signal) { DC::exit(action(signal)); });
}

}  // namespace

DC::t command(const std::string& lock_file, const std::string& name, std::function<void()> main) {
    SC::config c{.lock_file = lock_file, .name = name};
    auto start = [c, main] {
        start_main(c, main);
        return 0;
    };
    // Only `Died` gives 0, so stopping a daemon that was not running ends with status 1.
    auto stop_main = [c](t signal) { return SC::stop(signal, c) == SC::stop_result::Died ? 0 : 1; };
    auto restart_main = [c, start](t signal) {
        // `Was_not_running` passes this test, so a restart also starts a daemon that was down.
        if (SC::stop(signal, c) == SC::stop_result::Did_not_die) {
            return 1;
        }
        return start();
    };
    // The answer is in the printed text alone: the status is 0 whether or not the daemon runs.
    auto status_main = [c] {
        SC::status(c);
        return 0;
    };
    return DC::group(summary("manage", name),
                     {{"start", base_cmd("start", name, start)},
                      {"stop", stop_cmd("stop", name, stop_main)},
                      {"restart", stop_cmd("restart", name, restart_main)},
                      {"status", base_cmd("check status of", name, status_main)}});
}

}  // namespace plinth_extended::Deprecated_service_command
