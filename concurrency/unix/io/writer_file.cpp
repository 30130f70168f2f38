/*
 * Supplies the file operations that need no template, and the steps from which with_file_atomic is
 * built: finding the old permission, choosing the new one, removing the temporary file and syncing
 * the folder. save_sexp renders its text and hands it to save, which goes through
 * with_file_atomic, so both replace the target by a rename.
 */
#include "concurrency/unix/io/writer_file.hpp"

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Writer {

namespace {

constexpr int64_t default_perm = 0666;

}  // namespace

t of_out_channel(const plinth::Out_channel::t& c, Raw_fd::Kind::t kind) {
    return create(Fd::of_out_channel(c, std::move(kind)));
}

Deferred::t<t> open_file(const std::string& file, open_file_options o) {
    using Unix_syscalls::open_flag;
    return Deferred::map(Unix_syscalls::openfile(file,
                                                 {o.append ? open_flag::Append : open_flag::Trunc,
                                                  open_flag::Wronly, open_flag::Creat},
                                                 {.perm = default_perm}),
                         [](const Fd::t& fd) { return create(fd); });
}

Deferred::t<unit> fsync(const t& w) {
    detail::ensure_can_write(w);
    // The sync covers only what the system has already been given, so the writer's own buffer has
    // to be flushed first.
    return Deferred::bind(flushed(w), [w](unit) { return Unix_syscalls::fsync(w->fd); });
}

Deferred::t<unit> fdatasync(const t& w) {
    detail::ensure_can_write(w);
    return Deferred::bind(flushed(w), [w](unit) { return Unix_syscalls::fdatasync(w->fd); });
}

int64_t detail::apply_umask(int64_t perm) {
    // With a umask of 022, 0666 becomes 0644.
    return perm & ~plinth::Plinth_unix::current_umask();
}

int64_t detail::atomic_perm(const std::optional<int64_t>& old_perm,
                            const std::optional<int64_t>& perm) {
    // The result goes to fchmod, which ignores the umask, so the mask is applied here, and only
    // for a new file. With perm 0666 and umask 022, an existing file is replaced by one with 0666,
    // while a new file gets 0644.
    if (old_perm) {
        return perm.value_or(*old_perm);
    }
    return apply_umask(perm.value_or(default_perm));
}

Deferred::t<std::optional<int64_t>> detail::existing_perm(const std::string& file) {
    return Deferred::bind(Nimbic_sys::file_exists(file), [file](plinth::Plinth_sys::answer a) {
        // An answer other than Yes counts as no old file, and the new one then gets the permission
        // of a fresh file.
        if (a != plinth::Plinth_sys::answer::Yes) {
            return Deferred::return_(std::optional<int64_t>());
        }
        return Deferred::map(Unix_syscalls::stat(file), [](const Unix_syscalls::Stats::t& s) {
            return std::optional<int64_t>(s.perm);
        });
    });
}

Deferred::t<unit> detail::remove_temp(const std::string& temp) {
    // try_with turns a failed unlink into an outcome that is dropped, so the error that led to the
    // cleanup is the one the caller sees.
    return Deferred::map(Monitor::try_with([temp] { return Unix_syscalls::unlink(temp); }),
                         [](const Monitor::detail::outcome<unit>&) { return unit{}; });
}

void detail::could_not_create(const std::string& file, const std::exception_ptr& e) {
    Sexp_failure::raise(
        "Writer.with_file_atomic could not create file",
        parenlib::Sexp::list({parenlib::Sexp::atom(file), Sexp_failure::sexp_of_exn(e)}));
}

Deferred::t<unit> detail::fsync_directory_of(const std::string& file) {
    // A folder can be opened only for reading, and that is enough to sync it.
    return Unix_syscalls::with_file(plinth::Plinth_filename::dirname(file),
                                    {Unix_syscalls::open_flag::Rdonly},
                                    [](const Fd::t& dir) { return Unix_syscalls::fsync(dir); });
}

Deferred::t<unit> save(const std::string& file, std::string contents, atomic_options o) {
    return with_file_atomic(
        file,
        [contents = std::move(contents)](const t& w) {
            write(w, contents);
            return Deferred::unit_();
        },
        std::move(o));
}

Deferred::t<unit> save_sexp(const std::string& file, const parenlib::Sexp::t& s, bool hum,
                            atomic_options o) {
    std::string text;
    // The text is complete before any waiting begins, so s need not outlive the call.
    detail::sexp_to_buffer(text, s, hum);
    text += '\n';
    return save(file, std::move(text), std::move(o));
}

}  // namespace nimbic::Writer
