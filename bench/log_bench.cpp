// 10^6 text messages to a file through a `Log` with a file output, against an asynchronous
// file logger of the peer library with one worker thread. Our producer logs in jobs of 1000
// messages, letting the scheduler run between them, as a program that logs from its jobs
// does; the run ends when the log's flush is determined. The peer's run ends when its worker
// has drained the queue.

#include "concurrency/extra/log/log.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <unistd.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/extra/init.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace {

using namespace nimbic;

constexpr int64_t total = 1000 * 1000;
constexpr int64_t chunk = 1000;

std::string target_path(const char* who) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/log_bench_" + who + "_" + std::to_string(::getpid());
}

// Stops the run unless the last iteration wrote every message, one line each.
void check_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const auto lines = std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    if (lines != total) {
        std::abort();
    }
}

// Logs messages [from, total) a chunk per job, then waits for the log to write them all.
Deferred::t<plinth::unit> produce(const Log::t& log, int64_t from) {
    int64_t end = std::min(from + chunk, total);
    for (int64_t i = from; i < end; ++i) {
        Log::info(log, "message %d", i);
    }
    if (end == total) {
        return Log::flushed(log);
    }
    return Deferred::bind(Deferred::unit_(),
                          [log, end](plinth::unit) { return produce(log, end); });
}

void ours_log(benchmark::State& state) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    s.scheduler_thread_id = Unix_scheduler::current_thread_id();
    const std::string path = target_path("ours");
    for (auto _ : state) {
        ::unlink(path.c_str());
        Log::t log =
            Log::create(Log::Level::t::Info, {Log::Output::file(Log::Output::format::Text, path)});
        Deferred::t<plinth::unit> done = produce(log, 0);
        while (!Deferred::is_determined(done)) {
            Unix_scheduler::one_iteration(s);
        }
        Log::close(log);
    }
    check_lines(path);
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * total);
}

void peer_log(benchmark::State& state) {
    const std::string path = target_path("peer");
    for (auto _ : state) {
        ::unlink(path.c_str());
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path);
        auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool,
                                                             spdlog::async_overflow_policy::block);
        // The bytes of our text lines in a machine zone of UTC: "<date> <time>.<us>Z info <text>".
        logger->set_pattern("%Y-%m-%d %H:%M:%S.%fZ %l %v", spdlog::pattern_time_type::utc);
        for (int64_t i = 0; i < total; ++i) {
            logger->info("message {}", i);
        }
        logger.reset();
        pool.reset();  // joins the worker once the queue is drained
    }
    check_lines(path);
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * total);
}

BENCHMARK(ours_log)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer_log)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    nimbic::init_extra();
    return bench::run_with_ratios(argc, argv,
                                  {{"log_1M_text", "ours_log/real_time", "peer_log/real_time"}});
}
