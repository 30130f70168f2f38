/*
 * Splits and edits path names as plain text, and creates uniquely named temporary files and
 * directories. The text functions never consult the file system; `dirname`, `basename` and `parts`
 * all rest on `split`. Temporary names go through one retry loop, which draws random digits and
 * lets the creating system call decide whether a name is free. That loop uses a process-wide
 * default directory and generator state, both set by `detail::init`, which should therefore run
 * first.
 */
#include "base/plinth/lib/os/files/plinth_filename.hpp"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/os/io/sys_open_patch.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_filename {

namespace {

std::string& temp_dir_cell() {
    static std::string dir = "/tmp";
    return dir;
}

// Atomic, so threads creating temporary names at the same time take different steps of the
// sequence.
std::atomic<uint64_t> generator_state{0};

// 24 random bits (a splitmix step).
uint64_t draw24() {
    // `fetch_add` returns the value before the addition, so the constant is added again to work on
    // the state this call has just claimed.
    uint64_t z = generator_state.fetch_add(0x9E3779B97F4A7C15u) + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return (z ^ (z >> 31)) & 0xFFFFFF;
}

// Replaces characters one for one, so the length is kept. Without the slash rule a prefix such as
// "a/b" would lead into another directory; it becomes "a_b".
std::string escape_name_part(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '/' || c == '\'' || c == '\0' || c == '\n' || c == '-') {
            c = '_';
        }
    }
    return out;
}

// Tries `create` on fresh names until it succeeds; after 1000 retries the last failure
// escapes.
template <typename Create>
std::string with_temp_name(std::string_view prefix, std::string_view suffix, const temp_options& o,
                           Create&& create) {
    const std::string& dir = o.in_dir ? *o.in_dir : temp_dir_name();
    std::string p = escape_name_part(prefix);
    std::string s = escape_name_part(suffix);
    // Attempts count from 0 and the one numbered 1000 rethrows, so `create` runs at most 1001
    // times. Failures of both types are retried whatever their cause.
    for (int attempt = 0;; ++attempt) {
        std::string name = concat(dir, parenlib::format("%s%06x%s", p, draw24(), s));
        try {
            create(name);
            return name;
        } catch (const parenlib::Sys_error&) {
            if (attempt == 1000) {
                throw;
            }
        } catch (const Plinth_unix::Unix_error&) {
            if (attempt == 1000) {
                throw;
            }
        }
    }
}

}  // namespace

const std::string& temp_dir_name() {
    return temp_dir_cell();
}

// Trailing and repeated slashes are ignored. For "/a//b/", `end` becomes 5, just past the b, and
// the slash before it is at 3. The base is "b", and skipping back over slashes from 3 gives the
// directory "/a".
std::pair<std::string, std::string> split(std::string_view name) {
    if (name.empty()) {
        return {".", "."};
    }
    size_t end = name.find_last_not_of('/');
    // The name is nothing but slashes, so the root is both directory and base.
    if (end == std::string_view::npos) {
        return {"/", "/"};
    }
    ++end;
    size_t slash = name.rfind('/', end - 1);
    if (slash == std::string_view::npos) {
        return {".", std::string(name.substr(0, end))};
    }
    std::string base(name.substr(slash + 1, end - slash - 1));
    size_t dir_end = name.find_last_not_of('/', slash);
    // Only slashes precede the base, as in "/a", so the directory is the root and not an empty
    // string.
    if (dir_end == std::string_view::npos) {
        return {"/", base};
    }
    return {std::string(name.substr(0, dir_end + 1)), base};
}

std::string dirname(std::string_view path) {
    return split(path).first;
}
std::string basename(std::string_view path) {
    return split(path).second;
}

// Peels off the last component until `split` returns its own fixed point, "." or "/", then
// reverses the list. "/a/b" gives "b", "a", "/" and so returns "/", "a", "b"; a relative "a"
// returns ".", "a".
std::vector<std::string> parts(std::string_view path) {
    std::vector<std::string> reversed;
    std::string rest(path);
    for (;;) {
        auto [dir, base] = split(rest);
        if (dir == "." && base == ".") {
            reversed.push_back(".");
            break;
        }
        if (dir == "/" && base == "/") {
            reversed.push_back("/");
            break;
        }
        reversed.push_back(std::move(base));
        rest = std::move(dir);
    }
    return {reversed.rbegin(), reversed.rend()};
}

// Only the text after the last slash is searched, so "a.b/c" has no extension. The last dot
// counts: "c.tar.gz" gives "c.tar" and "gz", and "x." gives an empty extension, not a missing one.
std::pair<std::string, std::optional<std::string>> split_extension(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string dir = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
    size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        return {dir + std::string(file), std::nullopt};
    }
    return {dir + std::string(file.substr(0, dot)), std::string(file.substr(dot + 1))};
}

bool is_absolute(std::string_view path) {
    return !path.empty() && path[0] == '/';
}
bool is_relative(std::string_view path) {
    return !is_absolute(path);
}
bool is_implicit(std::string_view path) {
    return is_relative(path) && !path.starts_with("./") && !path.starts_with("../");
}

bool check_suffix(std::string_view name, std::string_view suffix) {
    return name.ends_with(suffix);
}

// Cuts by length alone without comparing the text, so callers establish the match with
// `check_suffix` first.
std::string chop_suffix(std::string_view name, std::string_view suffix) {
    if (suffix.size() > name.size()) {
        throw parenlib::Invalid_argument("Filename.chop_suffix");
    }
    return std::string(name.substr(0, name.size() - suffix.size()));
}

std::string chop_extension(std::string_view name) {
    // Searching for a dot or a slash together finds whichever comes last. In "a.b/c" that is the
    // slash, so the dot in the directory is not taken for an extension.
    size_t stop = name.find_last_of("./");
    if (stop == std::string_view::npos || name[stop] != '.') {
        throw parenlib::Invalid_argument("Filename.chop_extension");
    }
    return std::string(name.substr(0, stop));
}

std::string quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the word is closed, an
            // escaped quote added and the word reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

bool is_posix_pathname_component(std::string_view s) {
    return s != "." && s != ".." && !s.empty() && s.size() <= 255 &&
           s.find('/') == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

std::string realpath(const std::string& path) {
    // The C function needs room for `PATH_MAX` bytes when the caller supplies the buffer.
    char buf[PATH_MAX];
    if (::realpath(Plinth_unix::System_value::path(path, "realpath"), buf) == nullptr) {
        Plinth_unix::raise_errno("realpath", path);
    }
    return buf;
}

std::string temp_dir(std::string_view prefix, std::string_view suffix, temp_options o) {
    return with_temp_name(prefix, suffix, o, [&](const std::string& name) {
        // `mkdir` fails if the name exists, so checking and creating are one step and no other
        // process can slip in between. The error raised sends `with_temp_name` on to its next
        // name.
        if (::mkdir(Plinth_unix::System_value::path(name, "mkdir"),
                    static_cast<mode_t>(o.perm.value_or(0700))) == -1) {
            Plinth_unix::raise_errno("mkdir", name);
        }
    });
}

std::pair<std::string, Out_channel::t> open_temp_file(std::string_view prefix,
                                                      std::string_view suffix, temp_options o) {
    using enum Sys_open::open_mode;
    std::optional<Out_channel::t> channel;
    std::string name = with_temp_name(prefix, suffix, o, [&](const std::string& n) {
        // `Open_excl` with `Open_creat` refuses an existing file, which makes the loop try again.
        // `with_temp_name` returns only after this succeeds, so `channel` is set when it is
        // dereferenced below.
        channel = Sys_open_patch::open_out_gen({Open_wronly, Open_creat, Open_excl},
                                               o.perm.value_or(0600), n);
    });
    return {std::move(name), *std::move(channel)};
}

std::string temp_file(std::string_view prefix, std::string_view suffix, temp_options o) {
    auto [name, channel] = open_temp_file(prefix, suffix, o);
    Out_channel::close(channel);
    return name;
}

// Until this runs, the directory is "/tmp" and the generator starts from 0, so separate processes
// would draw the same names. The directory string has no lock, so call it before other threads use
// `temp_dir_name`.
void detail::init() {
    if (const char* dir = std::getenv("TMPDIR")) {
        temp_dir_cell() = dir;
    }
    generator_state = static_cast<uint64_t>(Plinth_random::detail::time_and_pids_seed());
}

}  // namespace plinth::Plinth_filename
