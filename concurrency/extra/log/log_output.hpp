#pragma once

// Where a log's messages go. An output takes one batch of messages at a time and answers when
// it is done with it; it only reads the batch, which several outputs may share.

#include <functional>
#include <string>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "concurrency/extra/log/log_message.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/pipes/batch.hpp"

namespace nimbic::Log::Output {

using plinth::unit;
using Messages = Batch::t<Message::t>;
using t = std::function<Deferred::t<unit>(const Messages&)>;

// The bytes of one message: its text line and a newline, its S-expression and a newline, or
// its framed binary form.
enum class format { Text, Sexp, Wirepack };

t create(t f);
// `Error` messages to standard error, the others to standard output, as text lines; a batch
// is done when every stream it used is flushed.
const t& screen();
// Every batch to the caller's writer, which stays open.
t writer(format f, const Writer::t& w);
// Every batch appended to the file, opened and closed for each batch.
t file(format f, const std::string& filename);
// What the log and the rotating output build on.
namespace detail {
// One output that hands each batch to all of `outputs`, in order, and waits for them all. An
// output's failure (raised in the call, by a message's text, or later by its deferred) goes to
// the monitor current at the call and ends only that output's part of the batch, so the log
// goes on.
t combine(std::vector<t> outputs);
inline const t& apply(const t& o) {
    return o;
}
parenlib::Sexp::t sexp_of_t(const t& o);

// Puts one message into the writer's buffer in the format.
void basic_write(format f, const Writer::t& w, const Message::t& m);
// Appends the batch to the file and answers the bytes written.
Deferred::t<int64_t> append_to_file(format f, const std::string& filename,
                                    const Messages& messages);
}  // namespace detail

}  // namespace nimbic::Log::Output
