/*
 * Asks a file server for a file's lines and hands them back as a pipe. Reading and tailing differ
 * only in the mode put into the query; both go through one function, which dispatches the
 * streaming RPC and relays its pipe into a new one, so that the end of the transfer can be
 * observed. The connection stays the caller's: nothing here closes it when a read ends.
 */
#include "concurrency/extra/files/tcp_file_client.hpp"

#include "concurrency/kernel/pipes/pipe_transfer.hpp"

namespace nimbic::Tcp_file::Client {

namespace {

namespace Open_file = Protocol::Open_file;

Deferred::t<Pipe::Reader::t<Response::t>> open(const Rpc::Connection::t& c, const std::string& name,
                                               Open_file::Mode::t mode) {
    // Sent in canonical form, so "logs//a" and "logs/a" ask for the same name.
    Open_file::Query::t q = Open_file::Query::Open{Open_file::canonicalize(name), mode};
    return Deferred::map(
        Rpc::Pipe_rpc::dispatch_exn(Open_file::rpc(), c, q),
        [c](const std::pair<Pipe::Reader::t<Response::t>, Rpc::Pipe_rpc::Id::t>& call) {
            // The RPC layer aborts a call whose pipe its caller closes; a call that the server
            // ended gets its abort here, so that every read sends exactly one.
            auto [r, w] = Pipe::create<Response::t>();
            Deferred::upon(Pipe::transfer_id(call.first, w),
                           [c, id = call.second, w](plinth::unit) {
                               // Must be read before the close below, after which `w` counts as
                               // closed in either case and the two endings could no longer be told
                               // apart.
                               bool ended_by_server = !Pipe::is_closed(w);
                               Pipe::close(w);
                               if (ended_by_server) {
                                   Rpc::Pipe_rpc::abort(Open_file::rpc(), c, id);
                               }
                           });
            return r;
        });
}

}  // namespace

Deferred::t<Rpc::Connection::create_result> connect(const std::string& host, int64_t port) {
    return Rpc::Connection::client(host, port);
}

Deferred::t<plinth::unit> disconnect(const Rpc::Connection::t& c) {
    return Rpc::Connection::close(c);
}

Deferred::t<Pipe::Reader::t<Response::t>> read(const Rpc::Connection::t& c,
                                               const std::string& name) {
    return open(c, name, Open_file::Mode::t::Read);
}

Deferred::t<Pipe::Reader::t<Response::t>> tail(const Rpc::Connection::t& c,
                                               const std::string& name) {
    return open(c, name, Open_file::Mode::t::Tail);
}

}  // namespace nimbic::Tcp_file::Client
