#pragma once

// Shell commands connected by buffered channels. Each open records its child under the
// channels it returns; the matching close closes them, waits for the child and says how it
// ended.

#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/plinth/lib/os/process/unix_exit_status.hpp"

namespace plinth::Plinth_unix {

namespace Child_channels {
struct t {
    Out_channel::t stdin_;
    In_channel::t stdout_;
    In_channel::t stderr_;
};
}  // namespace Child_channels

// Each runs /bin/sh -c command; a shell that cannot start ends with status 127. Failures
// raise `Unix_error` ("pipe", "fork") with ((command C)), and leave nothing open.
In_channel::t open_process_in(const std::string& command);
Out_channel::t open_process_out(const std::string& command);
// (the command's output, its input).
std::pair<In_channel::t, Out_channel::t> open_process(const std::string& command);
// In exactly the environment `env` (entries "NAME=value"); errors add (env (..)).
Child_channels::t open_process_full(const std::string& command,
                                    const std::vector<std::string>& env);

// Each close takes exactly the value its own open returned: a channel taken out of a pair or
// of `Child_channels::t` is not one. Anything else, or channels already closed here, raises
// `Unix_error` EBADF with the close operation's name and touches nothing.
Exit_or_signal::t close_process_in(const In_channel::t& c);
// A failed flush raises, and the child is not waited for.
Exit_or_signal::t close_process_out(const Out_channel::t& c);
Exit_or_signal::t close_process(const std::pair<In_channel::t, Out_channel::t>& channels);
Exit_or_signal::t close_process_full(const Child_channels::t& channels);

}  // namespace plinth::Plinth_unix
