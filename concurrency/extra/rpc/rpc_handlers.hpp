#pragma once

// How a connection hands over what it reads: responses to the handler registered under their
// query id, which decides what becomes of its entry; queries to the connection's query
// handler, which answers through the response writer and decides whether reading goes on.

#include <functional>
#include <variant>

#include "concurrency/extra/rpc/rpc_protocol.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/writer.hpp"

namespace nimbic::Rpc::Connection {

using plinth::unit;

struct decision;
using response_handler = std::function<Deferred::t<decision>(const Protocol::Response::t&)>;

struct Keep {};
struct Remove {};
struct Replace {
    response_handler handler;
};
// Closes the connection with the error.
struct Die {
    Protocol::Rpc_error::t error;
};
struct decision {
    std::variant<Keep, Remove, Replace, Die> v;
};

enum class query_outcome { Continue, Stop };

// Writes one response frame; drops it once the connection has begun closing.
using response_writer = std::function<void(const Writer::t&, const Protocol::Response::t&)>;

// The query, the connection's writer, its response writer and its `aborted` deferred (the
// start of closing).
using query_handler = std::function<query_outcome(
    const Protocol::Query::t&, const Writer::t&, const response_writer&, const Deferred::t<unit>&)>;

}  // namespace nimbic::Rpc::Connection
