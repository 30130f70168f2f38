#pragma once

// What the kernel keeps for a listening TCP socket: the length of its listen queue, and the
// longest queue the system grants.

#include <charconv>
#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::test {

inline int64_t system_listen_queue() {
    const std::string text = plinth::In_channel::read_all("/proc/sys/net/core/somaxconn");
    int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// For a listening socket the kernel reports its queue's length in place of the sacked count.
inline int64_t listen_queue(const Fd::t& fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    const int d = plinth::Plinth_unix::File_descr::to_int(Fd::file_descr_exn(fd));
    if (::getsockopt(d, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) {
        return -1;
    }
    return info.tcpi_sacked;
}

}  // namespace nimbic::test
