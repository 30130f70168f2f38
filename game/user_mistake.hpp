#pragma once

// The mistakes a user makes in starting the program (a board file that cannot be read, a log
// file that cannot be written, a port out of range or in use, no terminal for the server's
// display, no server to connect to): each ends the process with one line on standard error
// that names the file or port and what is wrong, and status 1. Failures that are not such
// mistakes keep their full report.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace varadezoz_aro::User_mistake {

// Writes "chomplet <command>: <text>" and a newline on standard error, then shuts the process
// down with status 1.
void report(std::string_view command, std::string_view text);

// "port <port> is out of range (1-65535)" for a port outside that range, which no server can
// be reached on.
std::optional<std::string> port_out_of_range(int64_t port);

// "<flag> <value> is not a number of seconds (0 or more)" for a NaN, an infinity or a negative
// value: no wait can be made of it.
std::optional<std::string> seconds_out_of_range(std::string_view flag, double seconds);

// The system's text of a failed system call ("Connection refused") when `e`, taken out of
// its monitor's wrapping, is one, or a transfer of buffered bytes that one stopped.
std::optional<std::string> system_error(const std::exception_ptr& e);

// The system's text when `path` cannot be opened for writing, else none. The file is created
// when missing (as its first writer would), never truncated.
std::optional<std::string> unwritable(const std::string& path);

// What is wrong with the terminal of type `term` (none: TERM unset), given the failure of
// starting the display on it: one that cannot be opened, or one with too few colours. None for
// any other failure.
std::optional<std::string> terminal_problem(const std::optional<std::string>& term,
                                            const std::exception_ptr& e);

// What is wrong with the board file `file`, given the failure of loading it: a file that
// cannot be read, or one that is not a board (each of the board reader's failures in plain
// words). None for any other failure.
std::optional<std::string> board_file_problem(const std::string& file, const std::exception_ptr& e);

}  // namespace varadezoz_aro::User_mistake
