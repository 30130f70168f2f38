// Writing 100 MB to a file through a `Writer`, in 64 KB strings, until the close, against
// write(2) of the same 64 KB blocks. The writer's run drives the process's scheduler from the
// benchmark's thread, one main-loop iteration at a time, and holds back, as a producer that
// waits for `flushed` would, while more than `backlog` bytes are unwritten.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/unix/init.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace {

using namespace nimbic;

constexpr int64_t total = 100 * 1024 * 1024;
constexpr int64_t block = 64 * 1024;
constexpr int64_t backlog = 4 * 1024 * 1024;

std::string target_path() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/io_write_bench_" + std::to_string(::getpid());
}

int open_target() {
    int fd = ::open(target_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::abort();
    }
    return fd;
}

void ours_write(benchmark::State& state) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    s.scheduler_thread_id = Unix_scheduler::current_thread_id();
    const std::string data(block, 'x');
    for (auto _ : state) {
        int fd = open_target();
        Writer::t w = Writer::create(Fd::create(Raw_fd::Kind::File{},
                                                plinth::Plinth_unix::File_descr::of_int(fd),
                                                plinth::Info::of_string("bench")));
        for (int64_t n = 0; n < total; n += block) {
            while (Writer::bytes_to_write(w) > backlog) {
                Unix_scheduler::one_iteration(s);
            }
            Writer::write(w, data);
        }
        Deferred::t<plinth::unit> done = Writer::close(w);
        while (!Deferred::is_determined(done)) {
            Unix_scheduler::one_iteration(s);
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void peer_write(benchmark::State& state) {
    const std::string data(block, 'x');
    for (auto _ : state) {
        int fd = open_target();
        for (int64_t n = 0; n < total; n += block) {
            if (::write(fd, data.data(), block) != block) {
                std::abort();
            }
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

BENCHMARK(ours_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer_write)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    nimbic::init_unix();
    int status = bench::run_with_ratios(
        argc, argv, {{"write_100MB", "ours_write/real_time", "peer_write/real_time"}});
    ::unlink(target_path().c_str());
    return status;
}
