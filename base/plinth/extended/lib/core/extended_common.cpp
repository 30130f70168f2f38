#include "base/plinth/extended/lib/core/extended_common.hpp"

#include <exception>

#include "base/plinth/extended/lib/core/extended_exn.hpp"
#include "base/plinth/lib/os/in_channel.hpp"
#include "base/plinth/lib/os/plinth_filename.hpp"
#include "base/plinth/lib/os/plinth_sys.hpp"
#include "base/plinth/lib/os/unix_file_status.hpp"
#include "base/plinth/lib/os/unix_names.hpp"
#include "base/sexp/exception.hpp"

namespace plinth_extended::Extended_common {

namespace {

namespace Unix = plinth::Plinth_unix;
namespace In = plinth::In_channel;

constexpr int64_t compare_chunk = 65536;

// Whether the two regular files hold the same bytes; read in chunks, so a file of any size
// costs two chunks of memory.
bool same_bytes(const std::string& a, const std::string& b) {
    return In::with_file(a, [&](const In::t& ca) {
        return In::with_file(b, [&](const In::t& cb) {
            std::string buf_a(compare_chunk, '\0');
            std::string buf_b(compare_chunk, '\0');
            for (;;) {
                const int64_t n = In::input(ca, buf_a, 0, compare_chunk);
                if (n == 0) {
                    return In::input(cb, buf_b, 0, 1) == 0;
                }
                if (!In::really_input(cb, buf_b, 0, n) ||
                    buf_a.compare(0, static_cast<size_t>(n), buf_b, 0, static_cast<size_t>(n)) !=
                        0) {
                    return false;
                }
            }
        });
    });
}

// Whether `a` and `b` hold the same content, judged without following symbolic links.
bool same_content(const std::string& a, const std::string& b) {
    try {
        const Unix::stats sa = Unix::lstat(a);
        const Unix::stats sb = Unix::lstat(b);
        if (sa.st_kind != sb.st_kind) {
            return false;
        }
        switch (sa.st_kind) {
        case Unix::file_kind::S_LNK:
            return Unix::readlink(a) == Unix::readlink(b);
        case Unix::file_kind::S_REG:
            return sa.st_size == sb.st_size && same_bytes(a, b);
        default:
            return false;
        }
    } catch (...) {
        // A comparison that cannot be made counts as a change: the target is then written.
        return false;
    }
}

void write_stderr(const std::string& text) {
    const plinth::Out_channel::t& err = plinth::Out_channel::stderr_();
    plinth::Out_channel::output_string(err, text);
    plinth::Out_channel::flush(err);
}

}  // namespace

void run_main(const std::function<void()>& f) {
    try {
        f();
        plinth::Plinth_sys::exit(0);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        try {
            write_stderr("Uncaught exception:\n" + Extended_exn::to_string(e) + "\n");
            if (parenlib::record_backtraces()) {
                write_stderr(plinth::Exn::backtrace_of(e));
            }
        } catch (...) {
            // The status still says that the program failed; a report that cannot be written
            // is dropped.
        }
    }
    plinth::Plinth_sys::exit(1);
}

namespace detail {

std::pair<std::string, plinth::Out_channel::t> open_temp_beside(const std::string& file) {
    // Beside the target, so the rename stays within one file system.
    const auto [dir, name] = plinth::Plinth_filename::split(file);
    return plinth::Plinth_filename::open_temp_file(name, ".tmp", {.perm = 0666, .in_dir = dir});
}

bool replace(const std::string& temp, const std::string& file, write_mode mode) {
    if (mode == write_mode::Atomic_replace_if_changed && same_content(temp, file)) {
        return false;
    }
    Unix::rename(temp, file);
    return true;
}

void remove_temp(const std::string& temp) {
    Unix::unlink(temp);
}

}  // namespace detail

}  // namespace plinth_extended::Extended_common
