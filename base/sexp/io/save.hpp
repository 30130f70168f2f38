#pragma once

// Saving S-expressions to files crash-safely: the text goes to a new temporary file beside
// the target (the target's path, six hexadecimal digits and "tmp"), which then replaces the
// target by a rename, so the target holds either its old content or the complete new one.
// Failures are Sys_error with the system's message; the target is then untouched.

#include <string>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

struct save_options {
    int perm = 0600;  // permission bits of a new file, filtered by the umask
};

// The human form followed by "\n".
void save_hum(const std::string& file, const t& s, const save_options& o = {});
// The machine form, with no newline after it.
void save_mach(const std::string& file, const t& s, const save_options& o = {});
inline void save(const std::string& file, const t& s, const save_options& o = {}) {
    save_mach(file, s, o);
}
// Each value in the given form followed by "\n".
void save_sexps_hum(const std::string& file, const std::vector<t>& values,
                    const save_options& o = {});
void save_sexps_mach(const std::string& file, const std::vector<t>& values,
                     const save_options& o = {});
inline void save_sexps(const std::string& file, const std::vector<t>& values,
                       const save_options& o = {}) {
    save_sexps_mach(file, values, o);
}

}  // namespace parenlib::Sexp
