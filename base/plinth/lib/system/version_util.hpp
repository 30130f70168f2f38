#pragma once

// The two texts fixed when the executable was built: its version (one revision identifier
// per line) and its build information (an S-expression naming who built it, where, on which
// kernel and when).

#include <string>
#include <vector>

#include "base/plinth/lib/system/plinth_arg.hpp"

namespace plinth::Version_util {

// ((username U) (hostname H) (kernel K) (build_date YYYY-MM-DD) (build_time HH:MM:SS))
const std::string& build_info();
// The generated version text without its final newline.
const std::string& hg_version();
// `hg_version` on one line, identifiers separated by spaces.
const std::string& version();
std::vector<std::string> version_list();
// Entries of the classic parser: "-version" prints `hg_version`, "-build_info" prints
// `build_info`; each then exits with status 0.
std::vector<Plinth_arg::entry> arg_spec();
// Removes one final "\n" when present.
std::string trim_trailing_newline(const std::string& text);

// Written by the build, a fresh text each call: one line per repository built, its location,
// "_", the commit's 12 hexadecimal digits and "+"; and the build information of
// `build_info`.
std::string generated_hg_version();
std::string generated_build_info();

}  // namespace plinth::Version_util
