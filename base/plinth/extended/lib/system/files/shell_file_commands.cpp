/*
 * Puts together argument lists for the system's mkdir, ln, rm, mv and scp and hands them to `run`,
 * while `cp` moves the bytes itself through two descriptors. In the tool wrappers the options are
 * pushed first, then "--", then the operands, so the order of the pushes matters. `cp` settles the
 * mode and the target name, opens the source and then the target, compares the two open files, and
 * only then empties and fills the target.
 */
#include "base/plinth/extended/lib/system/files/shell_file_commands.hpp"

#include <vector>

#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Shell {

namespace Unix = plinth::Plinth_unix;

void mkdir(const std::string& path, mkdir_options o) {
    std::vector<std::string> args;
    if (o.p) {
        args.emplace_back("-p");
    }
    if (o.perm) {
        // Written in octal, as mkdir reads it: 0750 becomes `--mode=750`.
        args.push_back(parenlib::format("--mode=%o", *o.perm));
    }
    args.emplace_back("--");
    args.push_back(path);
    run("/bin/mkdir", args);
}

void ln(const std::string& src, const std::string& dst, ln_options o) {
    std::vector<std::string> args;
    if (o.s) {
        args.emplace_back("-s");
    }
    if (o.f) {
        args.emplace_back("-f");
    }
    // With "-n" a `dst` that is a link to a directory is treated as the link itself; without it
    // the new link would be made inside that directory.
    args.insert(args.end(), {"-n", "--", src, dst});
    run("/bin/ln", args);
}

void rm(const std::string& path, rm_options o) {
    std::vector<std::string> args;
    if (o.r) {
        args.emplace_back("-r");
    }
    if (o.f) {
        args.emplace_back("-f");
    }
    args.insert(args.end(), {"--", path});
    run("/bin/rm", args);
}

void mv(const std::string& src, const std::string& dst) {
    run("/bin/mv", {"--", src, dst});
}

void scp(const std::string& host, const std::string& src, const std::string& dst, scp_options o) {
    std::vector<std::string> args;
    if (o.compress) {
        args.emplace_back("-C");
    }
    if (o.recurse) {
        args.emplace_back("-r");
    }
    const std::string target = Process::detail::login(host, o.user) + ":" + dst;
    args.insert(args.end(), {"--", src, target});
    run("scp", args);
}

void cp(const std::string& src, const std::string& dst, cp_options o) {
    const int64_t perm = o.perm ? *o.perm : Unix::stat(src).st_perm;
    const std::string target =
        plinth::Plinth_sys::is_directory_exn(dst)
            ? plinth::Plinth_filename::concat(dst, plinth::Plinth_filename::split(src).second)
            : dst;
    const Unix::File_descr::t in =
        Unix::openfile(src, {Unix::open_flag::O_RDONLY_, Unix::open_flag::O_NOCTTY_});
    // The second function closes `in` whether the copy returns or throws; `with_close` does the
    // same for the target.
    plinth::Exn::protect(
        [&] {
            // Opened without truncating: the target may be the source under another name.
            std::vector<Unix::open_flag> flags = {
                Unix::open_flag::O_WRONLY_, Unix::open_flag::O_NOCTTY_, Unix::open_flag::O_CREAT_};
            // Together with O_CREAT this makes the existence check and the creation one step, so
            // no other process can slip a file in between.
            if (!o.overwrite) {
                flags.push_back(Unix::open_flag::O_EXCL_);
            }
            const Unix::File_descr::t out = Unix::openfile(target, flags, {.perm = perm});
            Unix::with_close(out, [&](Unix::File_descr::t fd) {
                // Device and inode are taken from the open descriptors, so a rename meanwhile
                // cannot mislead the comparison. It must precede the truncation, which would empty
                // the source too if both are one file.
                const Unix::stats from = Unix::fstat(in);
                const Unix::stats to = Unix::fstat(fd);
                if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) {
                    throw parenlib::Failure(parenlib::format(
                        "Same file: source %s and target %s are one file", src, target));
                }
                // What the truncating open would do: other kinds of file ignore it.
                if (to.st_kind == Unix::file_kind::S_REG) {
                    // Without this, copying 3 bytes over a 10-byte file would leave the last 7 old
                    // bytes in place.
                    Unix::ftruncate(fd, 0);
                }
                std::string buf(4096, '\0');
                for (;;) {
                    // Zero means end of file. A regular file of 5000 bytes typically gives 4096,
                    // 904 and 0; only the first `n` bytes are written, as the rest of `buf` is
                    // left from the turn before.
                    const int64_t n = Unix::read(in, buf, {.len = 4096});
                    if (n == 0) {
                        return;
                    }
                    const int64_t w = Unix::write(fd, std::string_view(buf).substr(0, n));
                    // A partial write is not retried: it raises, and the target keeps what was
                    // written so far.
                    if (w < n) {
                        throw parenlib::Failure(parenlib::format(
                            "Short write: tried to write %d bytes, only wrote %d bytes", n, w));
                    }
                }
            });
        },
        [&] { Unix::close(in); });
}

}  // namespace plinth_extended::Shell
