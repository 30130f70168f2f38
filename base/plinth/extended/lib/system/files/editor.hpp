#pragma once

// The user's editor and pager: the first usable of the commands the environment names
// (EDITOR, VISUAL; PAGER) and fixed fall-backs, text shown in the pager, and a file edited
// in a copy that a caller's check must accept before it replaces the file, the user asked to
// retry or abort when the check fails or the editor dies.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/sexp/io/conv_reader.hpp"

namespace plinth_extended::Sys_utils {

// EDITOR, VISUAL (each when set), vim, emacs, nano: the first whose program (the text before
// the first blank) is an executable regular file when it holds a "/", else is found on the
// search path. The whole text, arguments included.
std::optional<std::string> get_editor();
// Error "No valid editors found! Try setting EDITOR environment variable." for none.
std::string get_editor_exn();
// PAGER (when set), less, more.
std::optional<std::string> get_pager();

struct page_options {
    // Unset: `get_pager()`.
    std::optional<std::string> pager = std::nullopt;
    std::vector<std::string> pager_options = {};
    std::string tmp_name = "sys_utils.page_contents";
};
// Shows `text` through the pager, which shares the terminal. The pager's text is run by
// /bin/sh followed by "$@", the options and a temporary file's name being the positional
// parameters, so no name or option is read as shell text. Its exit status is ignored.
void page_contents(const std::string& text, const page_options& o = {});

enum class edit_result { Ok, Abort };
// The file's error, or none when it is valid.
using check = std::function<std::optional<std::string>(const std::string& file)>;
// Edits a copy of `file` made in its directory with its mode, until the check accepts it or
// the user aborts; the copy then replaces the file through `File_replace::install`, so after
// a crash the file holds its old content or the accepted one, and an edit that returned
// survives a crash. No change leaves the file as it was. Failure "The underlying file changed while
// we were editing it.your version is saved as: \"COPY\"" when someone changed the file meanwhile;
// the copy stays.
edit_result checked_edit(const check& f, const std::string& file, bool create = false);

namespace detail {
// None when `load` returns; when it raises, a Failure's message, else the exception's text.
std::optional<std::string> check_error(const std::function<void()>& load);
}  // namespace detail

// Checks and edits of files holding S-expressions of T, read with `Of_sexp`.
template <typename T, T (*Of_sexp)(const parenlib::Sexp::t&)>
struct Sexp_checked_edit {
    // Exactly one S-expression.
    static std::optional<std::string> check(const std::string& file) {
        return detail::check_error([&] { parenlib::Sexp::load_sexp_conv_exn(file, Of_sexp); });
    }
    // Every S-expression of the file.
    static std::optional<std::string> check_sexps(const std::string& file) {
        return detail::check_error([&] { parenlib::Sexp::load_sexps_conv_exn(file, Of_sexp); });
    }
    static edit_result checked_edit(const std::string& file, bool create = false) {
        return Sys_utils::checked_edit(check, file, create);
    }
    static edit_result checked_edit_sexps(const std::string& file, bool create = false) {
        return Sys_utils::checked_edit(check_sexps, file, create);
    }
};

}  // namespace plinth_extended::Sys_utils
