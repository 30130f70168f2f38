/*
 * Finds an editor or pager, shows text in the pager, and edits a file through a temporary copy in
 * its directory. An edit runs in rounds: the editor works on the copy, a digest tells whether the
 * bytes changed, and the check accepts them or the user retries or aborts. The original is
 * replaced only after an accepted edit, and only if its own digest is still the one taken at the
 * start.
 */
#include "base/plinth/extended/lib/system/files/editor.hpp"

#include <variant>

#include "base/plinth/extended/lib/core/file_replace.hpp"
#include "base/plinth/extended/lib/system/files/readline.hpp"
#include "base/plinth/extended/lib/system/files/shell_file_commands.hpp"
#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/lists/md5.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Sys_utils {

namespace {

namespace Unix = plinth::Plinth_unix;

// Only the text before the first space is tested: for "less -R" that is "less". A name without a
// slash is looked up on the path, one with a slash is tested as it stands.
bool valid(const std::string& command) {
    const std::string program = command.substr(0, command.find(' '));
    if (program.find('/') == std::string::npos) {
        return Shell_base::path_lookup(program).has_value();
    }
    return Shell_base::is_executable(program);
}

// The order of the candidates is their priority; an unset variable is an empty optional and is
// passed over like a command that fails the test.
std::optional<std::string> first_valid(std::vector<std::optional<std::string>> candidates) {
    for (const std::optional<std::string>& c : candidates) {
        if (c && valid(*c)) {
            return c;
        }
    }
    return std::nullopt;
}

// The MD5 digest of the file's bytes; the empty text for a file that does not exist.
std::string digest(const std::string& file) {
    if (plinth::Plinth_sys::file_exists(file) == plinth::Plinth_sys::answer::No) {
        return "";
    }
    const std::string bytes = plinth::In_channel::with_file(
        file, [](const plinth::In_channel::t& c) { return plinth::In_channel::input_all(c); });
    const auto d = plinth::Md5::digest(bytes);
    return {d.begin(), d.end()};
}

struct Changed {};
struct Unchanged {};
using edit_outcome = std::variant<Changed, Unchanged, plinth::Plinth_unix::Exit_or_signal::t>;

// Changed or Unchanged when the editor exited, whatever its code; the status when a signal
// killed it.
edit_outcome run_editor(const std::string& file) {
    const std::string before = digest(file);
    const std::string editor = plinth::Option::value_exn(
        get_editor(), {.message = "Could find an not find a suitable editor"});
    const plinth::Pid::t pid = Extended_unix::fork_exec(editor, {file});
    const Unix::Exit_or_signal::t status = Unix::waitpid(pid);
    if (status.is_error() && std::holds_alternative<Unix::Signal_>(status.error_value())) {
        return status;
    }
    // Contents are compared, not times, so saving the same bytes counts as no edit.
    return digest(file) == before ? edit_outcome(Unchanged{}) : edit_outcome(Changed{});
}

// Changed when the check accepted an edit, Unchanged without an edit, nothing on abort.
std::optional<edit_outcome> edit_loop(const check& f, const std::string& file) {
    // Each round opens the same copy, so text that the check refused is still there to be mended
    // after a retry.
    for (;;) {
        const edit_outcome o = run_editor(file);
        if (std::holds_alternative<Unchanged>(o)) {
            return o;
        }
        if (std::holds_alternative<Changed>(o)) {
            const std::optional<std::string> error = f(file);
            if (!error) {
                return o;
            }
            plinth::Plinth_printf::printf("There were errors while validating the file:\n%s\n%!",
                                          *error);
        } else {
            plinth::Plinth_printf::printf(
                "The editor died unexpectedly (%s)\n%!",
                Unix::Exit_or_signal::to_string_hum(std::get<Unix::Exit_or_signal::t>(o)));
        }
        const std::optional<bool> retry =
            Readline::choice<bool>({{"retry", true}, {"abort", false}});
        if (!retry || !*retry) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::string> get_editor() {
    return first_valid({plinth::Plinth_sys::getenv("EDITOR"), plinth::Plinth_sys::getenv("VISUAL"),
                        "vim", "emacs", "nano"});
}

std::string get_editor_exn() {
    return plinth::Option::value_exn(
        get_editor(),
        {.message = "No valid editors found! Try setting EDITOR environment variable."});
}

std::optional<std::string> get_pager() {
    return first_valid({plinth::Plinth_sys::getenv("PAGER"), "less", "more"});
}

// The text goes through a temporary file, which is removed even when no pager is found, because
// the pager is chosen inside `protect`.
void page_contents(const std::string& text, const page_options& o) {
    const std::string tmp = plinth::Plinth_filename::temp_file(o.tmp_name, ".txt");
    plinth::Exn::protect(
        [&] {
            const std::string pager =
                o.pager
                    ? *o.pager
                    : plinth::Option::value_exn(
                          get_pager(),
                          {.message =
                               "Couldn't find pager - very weird. Try setting PAGER variable?"});
            plinth::Out_channel::with_file(tmp, [&](const plinth::Out_channel::t& c) {
                plinth::Out_channel::output_string(c, text);
            });
            // With pager "less -R" and option "-S" the shell runs `less -R -S FILE`: it splits the
            // pager's own text into words, while "sh" fills $0 and the rest reach "$@" unsplit.
            std::vector<std::string> args = {"-c", pager + " \"$@\"", "sh"};
            args.insert(args.end(), o.pager_options.begin(), o.pager_options.end());
            args.push_back(tmp);
            // The wait must come before the clean-up, which would otherwise remove the file while
            // the pager still needs it.
            Unix::waitpid(Extended_unix::fork_exec("/bin/sh", args, {.path_lookup = false}));
        },
        [&] { Shell::rm(tmp); });
}

edit_result checked_edit(const check& f, const std::string& file, bool create) {
    const auto [dir, base] = plinth::Plinth_filename::split(file);
    const bool exists = plinth::Plinth_sys::file_exists_exn(file);
    // A file yet to be created cannot be tested, so its directory is; without `create` a missing
    // file is tested itself and fails.
    Unix::access_exn(create && !exists ? dir : file,
                     {Unix::access_test::Read, Unix::access_test::Write});
    // The copy keeps the extension, by which many editors recognise the kind of file: "a.tar.gz"
    // gives "a.tar" and ".gz", a name without a dot gives no suffix.
    const size_t dot = base.rfind('.');
    const std::string prefix = dot == std::string::npos ? base : base.substr(0, dot);
    const std::string suffix = dot == std::string::npos ? "" : base.substr(dot);
    plinth::Plinth_filename::temp_options where{.in_dir = dir};
    if (exists) {
        where.perm = Unix::stat(file).st_perm;
    }
    const std::string copy = plinth::Plinth_filename::temp_file(prefix, suffix, where);
    // Taken before the copying, so that a change made between the two is also noticed at the end.
    const std::string before = digest(file);
    std::optional<edit_outcome> outcome;
    try {
        if (exists) {
            Shell::cp(file, copy);
        }
        outcome = edit_loop(f, copy);
    } catch (...) {
        // Reached when the copying, the editor's start or the check throws; the copy goes before
        // the exception passes on.
        Shell::rm(copy);
        throw;
    }
    if (!outcome) {
        Shell::rm(copy);
        return edit_result::Abort;
    }
    if (std::holds_alternative<Unchanged>(*outcome)) {
        Shell::rm(copy);
        return edit_result::Ok;
    }
    // This stands after the `try`, so the throw keeps the copy, and with it the user's accepted
    // work.
    if (digest(file) != before) {
        throw parenlib::Failure(parenlib::format(
            "The underlying file changed while we were editing it.your version is saved as: %S",
            copy));
    }
    File_replace::install(copy, file);
    return edit_result::Ok;
}

namespace detail {

// Makes a check's answer out of a loader: a normal return means no error. Failure is caught first
// so that its bare message is given; anything else is rendered as a whole exception.
std::optional<std::string> check_error(const std::function<void()>& load) {
    try {
        load();
        return std::nullopt;
    } catch (const parenlib::Failure& e) {
        return e.message();
    } catch (...) {
        return plinth::Exn::to_string(std::current_exception());
    }
}

}  // namespace detail

}  // namespace plinth_extended::Sys_utils
