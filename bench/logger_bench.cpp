// 10^6 lines through the file logger, against the peer library's asynchronous file logger
// with one worker thread; both write the same text and flush every line. A run ends when the
// last line is in the file.

#include "base/plinth/extended/lib/system/log/logger.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/init.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

constexpr int64_t logger_total = 1000 * 1000;

std::string logger_target_path(const char* who) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/logger_bench_" + who + "_" +
           std::to_string(::getpid());
}

// The bytes of "message 0\n" to "message 999999\n".
int64_t logger_total_bytes() {
    int64_t bytes = 0;
    for (int64_t i = 0; i < logger_total; ++i) {
        bytes += static_cast<int64_t>(std::to_string(i).size()) + 9;
    }
    return bytes;
}

// Stops the run unless the file holds every line.
void logger_check_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const auto lines = std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    if (lines != logger_total) {
        std::abort();
    }
}

void ours_logger(benchmark::State& state) {
    const std::string path = logger_target_path("ours");
    const int64_t bytes = logger_total_bytes();
    for (auto _ : state) {
        ::unlink(path.c_str());
        const auto logger = plinth_extended::Logger::create<int64_t>(
            [](const int64_t& i) { return "message " + std::to_string(i) + "\n"; }, path);
        for (int64_t i = 0; i < logger_total; ++i) {
            plinth_extended::Logger::log(logger, i);
        }
        // Looks every millisecond, so that the wait takes no processor from the writer.
        struct stat st {};
        while (::stat(path.c_str(), &st) != 0 || st.st_size < bytes) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    logger_check_lines(path);
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * logger_total);
}

void peer_logger(benchmark::State& state) {
    const std::string path = logger_target_path("peer");
    for (auto _ : state) {
        ::unlink(path.c_str());
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path);
        auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                             spdlog::async_overflow_policy::block);
        logger->set_pattern("%v");
        logger->flush_on(spdlog::level::trace);
        for (int64_t i = 0; i < logger_total; ++i) {
            logger->info("message {}", i);
        }
        logger.reset();
        pool.reset();  // joins the worker once the queue is drained
    }
    logger_check_lines(path);
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * logger_total);
}

BENCHMARK(ours_logger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer_logger)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv, {{"logger_1M_lines", "ours_logger/real_time", "peer_logger/real_time"}});
}
