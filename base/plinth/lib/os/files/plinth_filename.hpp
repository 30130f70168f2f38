#pragma once

// Path names: joining and splitting by the POSIX rules, components, extensions, canonical
// paths and uniquely named temporary files and directories.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/prelude/filename_concat.hpp"

namespace plinth::Plinth_filename {

inline constexpr std::string_view root = "/";
inline constexpr std::string_view current_dir_name = ".";
inline constexpr std::string_view parent_dir_name = "..";
inline constexpr std::string_view dir_sep = "/";
// `TMPDIR` as the program found it, "/tmp" when unset.
const std::string& temp_dir_name();

// `concat` (base/plinth/lib/prelude/filename_concat.hpp) joins two components.
// (dirname, basename) by the POSIX rules.
std::pair<std::string, std::string> split(std::string_view path);
std::string dirname(std::string_view path);
std::string basename(std::string_view path);
// The components, starting with "/" or "."; never empty.
std::vector<std::string> parts(std::string_view path);
// (path without extension, extension) when the last component holds a ".".
std::pair<std::string, std::optional<std::string>> split_extension(std::string_view path);
bool is_absolute(std::string_view path);
bool is_relative(std::string_view path);
bool is_implicit(std::string_view path);
bool check_suffix(std::string_view name, std::string_view suffix);
std::string chop_suffix(std::string_view name, std::string_view suffix);
std::string chop_extension(std::string_view name);
// One shell word: the text in single quotes.
std::string quote(std::string_view s);
bool is_posix_pathname_component(std::string_view s);
// The canonical absolute path; `Unix_error` "realpath" on failure.
std::string realpath(const std::string& path);

struct temp_options {
    std::optional<Plinth_unix::file_perm> perm = std::nullopt;
    std::optional<std::string> in_dir = std::nullopt;
};
// Creates a new directory (default permission 0o700) named prefix, six hexadecimal digits,
// suffix, and returns its name.
std::string temp_dir(std::string_view prefix, std::string_view suffix, temp_options o = {});
// Creates and opens a new file (default permission 0o600) the same way: its name and an output
// channel on it.
std::pair<std::string, Out_channel::t> open_temp_file(std::string_view prefix,
                                                      std::string_view suffix, temp_options o = {});
// `open_temp_file`, the channel closed; the name.
std::string temp_file(std::string_view prefix, std::string_view suffix, temp_options o = {});

namespace detail {
// Reads `TMPDIR` and seeds the temporary-name generator; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace plinth::Plinth_filename
