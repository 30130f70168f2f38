#include "base/plinth/lib/plinth_sys_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace plinth::Plinth_sys {

namespace {

std::vector<std::string>& saved_argv() {
    static std::vector<std::string> words;
    return words;
}

// The C library hands every start-up routine of the executable the process's arguments, so
// they are known before `main` and without its help.
void save_argv(int argc, char** argv, char**) {
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        saved_argv().emplace_back(argv[i]);
    }
}

[[gnu::section(".init_array"), gnu::used]] void (*const save_argv_at_start)(int, char**,
                                                                            char**) = save_argv;

}  // namespace

const std::vector<std::string>& argv() {
    return saved_argv();
}

void exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

}  // namespace plinth::Plinth_sys
