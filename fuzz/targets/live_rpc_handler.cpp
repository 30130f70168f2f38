// The live RPC handler, set up with a few implementations (two versions of (foo bar) summing
// integer tuples, an echo of text, one whose function fails), fed a request: the input's
// S-expression text, or a binary request carrying the input's bytes as the payload of a
// version the first byte picks. The handler answers with a reply that reads as `Ok` or
// `Error` and agrees with the status, or finds no implementation; its output writers never
// raise here, so nothing escapes. Afterwards it still answers a known request as before.
#include "domain/rpc/live_rpc_handler.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "domain/rpc/live_rpc_impl.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Live_rpc = tolvar::Live_rpc;
namespace Handler = tolvar::Live_rpc::Handler;
namespace Impl = tolvar::Live_rpc::Impl;
namespace Sexp = parenlib::Sexp;

using Rpc_ctx = int64_t;
using Rpc_pairs = std::vector<std::pair<int64_t, int64_t>>;
using Rpc_triples = std::vector<std::tuple<int64_t, int64_t, int64_t>>;
using Rpc_ints = std::vector<int64_t>;

template <typename T>
Live_rpc::Sexp_and_bin<T> live_rpc_handler_bundle() {
    return Live_rpc::sexp_and_bin<T>([](const Sexp::t& s) { return parenlib::of_sexp<T>(s); },
                                     [](const T& v) { return parenlib::sexp_of(v); });
}

// The tuples' sums plus the context, wrapping as unsigned numbers do.
template <typename Tuples>
Rpc_ints live_rpc_handler_sums(const Rpc_ctx& offset, const Tuples& tuples) {
    Rpc_ints sums;
    for (const auto& tuple : tuples) {
        const uint64_t s =
            std::apply([](auto... x) { return (static_cast<uint64_t>(x) + ...); }, tuple);
        sums.push_back(static_cast<int64_t>(s + static_cast<uint64_t>(offset)));
    }
    return sums;
}

Sexp::t live_rpc_handler_foo_bar() {
    return Sexp::of_string("(foo bar)");
}

const Handler::t<Rpc_ctx>& live_rpc_handler_instance() {
    static const Handler::t<Rpc_ctx> h = [] {
        const std::vector<Live_rpc::impl<Rpc_ctx>> impls = {
            Impl::create<Rpc_ctx>(Live_rpc::create<Rpc_pairs, Rpc_ints>(
                                      live_rpc_handler_foo_bar(), Live_rpc::Num{1}, true,
                                      live_rpc_handler_bundle<Rpc_pairs>(),
                                      live_rpc_handler_bundle<Rpc_ints>(), "Sums of pairs", {}),
                                  live_rpc_handler_sums<Rpc_pairs>),
            Impl::create<Rpc_ctx>(Live_rpc::create<Rpc_triples, Rpc_ints>(
                                      live_rpc_handler_foo_bar(), Live_rpc::Num{2}, false,
                                      live_rpc_handler_bundle<Rpc_triples>(),
                                      live_rpc_handler_bundle<Rpc_ints>(), "Sums of triples", {}),
                                  live_rpc_handler_sums<Rpc_triples>),
            Impl::create<Rpc_ctx>(Live_rpc::create<std::string, std::string>(
                                      Sexp::atom("echo"), Live_rpc::Unversioned{}, false,
                                      live_rpc_handler_bundle<std::string>(),
                                      live_rpc_handler_bundle<std::string>(), "Echo", {}),
                                  [](const Rpc_ctx&, const std::string& s) { return s; }),
            Impl::create<Rpc_ctx>(
                Live_rpc::create<int64_t, int64_t>(Sexp::atom("fail"), Live_rpc::Unversioned{},
                                                   false, live_rpc_handler_bundle<int64_t>(),
                                                   live_rpc_handler_bundle<int64_t>(), "Fails", {}),
                [](const Rpc_ctx&, const int64_t&) -> int64_t { throw parenlib::Failure("fail"); }),
        };
        auto made = Handler::create(impls);
        fuzz::require(made.is_ok(), "the handler is created");
        return made.ok_value();
    }();
    return h;
}

// The reply in machine form, "Unknown" when no implementation has the key.
std::string live_rpc_handler_run(const Sexp::t& request) {
    const Handler::exec_result r = Handler::exec(live_rpc_handler_instance(), 7, request);
    if (std::holds_alternative<Handler::Unknown>(r)) {
        return "Unknown";
    }
    const auto& answer = std::get<Handler::Answer>(r);
    const Live_rpc::Response::t reply = Live_rpc::Response::t_of_sexp(answer.reply);
    if (const auto* error = std::get_if<Live_rpc::Response::Error>(&reply)) {
        fuzz::require(answer.status.is_error() &&
                          plinth::Error::to_string_hum(answer.status.error_value()) ==
                              error->message,
                      "an error reply carries the status's error");
    } else {
        fuzz::require(answer.status.is_ok(), "an Ok reply has an Ok status");
    }
    return Sexp::to_string_mach(answer.reply);
}

Sexp::t live_rpc_handler_known() {
    return Sexp::of_string("((foo bar) ((1 2 3) (4 5 6)))");
}

// The reply to the known request before any input. The name alone reaches the highest
// version, the triples, whose one argument is the whole list: sums plus the context 7.
const std::string& live_rpc_handler_first() {
    static const std::string first = [] {
        std::string reply = live_rpc_handler_run(live_rpc_handler_known());
        fuzz::require(reply == "(Ok(13 22))", "the known request reaches the highest version");
        return reply;
    }();
    return first;
}

}  // namespace

CHOMPLET_FUZZ_TARGET(live_rpc_handler) {
    live_rpc_handler_first();
    if (input.empty()) {
        return;
    }
    const auto pick = static_cast<unsigned char>(input[0]);
    const std::string_view rest = input.substr(1);
    if ((pick & 1) == 0) {
        Sexp::t request;
        try {
            request = Sexp::of_string(rest);
        } catch (const Sexp::Parse_error&) {
            return;
        } catch (const parenlib::Failure&) {
            return;
        }
        live_rpc_handler_run(request);
    } else {
        const Sexp::t name = (pick & 2) == 0 ? live_rpc_handler_foo_bar() : Sexp::atom("echo");
        live_rpc_handler_run(
            Sexp::list({Sexp::list({Sexp::atom("%%bin%%"), name,
                                    Sexp::atom(std::to_string(1 + (pick >> 2) % 3))}),
                        Sexp::atom(std::string(rest))}));
    }
    fuzz::require(live_rpc_handler_run(live_rpc_handler_known()) == live_rpc_handler_first(),
                  "the handler still answers as before");
}
