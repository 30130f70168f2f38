// A daemon for the service commands' end-to-end tests. SERVICE_TOY_DIR names its directory
// (lock file "svc.lock"); its body appends its process id to "ran" and runs until a file
// "quit" appears. SERVICE_TOY_OLD selects the older command framework, SERVICE_TOY_IGNORE_TERM
// makes the body ignore SIGTERM.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"
#include "base/plinth/extended/lib/command/deprecated_service_command.hpp"
#include "base/plinth/extended/lib/command/service_command.hpp"
#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/lib/core/exn.hpp"

namespace SC = plinth_extended::Service_command;
namespace S = plinth::Command::Spec;

namespace {

void body(const std::string& dir) {
    if (std::getenv("SERVICE_TOY_IGNORE_TERM") != nullptr) {
        plinth::Signal::set(plinth::Signal::sigterm, plinth::Signal::Ignore{});
    }
    std::ofstream(dir + "/ran", std::ios::app) << ::getpid() << "\n";
    while (!std::filesystem::exists(dir + "/quit")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main() {
    plinth_extended::init();
    const char* d = std::getenv("SERVICE_TOY_DIR");
    const std::string dir = d != nullptr ? d : "/nonexistent";
    plinth::Exn::handle_uncaught({.exit = true}, [&dir] {
        if (std::getenv("SERVICE_TOY_OLD") != nullptr) {
            plinth_extended::Deprecated_command::run(
                plinth_extended::Deprecated_service_command::command(dir + "/svc.lock", "svc",
                                                                     [dir] { body(dir); }));
            return;
        }
        SC::config c{.lock_file = dir + "/svc.lock",
                     .name = "svc",
                     .redirect_stderr = plinth::Daemon::Do_not_redirect{},
                     .redirect_stdout = plinth::Daemon::Do_not_redirect{}};
        SC::service s{[c] { return S::empty() + S::const_(c); },
                      S::empty() + S::flag("-foreground", S::no_arg(), " stay in the foreground"),
                      [dir](const SC::config&) { body(dir); }};
        plinth::Command::run(SC::group(s, "manage svc"));
    });
}
