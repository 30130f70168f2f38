#pragma once

// A player written with plain blocking sockets, outside the scheduler: it sends whatever bytes
// a test gives it and reads the server's lines, so it can break the protocol at will.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace varadezoz_aro::test {

class Raw_player {
public:
    // Connects to the port on the loopback address; reads and writes give up after a minute,
    // which only ends a hung test (a loaded machine may keep the server silent for seconds).
    // With a receive buffer, the system's buffer for what the server sends is about that small.
    explicit Raw_player(int64_t port, std::optional<int> receive_buffer = std::nullopt)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receive_buffer.has_value()) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &*receive_buffer, sizeof *receive_buffer);
        }
        timeval limit{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    Raw_player(const Raw_player&) = delete;
    Raw_player& operator=(const Raw_player&) = delete;
    ~Raw_player() { close(); }

    bool connected() const { return connected_; }
    // Whether every byte went out.
    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // The next line without its newline; none at the end of the stream, on an error or after
    // the time limit.
    std::optional<std::string> read_line() {
        for (;;) {
            size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                return std::nullopt;
            }
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    // Ends the sending side; reading goes on.
    void stop_sending() { ::shutdown(fd_, SHUT_WR); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool connected_ = false;
    std::string pending_;
};

}  // namespace varadezoz_aro::test
