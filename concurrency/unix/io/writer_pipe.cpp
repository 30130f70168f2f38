/*
 * Connects a new string pipe to a writer and returns its writing end without awaiting the
 * transfer.
 */
#include "concurrency/unix/io/writer_pipe.hpp"

#include "concurrency/unix/io/writer_write.hpp"

namespace nimbic::Writer {

Pipe::Writer::t<std::string> pipe(const t& w) {
    auto [r, pw] = Pipe::create<std::string>();
    Deferred::dont_wait_for(transfer(w, r, [w](const std::string& s) { write(w, s); }));
    return pw;
}

}  // namespace nimbic::Writer
