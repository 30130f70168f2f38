#pragma once

// The scheduler configuration, read once at start-up from the environment variable
// NIMBIC_CONFIG (one S-expression record, every field optional), and the per-tag debug
// switches derived from it. An empty or invalid value prints the help text on standard error
// and ends the process with status 1.

#include <cstdint>
#include <string>
#include <vector>

#include "base/sexp/sexp.hpp"

namespace nimbic::Config {

inline constexpr const char* environment_variable = "NIMBIC_CONFIG";

namespace File_descr_watcher {
enum class t { Epoll, Select };
parenlib::Sexp::t sexp_of_t(const t& w);
t t_of_sexp(const parenlib::Sexp::t& s);
std::string to_string(t w);
t of_string(const std::string& s);
const std::vector<t>& list();
}  // namespace File_descr_watcher

// The switches, one per debug tag other than All.
namespace Print_debug_messages_for {
bool clock();
bool fd();
bool file_descr_watcher();
bool interruptor();
bool monitor();
bool parallel();
bool reader();
bool run_job();
bool scheduler();
bool thread_pool();
bool thread_safe();
bool writer();
}  // namespace Print_debug_messages_for

bool check_invariants();
bool detect_invalid_access_from_thread();
int64_t epoll_max_ready_events();
File_descr_watcher::t file_descr_watcher();
int64_t max_num_open_file_descrs();
int64_t max_num_threads();
bool record_backtraces();

namespace detail {
// Reads the variable (or exits); called once by the library's `init`.
void load();
// The help text.
std::string help_message();
}  // namespace detail

}  // namespace nimbic::Config
