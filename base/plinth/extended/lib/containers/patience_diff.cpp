/*
 * Finds anchor pairs between two coded arrays and packs matches into runs. Both collapse functions
 * make one pass with a single open run, closed when the next item leaves the diagonal and again
 * after the loop, so input order decides what joins. `unique_pairs` keeps its slot table and
 * region counter between calls.
 */
#include "base/plinth/extended/lib/containers/patience_diff.hpp"

namespace plinth_extended::Patience_diff::detail {

std::vector<Matching_block::t> collapse_sequences(const std::vector<match>& ms) {
    std::vector<Matching_block::t> blocks;
    Matching_block::t current;
    for (auto [i, j] : ms) {
        // (0,0), (1,1), (3,2) give blocks {0,0,2} and {3,2,1}; length 0 means no block is open.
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

std::vector<match> uniqueness_table::unique_pairs(const std::vector<int64_t>& a, int64_t alo,
                                                  int64_t ahi, const std::vector<int64_t>& b,
                                                  int64_t blo, int64_t bhi) {
    // A new region number makes slots from earlier calls stale without clearing the table.
    const int64_t region = ++region_;
    for (int64_t i = alo; i < ahi; ++i) {
        slot& s = slots_[static_cast<size_t>(a[i])];
        if (s.region != region) {
            s = {region, i, -1};
        } else {
            // Repeated in a: -1 rules the code out for this region.
            s.i = -1;
        }
    }
    for (int64_t j = blo; j < bhi; ++j) {
        // Negative codes have no slot; those in a are not checked, so they must be valid indexes.
        if (b[j] < 0) {
            continue;
        }
        slot& s = slots_[static_cast<size_t>(b[j])];
        if (s.region == region && s.i >= 0) {
            // A code at b positions 4, 6 and 9 sets j to 4, -2, -2.
            s.j = s.j == -1 ? j : -2;
        }
    }
    std::vector<match> unique;
    // Rescanning b yields the pairs by increasing j.
    for (int64_t j = blo; j < bhi; ++j) {
        if (b[j] < 0) {
            continue;
        }
        const slot& s = slots_[static_cast<size_t>(b[j])];
        if (s.region == region && s.i >= 0 && s.j == j) {
            unique.emplace_back(s.i, j);
        }
    }
    return unique;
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
            // With starts {2,5} and length 3, only {5,8} extends the run.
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
