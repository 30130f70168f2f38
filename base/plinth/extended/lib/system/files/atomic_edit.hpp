#pragma once

// Editing a file through a private copy in its directory, then putting the copy in its place
// with `File_replace::install`, unless the file was changed meanwhile: after a crash the file
// holds its old content or the copy's, and a commit that returned survives a crash. A lock
// file (the path followed by ".update", created exclusively) serialises the commits of one
// file; it is removed after every commit attempt, also when closing it fails.

#include <functional>
#include <string>
#include <variant>

namespace plinth_extended::Atomic_edit {

enum class verdict { Commit, Abort };

// The copy now stands under the file's name, with the file's permission and, for root, its
// owner.
struct Replaced {
    bool operator==(const Replaced&) const = default;
};
// The step answered Abort; the copy is left in the file's directory.
struct Aborted {
    bool operator==(const Aborted&) const = default;
};
// The file's inode, size, or modification or change time (to the nanosecond) differs from
// when the edit began; nothing was replaced and the copy stays at `copy`. The message is
// "FILE changed while you were editing COPY".
struct Changed_meanwhile {
    std::string message;
    std::string copy;
    bool operator==(const Changed_meanwhile&) const = default;
};
using outcome = std::variant<Replaced, Aborted, Changed_meanwhile>;

// `edit` gets the copy's path: the file's base name, six hexadecimal digits, "." and the
// process id, with the file's permission bits. Unix_error EEXIST when the lock file exists
// at the commit; an exception of `edit` or of the replacement passes on and leaves the copy.
outcome atomic_edit(const std::function<verdict(const std::string& copy)>& edit,
                    const std::string& path);

}  // namespace plinth_extended::Atomic_edit
