// Walking a tree of about 200,000 entries (files, nested directories and symbolic links, made
// in a temporary directory) with `Find`, links not followed and every entry examined, against
// `nftw` of the C library with FTW_PHYS on the same tree. Both call lstat on every entry; the
// tree is walked once before timing, so both read it from the cache.

#include "base/plinth/extended/lib/system/files/find.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Find = plinth_extended::Find;

// 20 directories of 20 directories, each holding 480 files, 10 links and one more directory
// with 10 files.
constexpr int fan_out = 20;
constexpr int files_per_dir = 480;
constexpr int links_per_dir = 10;
constexpr int nested_files = 10;

std::string& root() {
    static std::string r;
    return r;
}

void touch(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

void make_dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void make_tree() {
    char dir[] = "/tmp/find_bench.XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    root() = dir;
    for (int i = 0; i < fan_out; ++i) {
        const std::string top = root() + "/d" + std::to_string(i);
        make_dir(top);
        for (int j = 0; j < fan_out; ++j) {
            const std::string leaf = top + "/e" + std::to_string(j);
            make_dir(leaf);
            for (int k = 0; k < files_per_dir; ++k) {
                touch(leaf + "/file_" + std::to_string(k));
            }
            for (int k = 0; k < links_per_dir; ++k) {
                const std::string target = "../e" + std::to_string((j + k) % fan_out);
                if (::symlink(target.c_str(), (leaf + "/link_" + std::to_string(k)).c_str()) != 0) {
                    std::perror("symlink");
                    std::exit(1);
                }
            }
            make_dir(leaf + "/nested");
            for (int k = 0; k < nested_files; ++k) {
                touch(leaf + "/nested/n_" + std::to_string(k));
            }
        }
    }
}

int64_t walk_ours() {
    Find::t w = Find::create(root());
    int64_t n = 0;
    while (std::optional<Find::file_info> e = Find::next(w)) {
        benchmark::DoNotOptimize(e->second.st_size);
        ++n;
    }
    return n;
}

int64_t peer_count = 0;

int count_entry(const char*, const struct stat* st, int, struct FTW*) {
    benchmark::DoNotOptimize(st->st_size);
    ++peer_count;
    return 0;
}

int64_t walk_peer() {
    peer_count = 0;
    if (::nftw(root().c_str(), count_entry, 64, FTW_PHYS) != 0) {
        std::perror("nftw");
        std::exit(1);
    }
    // nftw reports the starting directory too.
    return peer_count - 1;
}

void ours(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        n = walk_ours();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void peer(benchmark::State& state) {
    int64_t n = 0;
    for (auto _ : state) {
        n = walk_peer();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(ours)->Name("find_walk/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer)->Name("find_walk/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    make_tree();
    if (walk_ours() != walk_peer()) {
        std::fprintf(stderr, "the walks disagree: %lld against %lld entries\n",
                     static_cast<long long>(walk_ours()), static_cast<long long>(walk_peer()));
        std::filesystem::remove_all(root());
        return 1;
    }
    int status = bench::run_with_ratios(
        argc, argv, {{"find_walk", "find_walk/ours/real_time", "find_walk/peer/real_time"}});
    std::filesystem::remove_all(root());
    return status;
}
