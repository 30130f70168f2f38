#pragma once

// Path arithmetic on the text of paths: components, normalisation of "." and "..", one path
// relative to another, containment, "~" expansion, an order that knows which extensions
// belong together, and scoped temporary files and directories that are always removed.
//
// Only `make_absolute`, `make_relative` (without a base, for an absolute path) and `expand`
// read the working directory, `expand` reads the password database, and the two scoped
// functions create and remove files; nothing here resolves a symbolic link.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"

namespace plinth_extended::Extended_filename {

// `implode (normalize_path (explode path))`: "/mnt/./../local" is "/local", "a/.." is ".".
std::string normalize(std::string_view path);
// The normalised path joined with "..": "/" for "/", ".." for ".". An empty path raises the
// Failure of `Plinth_filename::concat`.
std::string parent(std::string_view path);

struct make_relative_options {
    // The base directory; without it an absolute path is made relative to the working
    // directory and a relative one is returned as it is.
    std::optional<std::string> to_ = std::nullopt;
};
// `path` from the base: Failure "make_relative ~to_:BASE PATH: cannot work on an absolute
// path and a relative one", or "...: negative lookahead (ie goes \"above\" the current
// directory)" when the answer would start above the base's starting point.
std::string make_relative(std::string_view path, make_relative_options o = {});
// `path` joined onto the working directory unless absolute; not normalised.
std::string make_absolute(std::string_view path);

struct expand_options {
    // The base of a relative path (default "."), itself joined onto the working directory
    // when relative.
    std::optional<std::string> from = std::nullopt;
};
// A leading "~" or "~user" replaced by the home directory of the password database (never
// `HOME`), the result made absolute and normalised. Failure "user \"NAME\" not found" for a
// user without an entry, "user's \"NAME\"'s home is an empty string" for an empty home.
std::string expand(std::string_view path, expand_options o = {});

// The components, outermost first, "/" first for an absolute path; "." and ".." kept. The
// empty path and "." give none.
std::vector<std::string> explode(std::string_view path);
// "." for no component.
std::string implode(const std::vector<std::string>& parts);
// Without ".", with ".." only as a leading run of a relative path; the parent of the root is
// the root.
std::vector<std::string> normalize_path(const std::vector<std::string>& parts);

// A total order: components in turn, each by its stem (before the first ".") in natural
// order, then by its extension, where "c" sorts just after "h" and "ml" just after "mli".
int64_t compare(std::string_view a, std::string_view b);

struct temp_file_options {
    // The directory of the file; default the system's temporary directory.
    std::optional<std::string> in_dir = std::nullopt;
    // Writes the file's first content before `f` runs.
    std::function<void(const plinth::Out_channel::t&)> write = nullptr;
};
// `f` on the name of a fresh file (prefix, six hexadecimal digits, suffix; permission 0o600),
// written by `write` and closed first; the file is removed on every path.
template <typename F>
auto with_open_temp_file(F&& f, std::string_view prefix, std::string_view suffix,
                         temp_file_options o = {}) -> std::invoke_result_t<F, std::string&>;

struct temp_dir_options {
    std::optional<std::string> in_dir = std::nullopt;
};
// `f` on the name of a fresh directory (permission 0o700); afterwards the whole tree is
// removed, at any depth, on every path. The removal never follows a symbolic link (a link
// inside the tree is removed, never what it names); it removes what it can, and when the
// directory stays it raises `Unix_error` of its first failure (with `f`'s own failure, as
// `Exn.Finally`).
template <typename F>
auto with_temp_dir(std::string_view prefix, std::string_view suffix, F&& f, temp_dir_options o = {})
    -> std::invoke_result_t<F, std::string&>;

// Whether `a` is `b` or a directory that contains it, on the normalised texts: the root
// contains every path, "." every relative path that does not climb.
bool is_parent(std::string_view a, std::string_view b);

// ---- implementation ----

namespace detail {
// Builds the extension table; called by the library's `init`.
void init();
void remove_tree(const std::string& dir);
}  // namespace detail

template <typename F>
auto with_open_temp_file(F&& f, std::string_view prefix, std::string_view suffix,
                         temp_file_options o) -> std::invoke_result_t<F, std::string&> {
    auto created = plinth::Plinth_filename::open_temp_file(prefix, suffix, {.in_dir = o.in_dir});
    const plinth::Out_channel::t& channel = created.second;
    return plinth::Exn::protectx(
        [&](std::string& file) -> decltype(auto) {
            plinth::Exn::protectx(
                [&](const plinth::Out_channel::t& c) {
                    if (o.write) {
                        o.write(c);
                    }
                },
                channel, [](const plinth::Out_channel::t& c) { plinth::Out_channel::close(c); });
            return std::invoke(f, file);
        },
        created.first, [](const std::string& file) { plinth::Plinth_unix::unlink(file); });
}

template <typename F>
auto with_temp_dir(std::string_view prefix, std::string_view suffix, F&& f, temp_dir_options o)
    -> std::invoke_result_t<F, std::string&> {
    std::string dir = plinth::Plinth_filename::temp_dir(prefix, suffix, {.in_dir = o.in_dir});
    return plinth::Exn::protectx(f, dir, [](const std::string& d) { detail::remove_tree(d); });
}

}  // namespace plinth_extended::Extended_filename
