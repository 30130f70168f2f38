#pragma once

// Counting the process's open descriptors against its limit, and a dump of what each refers
// to (and lsof's listing) when the limit is near or has been hit: on demand, on a system error
// saying descriptors ran out, and, when switched on, at exit.

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace plinth_extended::Fd_leak_check {

// The exit check does nothing while false.
extern std::atomic<bool> run_check_at_exit;
// The share of the limit above which the exit check reports.
extern std::atomic<double> critical_fraction;

// Entries of the descriptor directory (the one used to read it included); the limit when the
// process has none left to read it with.
int64_t get_num_open_fds();
// The count over the soft limit on open files.
double percent_fds_in_use();
// Prints "fd N -> TARGET" for every descriptor up to the current count on standard error,
// then lsof's listing of the process (when lsof is installed), and returns.
void report_open_files();
// `report_open_files` when `e` is the system error EMFILE or ENFILE; nothing otherwise.
void report_on_exn(const std::exception_ptr& e);

namespace detail {
// Adds the exit check to the exit functions; called once by the library's initialisation.
void register_exit_check();
// The lsof program the dump runs (default /usr/sbin/lsof), until reset with none.
void set_lsof_path_for_testing(std::optional<std::string> path);
}  // namespace detail

}  // namespace plinth_extended::Fd_leak_check
