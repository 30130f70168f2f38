#pragma once

// Replacing a file's content as a whole: the new content goes into a file beside the target,
// which is synced to disk with the target's permission (and, for root, its owner) and renamed
// over the target, and the directory is synced after the rename. A crash at any point leaves
// the target with its old content or its new one, never with a part of either nor empty; once
// a replacement has returned, the new content survives a crash. A crash may leave the
// temporary file behind.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth_extended::File_replace {

struct write_options {
    // The temporary file's name: the target's last name, six hexadecimal digits, this suffix.
    std::string temp_suffix = ".tmp";
    // The new file's permission. By default an existing target's (the file a link names);
    // a new target gets 0666 less the umask.
    std::optional<plinth::Plinth_unix::file_perm> perm = std::nullopt;
    // Leave the target as it is when the new content equals its content, judged without
    // following links: two links by their targets, two regular files byte for byte; any other
    // pair, and a comparison that fails, count as a change.
    bool unless_unchanged = false;
    // The rename over the target, whose failures are the caller's to choose.
    void (*rename)(const std::string& src, const std::string& dst) = plinth::Plinth_unix::rename;
};

// `f` on a channel writing a new temporary file beside `target` (permission 0600 while it is
// written); once `f` returned and the channel is closed, the file replaces `target`. The
// channel is closed on every path, and the temporary file removed on every path that does
// not rename it, which leaves the target as it was. `f`'s result.
template <typename F>
auto write(const std::string& target, F&& f, const write_options& o = {})
    -> std::invoke_result_t<F, const plinth::Out_channel::t&>;

// Puts `file`, complete and in `target`'s directory, in `target`'s place: it takes an
// existing target's permission (the file a link names) and, for root, its owner, else keeps
// its own. On failure `file` stays.
void install(const std::string& file, const std::string& target);

// ---- implementation ----

namespace detail {
// A fresh temporary file beside `target`, permission 0600, open for writing.
std::pair<std::string, plinth::Out_channel::t> open_temp_beside(const std::string& target,
                                                                const std::string& suffix);
// Renames `temp`, complete and closed, over `target` as the options say, synced but for the
// directory; whether it did.
bool replace(const std::string& temp, const std::string& target, const write_options& o);
// Syncs the directory holding `target`, so a rename in it survives a crash.
void sync_directory_of(const std::string& target);
void remove_temp(const std::string& temp);
}  // namespace detail

template <typename F>
auto write(const std::string& target, F&& f, const write_options& o)
    -> std::invoke_result_t<F, const plinth::Out_channel::t&> {
    using R = std::invoke_result_t<F, const plinth::Out_channel::t&>;
    namespace Oc = plinth::Out_channel;
    auto created = detail::open_temp_beside(target, o.temp_suffix);
    const Oc::t& channel = created.second;
    bool replaced = false;
    auto write_then_replace = [&](const std::string& temp) -> R {
        auto close = [](const Oc::t& c) { Oc::close(c); };
        auto finish = [&] {
            replaced = detail::replace(temp, target, o);
            if (replaced) {
                detail::sync_directory_of(target);
            }
        };
        if constexpr (std::is_void_v<R>) {
            plinth::Exn::protectx(f, channel, close);
            finish();
        } else {
            R r = plinth::Exn::protectx(f, channel, close);
            finish();
            return r;
        }
    };
    return plinth::Exn::protectx(write_then_replace, created.first, [&](const std::string& temp) {
        if (!replaced) {
            detail::remove_temp(temp);
        }
    });
}

}  // namespace plinth_extended::File_replace
