#pragma once

// An output that writes to a current file B.log and moves it aside as B.1.log (the older files
// one number up) when its rotation says so, deleting old numbered files by the keep policy.
// Every creation moves an existing B.log aside first. A failed listing, rename, status query
// or deletion goes to the monitor and never holds up the log: the batch is still written and
// the step is tried again before the next batch; a file that vanished meanwhile counts as gone.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "concurrency/extra/log/log_output.hpp"
#include "concurrency/extra/log/log_rotation.hpp"

namespace nimbic::Log {

namespace Output {
t rotating_file(format f, const std::string& basename, Rotation::t rotation);
}  // namespace Output

// The steps of the rotating output, its own business.
namespace detail::Rotating_file {
// D/B.log for 0, else D/B.n.log.
std::string filename(const std::string& dir, const std::string& basename, int64_t n);
// The number of a file name of the form above, n in plain decimal without leading zeros.
std::optional<int64_t> parse_filename_number(const std::string& basename, const std::string& path);
// The numbered files in the directory, in its order. Fails as the listing fails.
Deferred::t<std::vector<std::pair<int64_t, std::string>>>
current_log_files(const std::string& dir, const std::string& basename);
// Which steps of a rotation went through; the errors of the others have gone to the current
// monitor.
struct Rotated {
    bool moved = false;
    bool deleted = false;
};
// Moves every numbered file one number up, highest first, then applies the keep policy (only
// when every file moved).
Deferred::t<Rotated> rotate(const std::string& dir, const std::string& basename,
                            const Rotation::Keep::t& keep);
// Deletes what the keep policy does not keep; answers whether every step went through.
Deferred::t<bool> maybe_delete_old_logs(const std::string& dir, const std::string& basename,
                                        const Rotation::Keep::t& keep);
}  // namespace detail::Rotating_file

}  // namespace nimbic::Log
