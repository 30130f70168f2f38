#pragma once

// The version flags ("-version", "-build-info") answered at every group level, and the
// "version" subcommand added to a group.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace plinth_extended::Deprecated_command::Version {

// Default: the build's texts.
struct texts {
    std::optional<std::string> version;
    std::optional<std::string> build_info;
};

void print_version(const std::optional<std::string>& text = std::nullopt);
void print_build_info(const std::optional<std::string>& text = std::nullopt);
// "-version" and "-build-info": print and exit with status 0. `Flag::lift_unit` gives them
// over any accumulator.
std::vector<Flag::t<unit>> flags(const texts& x = {});
// "version [-version | -build-info]"; without a flag it notes so on standard error and prints
// the version.
t command(const texts& x = {});
// The group with "version" added, and the group-level flags. Failures: a basic command, and
// "multiple subcommands named version".
std::pair<t, std::vector<Flag::t<unit>>> add(const t& c, const texts& x = {});

}  // namespace plinth_extended::Deprecated_command::Version
