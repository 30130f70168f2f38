#include "base/plinth/extended/lib/containers/patience_diff.hpp"

namespace plinth_extended::Patience_diff::detail {

std::vector<Matching_block::t> collapse_sequences(const std::vector<match>& ms) {
    std::vector<Matching_block::t> blocks;
    Matching_block::t current;
    for (auto [i, j] : ms) {
        if (current.length > 0 && i == current.old_start + current.length &&
            j == current.new_start + current.length) {
            ++current.length;
            continue;
        }
        if (current.length > 0) {
            blocks.push_back(current);
        }
        current = {i, j, 1};
    }
    if (current.length > 0) {
        blocks.push_back(current);
    }
    return blocks;
}

std::vector<std::pair<std::vector<int64_t>, int64_t>>
collapse_multi_sequences(const std::vector<std::vector<int64_t>>& positions) {
    std::vector<std::pair<std::vector<int64_t>, int64_t>> runs;
    // Unset until the first position list.
    std::vector<int64_t> starts;
    int64_t length = 0;
    for (const std::vector<int64_t>& l : positions) {
        bool set = !starts.empty();
        bool follows = set;
        for (size_t i = 0; follows && i < l.size(); ++i) {
            follows = l[i] == starts[i] + length;
        }
        if (follows) {
            ++length;
            continue;
        }
        if (set) {
            runs.emplace_back(starts, length);
        }
        starts = l;
        length = 1;
    }
    if (!starts.empty() && length != 0) {
        runs.emplace_back(starts, length);
    }
    return runs;
}

}  // namespace plinth_extended::Patience_diff::detail
