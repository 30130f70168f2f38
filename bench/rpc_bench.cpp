// RPC over loopback TCP: an echo RPC of 100-byte strings served and called through RPC
// connections on the scheduler, one query at a time (round trips) and 10^5 queries at once
// (pipelined), against blocking sockets that exchange the same query frames with an echo
// thread.

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/extra/init.hpp"
#include "concurrency/extra/rpc_plain.hpp"
#include "concurrency/kernel/scheduler.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace {

using namespace nimbic;
using plinth::unit;
namespace Inet = Socket::Address::Inet;

constexpr int64_t pipelined = 100'000;
const std::string payload(100, 'x');

Rpc::Rpc::t<std::string, std::string> echo() {
    return Rpc::Rpc::create("echo", 1, wirepack::Type_class::bin_string,
                            wirepack::Type_class::bin_string);
}

Unix_scheduler::t& sched() {
    return Unix_scheduler::the_one_and_only(false);
}

// Microseconds of this thread's user and system time.
std::pair<double, double> thread_times() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    const auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + t.tv_usec;
    };
    return {us(u.ru_utime), us(u.ru_stime)};
}

// Jobs, loop iterations and the scheduler thread's user and system microseconds per item,
// counted around the timed loop.
struct work_counts {
    int64_t jobs = Scheduler::num_jobs_run(Scheduler::t_());
    int64_t cycles = Scheduler::cycle_count(Scheduler::t_());
    std::pair<double, double> times = thread_times();
    void report(benchmark::State& state, int64_t items) const {
        const auto per_item = [items](double n) { return n / static_cast<double>(items); };
        const std::pair<double, double> now = thread_times();
        state.counters["jobs"] = per_item(Scheduler::num_jobs_run(Scheduler::t_()) - jobs);
        state.counters["cycles"] = per_item(Scheduler::cycle_count(Scheduler::t_()) - cycles);
        state.counters["user_us"] = per_item(now.first - times.first);
        state.counters["sys_us"] = per_item(now.second - times.second);
    }
};

template <typename T>
T run_until(const Deferred::t<T>& d) {
    while (!Deferred::is_determined(d)) {
        Unix_scheduler::one_iteration(sched());
    }
    return *Deferred::peek(d);
}

// A client connection to an echo server, both on this scheduler.
Rpc::Connection::t& client() {
    static Rpc::Connection::t c = [] {
        auto impls = Rpc::Implementations::create_exn<unit>(
            {Rpc::Rpc::implement<unit>(
                echo(),
                std::function<Deferred::t<std::string>(const unit&, const std::string&)>(
                    [](const unit&, const std::string& q) { return Deferred::return_(q); }))},
            Rpc::Implementations::Raise{});
        std::function<unit(const Inet::t&)> state = [](const Inet::t&) { return unit{}; };
        auto server = run_until(Rpc::Connection::serve(impls, state, Tcp::on_any_port()));
        auto r = run_until(Rpc::Connection::client("127.0.0.1", Tcp::Server::listening_on(server)));
        return r.ok_value();
    }();
    return c;
}

void ours_round_trips(benchmark::State& state) {
    Rpc::Connection::t c = client();
    work_counts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_until(Rpc::Rpc::dispatch(echo(), c, payload)));
    }
    counts.report(state, state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void ours_pipelined(benchmark::State& state) {
    Rpc::Connection::t c = client();
    work_counts counts;
    for (auto _ : state) {
        std::vector<Deferred::t<plinth::Or_error::t<std::string>>> results;
        results.reserve(pipelined);
        for (int64_t i = 0; i < pipelined; ++i) {
            results.push_back(Rpc::Rpc::dispatch(echo(), c, payload));
        }
        run_until(results.back());
        for (const auto& r : results) {
            run_until(r);
        }
    }
    counts.report(state, state.iterations() * pipelined);
    state.SetItemsProcessed(state.iterations() * pipelined);
}

// ---- the blocking peer: frames of the same query, echoed by a thread ----

std::string query_frame() {
    Rpc::Protocol::Message::t m = Rpc::Protocol::Message::Query{
        {"echo", 1, 1, Rpc::to_bigstring(wirepack::Type_class::bin_string, payload)}};
    auto b = wirepack::Utils::bin_dump(Rpc::Protocol::Message::Bin_io::bin_writer_t, m,
                                       {.header = true});
    return parenlib::Bigstring::sub_string(b, 0, b.length());
}

bool read_all(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) {
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) {
            return;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
}

// One frame: its 8-byte length, then the body.
bool read_frame(int fd, std::string& frame) {
    frame.resize(8);
    if (!read_all(fd, frame.data(), 8)) {
        return false;
    }
    uint64_t len = 0;
    std::memcpy(&len, frame.data(), 8);
    frame.resize(8 + len);
    return read_all(fd, frame.data() + 8, len);
}

void no_delay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A connected client socket whose peer echoes every frame back.
int peer_socket() {
    static int client_fd = [] {
        int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(l, 1);
        socklen_t len = sizeof a;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        std::thread([l] {
            int s = ::accept(l, nullptr, nullptr);
            no_delay(s);
            std::string frame;
            while (read_frame(s, frame)) {
                write_all(s, frame.data(), frame.size());
            }
        }).detach();
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        no_delay(c);
        return c;
    }();
    return client_fd;
}

void peer_round_trips(benchmark::State& state) {
    int fd = peer_socket();
    const std::string q = query_frame();
    std::string back;
    for (auto _ : state) {
        write_all(fd, q.data(), q.size());
        read_frame(fd, back);
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations());
}

void peer_pipelined(benchmark::State& state) {
    int fd = peer_socket();
    const std::string q = query_frame();
    std::string back;
    for (auto _ : state) {
        std::thread writer([fd, &q] {
            for (int64_t i = 0; i < pipelined; ++i) {
                write_all(fd, q.data(), q.size());
            }
        });
        for (int64_t i = 0; i < pipelined; ++i) {
            read_frame(fd, back);
        }
        writer.join();
    }
    state.SetItemsProcessed(state.iterations() * pipelined);
}

BENCHMARK(ours_round_trips)->Name("rpc_round_trips/ours")->UseRealTime();
BENCHMARK(peer_round_trips)->Name("rpc_round_trips/peer")->UseRealTime();
BENCHMARK(ours_pipelined)->Name("rpc_pipelined/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(peer_pipelined)->Name("rpc_pipelined/peer")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    nimbic::init_extra();
    // The benchmark thread runs the scheduler's loop itself.
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    s.scheduler_thread_id = Unix_scheduler::current_thread_id();
    s.is_running = true;
    return bench::run_with_ratios(
        argc, argv,
        {{"rpc_round_trips", "rpc_round_trips/ours/real_time", "rpc_round_trips/peer/real_time"},
         {"rpc_pipelined", "rpc_pipelined/ours/real_time", "rpc_pipelined/peer/real_time"}});
}
