// Reading the lines of a 100 MB file: through `Reader.read_line` on the scheduler, whose
// refills run on a pool thread, against a plain loop of read(2) into a buffer of the same size
// with memchr finding the newlines. Both hand every line, as a string of its own without its
// newline and carriage return, to the same sink.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "bench/ratio_reporter.hpp"
#include "concurrency/unix/init.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace {

using namespace nimbic;
namespace Unix = plinth::Plinth_unix;

constexpr int64_t file_bytes = 100'000'000;
constexpr int64_t buf_len = 1024 * 1024;

std::string& file() {
    static std::string name;
    return name;
}

// Lines of 20 to 140 bytes.
void write_file() {
    char dir[] = "/tmp/io_read_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    file() = std::string(dir) + "/lines";
    std::ofstream out(file(), std::ios::binary);
    std::string line;
    uint64_t seed = 12345;
    for (int64_t written = 0; written < file_bytes;) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        size_t len = 20 + static_cast<size_t>((seed >> 33) % 120);
        line.assign(len, static_cast<char>('a' + (seed >> 40) % 26));
        line += '\n';
        out << line;
        written += static_cast<int64_t>(line.size());
    }
}

void remove_file() {
    std::remove(file().c_str());
    rmdir(file().substr(0, file().rfind('/')).c_str());
}

// Keeps the last line, as a caller holding its line would.
struct sink {
    int64_t lines = 0;
    int64_t bytes = 0;
    std::string last;
    void line(std::string s) {
        ++lines;
        bytes += static_cast<int64_t>(s.size());
        last = std::move(s);
    }
};

// Reads lines until the end; lines already buffered are taken without waiting for a job.
struct line_loop {
    Reader::t r;
    sink* out;
    bool done = false;
    void run() {
        for (;;) {
            auto d = Reader::read_line(r);
            auto got = Deferred::peek(d);
            if (!got) {
                Deferred::upon(d, [this](const Reader::Read_result::t<std::string>& x) {
                    if (take(x)) {
                        run();
                    }
                });
                return;
            }
            if (!take(std::move(*got))) {
                return;
            }
        }
    }
    bool take(Reader::Read_result::t<std::string> x) {
        if (auto* ok = std::get_if<Reader::Read_result::Ok<std::string>>(&x)) {
            out->line(std::move(ok->value));
            return true;
        }
        Deferred::upon(Reader::close(r), [this](plinth::unit) { done = true; });
        return false;
    }
};

void ours(benchmark::State& state) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    sink out;
    for (auto _ : state) {
        Unix::File_descr::t d = Unix::openfile(file(), {Unix::open_flag::O_RDONLY_}, {.perm = 0});
        line_loop l{
            Reader::create(Fd::create(Fd::Kind::File{}, d, plinth::Info::of_string("lines")),
                           {.buf_len = buf_len}),
            &out};
        l.run();
        while (!l.done) {
            Unix_scheduler::one_iteration(s);
        }
    }
    benchmark::DoNotOptimize(out.bytes);
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void peer(benchmark::State& state) {
    sink out;
    std::string buf(static_cast<size_t>(buf_len), '\0');
    std::string partial;
    for (auto _ : state) {
        int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
        for (;;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n <= 0) {
                break;
            }
            const char* p = buf.data();
            const char* end = p + n;
            while (p < end) {
                const char* nl =
                    static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                if (nl == nullptr) {
                    partial.append(p, static_cast<size_t>(end - p));
                    break;
                }
                partial.append(p, static_cast<size_t>(nl - p));
                if (!partial.empty() && partial.back() == '\r') {
                    partial.pop_back();
                }
                out.line(std::move(partial));
                partial = std::string();
                p = nl + 1;
            }
        }
        if (!partial.empty()) {
            out.line(std::move(partial));
            partial = std::string();
        }
        ::close(fd);
    }
    benchmark::DoNotOptimize(out.bytes);
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

// The CPU column counts every thread: ours works on the pool threads while the benchmark's own
// thread waits for them.
BENCHMARK(ours)
    ->Name("read_lines/ours")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(peer)
    ->Name("read_lines/peer")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    nimbic::init_unix();
    // The benchmark thread runs the scheduler's loop itself.
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    s.scheduler_thread_id = Unix_scheduler::current_thread_id();
    s.is_running = true;
    write_file();
    int status = bench::run_with_ratios(argc, argv,
                                        {{"read_lines", "read_lines/ours/process_time/real_time",
                                          "read_lines/peer/process_time/real_time"}});
    remove_file();
    return status;
}
