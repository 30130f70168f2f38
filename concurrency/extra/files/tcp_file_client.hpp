#pragma once

// The reading side of file serving: a connection to a file server, and a file's lines as a
// pipe. Closing the pipe stops the read; the server's failures arrive as its last item.

#include <cstdint>
#include <string>

#include "concurrency/extra/files/tcp_file_protocol.hpp"
#include "concurrency/extra/rpc/rpc_connection.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Tcp_file::Client {

namespace Error = Protocol::Open_file::Error;
namespace Message = Protocol::Open_file::Message;
namespace Response = Protocol::Open_file::Response;

// `Error` of what failed on the way; never raises.
Deferred::t<Rpc::Connection::create_result> connect(const std::string& host, int64_t port);
Deferred::t<plinth::unit> disconnect(const Rpc::Connection::t& c);

// The lines on disk, then the messages written later. Raises when the dispatch fails.
Deferred::t<Pipe::Reader::t<Response::t>> read(const Rpc::Connection::t& c,
                                               const std::string& name);
// Only the messages written from now on.
Deferred::t<Pipe::Reader::t<Response::t>> tail(const Rpc::Connection::t& c,
                                               const std::string& name);

}  // namespace nimbic::Tcp_file::Client
