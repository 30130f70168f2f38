#pragma once

// The scheduler configuration, read once at start-up from the environment variable
// NIMBIC_CONFIG (one S-expression record, every field optional), and the per-tag debug
// switches derived from it. An empty or invalid value prints the help text on standard error
// and ends the process with status 1.

#include <cstdint>
#include <string>
#include <vector>

#include "base/sexp/core/sexp.hpp"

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

namespace detail {
// Fixed by `load`: the switch of each debug tag, by the tag's position (0 is All, unused),
// and the backtrace setting, read on every callback registration.
inline bool debug_switch[13] = {};
inline bool record_backtraces = false;
}  // namespace detail

// The switches, one per debug tag other than All.
namespace Print_debug_messages_for {
inline bool clock() {
    return detail::debug_switch[1];
}
inline bool fd() {
    return detail::debug_switch[2];
}
inline bool file_descr_watcher() {
    return detail::debug_switch[3];
}
inline bool interruptor() {
    return detail::debug_switch[4];
}
inline bool monitor() {
    return detail::debug_switch[5];
}
inline bool parallel() {
    return detail::debug_switch[6];
}
inline bool reader() {
    return detail::debug_switch[7];
}
inline bool run_job() {
    return detail::debug_switch[8];
}
inline bool scheduler() {
    return detail::debug_switch[9];
}
inline bool thread_pool() {
    return detail::debug_switch[10];
}
inline bool thread_safe() {
    return detail::debug_switch[11];
}
inline bool writer() {
    return detail::debug_switch[12];
}
}  // namespace Print_debug_messages_for

bool check_invariants();
bool detect_invalid_access_from_thread();
int64_t epoll_max_ready_events();
File_descr_watcher::t file_descr_watcher();
int64_t max_num_open_file_descrs();
int64_t max_num_threads();
inline bool record_backtraces() {
    return detail::record_backtraces;
}

namespace detail {
// Reads the variable (or exits); called once by the library's `init`.
void load();
// The help text.
std::string help_message();
// Ends the process as an invalid value does, `why` standing where the reader's error stands:
// for the module that reads a field and cannot use its value.
[[noreturn]] void invalid_value(const parenlib::Sexp::t& why);
}  // namespace detail

}  // namespace nimbic::Config
