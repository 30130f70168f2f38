#pragma once

// The extension's scratch directory for one test, and the names it holds.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"

namespace tolvar::test {

class Scratch_dir : public plinth_extended::test::Scratch_dir {
protected:
    // The names in the directory.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace tolvar::test
