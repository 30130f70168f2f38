// Replays inputs through the registered targets: `fuzz_replay <target> <file or folder>...`
// runs every file given, and every file of every folder given, in name order; with no
// arguments it lists the targets. A folder with no file is an error, so a corpus that went
// missing does not pass unnoticed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "fuzz/fuzz_target.hpp"

namespace fuzz {

namespace {

std::map<std::string, target_body, std::less<>>& targets() {
    static std::map<std::string, target_body, std::less<>> table;
    return table;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named by `path`: itself, or a folder's regular files in name order.
std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& path) {
    if (!std::filesystem::is_directory(path)) {
        return {path};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

registration::registration(std::string_view name, target_body body) {
    targets().emplace(std::string(name), body);
}

}  // namespace fuzz

int main(int argc, char** argv) {
    if (argc < 2) {
        for (const auto& [name, body] : fuzz::targets()) {
            plinth::Plinth_printf::printf("%s\n", name);
        }
        return 0;
    }
    auto target = fuzz::targets().find(std::string_view(argv[1]));
    if (target == fuzz::targets().end()) {
        plinth::Plinth_printf::eprintf("fuzz_replay: no target named %s\n", argv[1]);
        return 2;
    }
    fuzz::init();
    for (int i = 2; i < argc; ++i) {
        std::vector<std::filesystem::path> files = fuzz::inputs_of(argv[i]);
        if (files.empty()) {
            plinth::Plinth_printf::eprintf("fuzz_replay: %s holds no input\n", argv[i]);
            return 2;
        }
        for (const auto& file : files) {
            if (!std::filesystem::exists(file)) {
                plinth::Plinth_printf::eprintf("fuzz_replay: %s does not exist\n", file.native());
                return 2;
            }
            // Named first, so a run that ends on a fault says which input did it.
            plinth::Plinth_printf::printf("%s\n", file.native());
            std::fflush(stdout);
            std::string input = fuzz::contents(file);
            target->second(input);
        }
        plinth::Plinth_printf::printf("%s: replayed %d inputs of %s\n", argv[1], files.size(),
                                      argv[i]);
    }
    return 0;
}
