/*
 * Wraps a descriptor in a stream, opened with "r" for input and "w" for output, and gives back the
 * descriptor beneath a channel.
 */
#include "base/plinth/lib/os/io/unix_channels.hpp"

namespace plinth::Plinth_unix {

In_channel::t in_channel_of_fd(File_descr::t fd) {
    return In_channel::t(Channel::stream_of_descr(fd, "r"));
}

Out_channel::t out_channel_of_fd(File_descr::t fd) {
    return Out_channel::t(Channel::stream_of_descr(fd, "w"));
}

File_descr::t fd_of_in_channel(const In_channel::t& c) {
    return c.descr();
}

File_descr::t fd_of_out_channel(const Out_channel::t& c) {
    return c.descr();
}

}  // namespace plinth::Plinth_unix
