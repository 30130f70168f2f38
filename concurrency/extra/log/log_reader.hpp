#pragma once

// Reading a log file written in the S-expression or the binary format back, message by
// message.

#include <string>

#include "concurrency/extra/log/log_message.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Log::Reader {

enum class format { Sexp, Wirepack };

// At once, a pipe that receives the file's messages in order, at the consumer's pace, and is
// closed after the last. A file that cannot be opened or read, or an element that is not a
// message, goes to the monitor current at the call, and the pipe is closed with the messages
// read so far.
Pipe::Reader::t<Message::t> pipe(format f, const std::string& filename);

}  // namespace nimbic::Log::Reader
