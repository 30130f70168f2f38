#pragma once

// One end of a line connection, as the protocol sees it: send a line, receive the next one.
// The network and the protocol logs stand behind it, so the protocol runs the same over a
// socket and over lines that a test hands in.

#include <functional>
#include <string>
#include <variant>

#include "base/plinth/lib/core/result.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace varadezoz_aro::Line_channel {

// A line without its newline; the end of the stream; a line longer than the receiver takes.
struct Line {
    std::string text;
};
struct Eof {};
struct Too_long {};
using received = std::variant<Line, Eof, Too_long>;

struct t {
    // Writes the text and a newline; determined with true once the bytes are handed to the
    // system (and copied to the log, where there is one), false when the write failed.
    std::function<nimbic::Deferred::t<bool>(const std::string&)> send;
    std::function<nimbic::Deferred::t<received>()> receive;
};

}  // namespace varadezoz_aro::Line_channel
