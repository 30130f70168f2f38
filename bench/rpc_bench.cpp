// RPC over loopback TCP: an echo RPC of 100-byte strings served and called through RPC
// connections on the scheduler, one query at a time (round trips) and 10^5 queries at once
// (pipelined), against Cap'n Proto RPC in the same shape: an echo interface served and called
// over one loopback connection on this thread's event loop, the same bytes each way.
//
// Both sides run on the benchmark thread, so each is noisy in the same way; the pairs run in
// alternating rounds and the ratio lines are medians over the rounds. `cpu_us` is the
// processor time per call, a steadier figure than the wall-clock one on a loaded machine.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <capnp/rpc-twoparty.h>
#include <kj/async-io.h>

#include "bench/ratio_reporter.hpp"
#include "concurrency/extra/init.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "echo.capnp.h"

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

// Jobs and loop iterations per item, counted around the timed loop, with the processor time.
struct work_counts {
    int64_t jobs = Scheduler::num_jobs_run(Scheduler::t_());
    int64_t cycles = Scheduler::cycle_count(Scheduler::t_());
    bench::cpu_count cpu;
    void report(benchmark::State& state, int64_t items) const {
        const auto per_item = [items](int64_t n) {
            return static_cast<double>(n) / static_cast<double>(items);
        };
        state.counters["jobs"] = per_item(Scheduler::num_jobs_run(Scheduler::t_()) - jobs);
        state.counters["cycles"] = per_item(Scheduler::cycle_count(Scheduler::t_()) - cycles);
        cpu.report(state, items);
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

// ---- the peer: Cap'n Proto RPC, both ends on this thread's event loop ----

class echo_server final : public Echo::Server {
protected:
    kj::Promise<void> echo(EchoContext context) override {
        context.getResults().setResponse(context.getParams().getQuery());
        return kj::READY_NOW;
    }
};

// The members are torn down in reverse: the RPC systems before their connections, those
// before the event loop.
struct capnp_peer {
    kj::AsyncIoContext io = kj::setupAsyncIo();
    kj::Own<kj::ConnectionReceiver> listener =
        io.provider->getNetwork().parseAddress("127.0.0.1", 0).wait(io.waitScope)->listen();
    kj::Own<kj::AsyncIoStream> client_end = io.provider->getNetwork()
                                                .parseAddress("127.0.0.1", listener->getPort())
                                                .wait(io.waitScope)
                                                ->connect()
                                                .wait(io.waitScope);
    kj::Own<kj::AsyncIoStream> server_end = listener->accept().wait(io.waitScope);
    capnp::TwoPartyClient server{*server_end, kj::heap<echo_server>(),
                                 capnp::rpc::twoparty::Side::SERVER};
    capnp::TwoPartyClient client{*client_end};
    Echo::Client echo = client.bootstrap().castAs<Echo>();
};

capnp_peer& peer() {
    static capnp_peer p;
    return p;
}

capnp::Request<Echo::EchoParams, Echo::EchoResults> echo_request(capnp_peer& p) {
    auto request = p.echo.echoRequest();
    request.setQuery(
        capnp::Data::Reader(reinterpret_cast<const kj::byte*>(payload.data()), payload.size()));
    return request;
}

void peer_round_trips(benchmark::State& state) {
    capnp_peer& p = peer();
    bench::cpu_count cpu;
    for (auto _ : state) {
        auto response = echo_request(p).send().wait(p.io.waitScope);
        benchmark::DoNotOptimize(response.getResponse().size());
    }
    cpu.report(state, state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void peer_pipelined(benchmark::State& state) {
    capnp_peer& p = peer();
    bench::cpu_count cpu;
    for (auto _ : state) {
        std::vector<capnp::RemotePromise<Echo::EchoResults>> results;
        results.reserve(pipelined);
        for (int64_t i = 0; i < pipelined; ++i) {
            results.push_back(echo_request(p).send());
            // Each message waiting to be written is chained onto the one before it; 10^5 of
            // them nest deeper than the stack when the chain goes. A turn of the event loop
            // now and then writes them out, as a caller's loop would.
            if (i % 100 == 99) {
                p.io.waitScope.poll();
            }
        }
        for (auto& r : results) {
            benchmark::DoNotOptimize(r.wait(p.io.waitScope).getResponse().size());
        }
        // Dropping the answers sends the server a message ending each call; one more call
        // behind them has the batch pay for their handling instead of whatever runs next.
        results.clear();
        echo_request(p).send().wait(p.io.waitScope);
    }
    cpu.report(state, state.iterations() * pipelined);
    state.SetItemsProcessed(state.iterations() * pipelined);
}

}  // namespace

int main(int argc, char** argv) {
    nimbic::init_extra();
    // The benchmark thread runs the scheduler's loop itself.
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    s.scheduler_thread_id = Unix_scheduler::current_thread_id();
    s.is_running = true;
    bench::register_rounds({{"rpc_round_trips/ours", ours_round_trips, benchmark::kMicrosecond},
                            {"rpc_round_trips/peer", peer_round_trips, benchmark::kMicrosecond},
                            {"rpc_pipelined/ours", ours_pipelined, benchmark::kMillisecond},
                            {"rpc_pipelined/peer", peer_pipelined, benchmark::kMillisecond}});
    return bench::run_with_ratios(
        argc, argv,
        {{"rpc_round_trips", "rpc_round_trips/ours/real_time", "rpc_round_trips/peer/real_time"},
         {"rpc_pipelined", "rpc_pipelined/ours/real_time", "rpc_pipelined/peer/real_time"},
         {"rpc_round_trips_cpu", "rpc_round_trips/ours/real_time:cpu",
          "rpc_round_trips/peer/real_time:cpu"},
         {"rpc_pipelined_cpu", "rpc_pipelined/ours/real_time:cpu",
          "rpc_pipelined/peer/real_time:cpu"}});
}
