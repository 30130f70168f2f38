// What a peer can make an RPC connection or server spend: a header it never sends or sends
// malformed, answers it never reads, frames beyond the limit, more connections than descriptors,
// a burst of connections before the server accepts any.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "concurrency/extra/rpc/rpc_connection.hpp"
#include "concurrency/extra/rpc/rpc_plain.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/extra/tcp/test/listen_queue.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/io/reader_read.hpp"
#include "concurrency/unix/io/reader_wirepack.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/io/writer_write.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"

namespace nimbic::Rpc {
namespace {

using nimbic::test::check;
using nimbic::test::Child_case;
using nimbic::test::end_child;
using test::unit;
namespace P = Protocol;
using Inet = Socket::Address::Inet::t;

int raw_fd(const Reader::t& r) {
    return plinth::Plinth_unix::File_descr::to_int(Fd::file_descr_exn(Reader::fd(r)));
}

// What the peer sends instead of a header, and what the handshake answers.
struct header_case {
    const char* name;
    std::string bytes;  // hexadecimal
    bool then_end;      // the peer stops sending after the bytes
    std::string expected;
    // Whether `server_with_close`, which reads with no length limit and the default time
    // limit, meets the fault too.
    bool served;
};

const std::vector<header_case> malformed_headers = {
    {"4 of the 8 length bytes, then the end", "02 00 00 00", true,
     "(rpc.Handshake_error.Handshake_error Eof)", true},
    {"the length and 1 of its 2 bytes, then the end", "02 00 00 00 00 00 00 00 01", true,
     "(rpc.Handshake_error.Handshake_error Eof)", true},
    {"a negative length", "FF FF FF FF FF FF FF FF", false, "negative length -1", true},
    {"a length beyond the limit", "00 00 20 00 00 00 00 00", false, "max read length exceeded",
     false},
    {"nothing within the time limit", "", false, "(rpc.Handshake_error.Handshake_error Timeout)",
     false},
};

// `create` and `server_with_close` answer; the ends stay open.
std::vector<Child_case> header_cases() {
    std::vector<Child_case> out;
    for (const header_case& c : malformed_headers) {
        out.push_back(
            {c.name, [c] {
                 auto [ea, eb] = test::socket_pair();
                 auto [sa, sb] = test::socket_pair();
                 for (const test::ends& peer : {eb, sb}) {
                     Writer::write_bigstring(peer.w, test::bytes(c.bytes));
                     if (c.then_end) {
                         Deferred::upon(Writer::flushed(peer.w),
                                        [peer](unit) { ::shutdown(raw_fd(peer.r), SHUT_WR); });
                     }
                 }
                 // Only the peer that sends nothing waits for the limit: the others' faults
                 // must come first, however slowly a loaded machine passes the bytes.
                 const double limit = c.bytes.empty() ? 0.05 : 60.0;
                 auto created = Connection::create(
                     ea.r, ea.w, unit{}, {.max_frame_length = 1 << 20, .handshake_timeout = limit});
                 auto served_error = std::make_shared<std::string>("not served");
                 Deferred::t<unit> served = Deferred::unit_();
                 if (c.served) {
                     served = Connection::server_with_close<unit>(
                         sa.r, sa.w, test::echo_server(), unit{},
                         Connection::Call<Deferred::t<unit>>{
                             [served_error](const std::exception_ptr& e) {
                                 *served_error = test::exn_text(e);
                                 return Deferred::unit_();
                             }});
                 }
                 Deferred::upon(Deferred::both(created, served), [c, ea, eb, sa, sb,
                                                                  served_error](const auto& x) {
                     const Connection::create_result& r = x.first;
                     std::string got = r.is_ok() ? "ok" : test::exn_text(r.error_value());
                     check(got.find(c.expected) != std::string::npos, got.c_str());
                     check(!c.served || served_error->find(c.expected) != std::string::npos,
                           served_error->c_str());
                     end_child(!Reader::is_closed(ea.r) && !Writer::is_closed(ea.w) &&
                               !Reader::is_closed(sa.r) && !Writer::is_closed(sa.w));
                 });
             }});
    }
    return out;
}

TEST(RpcLimits, MalformedOrMissingHeaders) {
    nimbic::test::expect_child_cases(header_cases());
}

// The handshake's time-out at the limits of a float: NaN is refused before the header is
// written; a far or endless one waits for the peer's header.
TEST(RpcLimits, HandshakeTimeOutsAtTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Child_case> cases;
    for (double limit : {std::nan(""), inf, 4.7e15, 1e300}) {
        cases.push_back(
            {"a handshake time-out at the limits", [limit] {
                 auto [ea, eb] = test::socket_pair();
                 Writer::write_wirepack(eb.w, Header::bin_t.writer, Header::local());
                 std::string refused = "none";
                 std::optional<Deferred::t<Connection::create_result>> created;
                 try {
                     created = Connection::create(ea.r, ea.w, unit{}, {.handshake_timeout = limit});
                 } catch (...) {
                     refused = test::exn_text(std::current_exception());
                 }
                 if (!created) {
                     check(std::isnan(limit), refused.c_str());
                     check(refused == "\"Clock_event.at got NaN time\"", refused.c_str());
                     check(ea.w->bytes_received == 0, "a header written");
                     Deferred::upon(Clock::after(0.001), [](unit) { end_child(true); });
                     return;
                 }
                 check(!std::isnan(limit), "a NaN time-out taken");
                 Deferred::upon(*created,
                                [](const Connection::create_result& r) { end_child(r.is_ok()); });
             }});
    }
    nimbic::test::expect_child_cases(cases);
}

P::Query::t echo_query(const std::string& q) {
    return {"echo", 1, P::Query_id::create(), to_bigstring(wirepack::Type_class::bin_string, q)};
}

// The raw peer reads `n` responses; how many answered with more than `size` bytes.
void read_answers(const test::ends& peer, int n, size_t size, std::shared_ptr<int> right,
                  std::function<void()> then) {
    if (n == 0) {
        then();
        return;
    }
    Deferred::upon(test::read_response(peer), [peer, n, size, right,
                                               then](const std::optional<P::Response::t>& r) {
        if (r && r->data.is_ok() && r->data.ok_value().length() > static_cast<int64_t>(size)) {
            ++*right;
        }
        read_answers(peer, n - 1, size, right, then);
    });
}

TEST(RpcLimits, UnreadAnswersStopTheReading) {
    nimbic::test::expect_child_cases(
        {{"a peer that pipelines and does not read keeps the writer near the bound", [] {
              constexpr int64_t bound = 256 << 10;
              constexpr int count = 256;
              constexpr size_t size = 64 << 10;  // 16 MiB of queries, far beyond the socket
              auto [ea, eb] = test::socket_pair();
              Writer::write_wirepack(eb.w, Header::bin_t.writer, Header::local());
              Deferred::upon(
                  Connection::create(
                      ea.r, ea.w, unit{},
                      {.implementations = test::echo_server(), .max_unflushed_bytes = bound}),
                  [eb](const Connection::create_result& res) {
                      Connection::t server = test::ok_exn(res);
                      for (int i = 0; i < count; ++i) {
                          Writer::write_wirepack(
                              eb.w, P::Message::Bin_io::bin_writer_t,
                              P::Message::t(P::Message::Query{echo_query(std::string(size, 'q'))}));
                      }
                      // The most the server's writer held, until the peer starts reading: when
                      // the server has stopped reading, or has taken every query.
                      auto most = std::make_shared<int64_t>(0);
                      Ivar::t<unit> reading = Ivar::create<unit>();
                      Clock::every(0.001,
                                   [server, eb, most, reading] {
                                       *most = std::max(*most, Connection::bytes_to_write(server));
                                       bool stopped =
                                           server->reader->state == Reader::State::t::Not_in_use;
                                       if (Ivar::is_empty(reading) &&
                                           (stopped || Writer::bytes_to_write(eb.w) == 0)) {
                                           Ivar::fill(reading, unit{});
                                       }
                                   },
                                   {.stop = Ivar::read(reading)});
                      Deferred::t<Reader::Read_result::t<Header::t>> header =
                          Deferred::bind(Ivar::read(reading), [eb](unit) {
                              return Reader::read_wirepack(eb.r, Header::bin_t.reader);
                          });
                      Deferred::upon(header, [eb, most](const Reader::Read_result::t<Header::t>&) {
                          auto right = std::make_shared<int>(0);
                          read_answers(eb, count, size, right, [most, right] {
                              check(*right == count, "every query answered");
                              std::string held = std::to_string(*most) + " bytes held";
                              check(*most <= bound + 4 * static_cast<int64_t>(size), held.c_str());
                              end_child(true);
                          });
                      });
                  });
          }}});
}

// A raw client sends a query of `size` bytes; "answered", or "closed" when the server closed
// the connection instead.
Deferred::t<std::string> ask(int64_t port, size_t size) {
    return Deferred::bind(
        Tcp::connect(Tcp::to_host_and_port("127.0.0.1", port)),
        [size](const std::pair<Reader::t, Writer::t>& rw) {
            test::ends peer{rw.first, rw.second};
            // The server may close while the query is still going out.
            (void)Monitor::errors(Writer::monitor(peer.w));
            Writer::write_wirepack(peer.w, Header::bin_t.writer, Header::local());
            Writer::write_wirepack(
                peer.w, P::Message::Bin_io::bin_writer_t,
                P::Message::t(P::Message::Query{echo_query(std::string(size, 'q'))}));
            return Deferred::bind(Reader::read_wirepack(peer.r, Header::bin_t.reader),
                                  [peer](const Reader::Read_result::t<Header::t>&) {
                                      return Deferred::map(
                                          test::read_response(peer),
                                          [](const std::optional<P::Response::t>& r) {
                                              return std::string(r ? "answered" : "closed");
                                          });
                                  });
        });
}

TEST(RpcLimits, ServeLimitsFrames) {
    nimbic::test::expect_child_cases(
        {{"a frame beyond the server's default limit closes the connection", [] {
              std::function<unit(const Inet&)> state = [](const Inet&) { return unit{}; };
              Deferred::upon(
                  Connection::serve(test::echo_server(), state, Tcp::on_any_port()),
                  [](const Tcp::Server::t<Inet, int64_t>& s) {
                      int64_t port = Tcp::Server::listening_on(s);
                      auto limit = static_cast<size_t>(Connection::default_serve_max_frame_length);
                      Deferred::upon(Deferred::both(ask(port, limit / 2), ask(port, limit)),
                                     [](const std::pair<std::string, std::string>& got) {
                                         check(got.first == "answered", got.first.c_str());
                                         end_child(got.second == "closed");
                                     });
                  });
          }}});
}

// A connection to the local port, under way.
int start_connect(int64_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

// Raises the soft limit on descriptors to the hard one, which it answers.
rlim_t raise_descriptor_limit() {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
    return l.rlim_max;
}

// A process of its own holds a connection to the port for each of `peers` (made before the fork,
// which leaves the allocator to the parent) and sends only the first byte of a header, which
// the kernel sends again until the server has taken the connection; it writes to `report`
// a byte once the server has closed `enough` of them. (Connections beyond the server's limit
// wait in the kernel's queues, whose retries back off for minutes.)
[[noreturn]] void silent_peers(int64_t port, std::vector<pollfd>& peers, int enough, int report) {
    raise_descriptor_limit();
    for (pollfd& p : peers) {
        p.fd = start_connect(port);
        p.events = POLLOUT;
    }
    const auto n = static_cast<int>(peers.size());
    int closed = 0;
    // A peer ends when the server closes it; the wait gives up after a minute of silence, which
    // only ends a hung test.
    while (closed < n) {
        if (::poll(peers.data(), peers.size(), 60'000) <= 0) {
            break;
        }
        for (pollfd& p : peers) {
            if (p.fd < 0 || p.revents == 0) {
                continue;
            }
            char buf[64] = {2};
            if ((p.events & POLLOUT) != 0 && (p.revents & POLLOUT) != 0) {
                p.events = POLLIN;
                (void)!::write(p.fd, buf, 1);
                continue;
            }
            ssize_t got = ::read(p.fd, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EAGAIN)) {
                ::close(p.fd);
                p.fd = -1;
                if (++closed == enough) {
                    (void)!::write(report, "y", 1);
                }
            }
        }
    }
    if (closed < enough) {
        (void)!::write(report, "n", 1);
    }
    _exit(0);
}

// Whether the kernel has had to send the client's opening segment again: the server's listen
// queue dropped it.
bool sent_again(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_total_retrans > 0;
}

// Polls `clients` for `events` until each has them; a client that does leaves the set when
// `done` says so. False as soon as `failed` holds for a remaining client, or after a minute of
// silence, which only ends a hung test.
template <typename Done, typename Failed>
bool poll_all(std::vector<pollfd> clients, short events, Done done, Failed failed) {
    for (pollfd& p : clients) {
        p.events = events;
    }
    int silent = 0;
    while (!clients.empty()) {
        int ready = ::poll(clients.data(), clients.size(), 50);
        for (pollfd& p : clients) {
            if (p.revents != 0 ? !done(p.fd) : failed(p.fd)) {
                return false;
            }
        }
        std::erase_if(clients, [](const pollfd& p) { return p.revents != 0; });
        silent = ready > 0 ? 0 : silent + 1;
        if (silent > 1200) {
            return false;
        }
    }
    return true;
}

// A process of its own connects `clients.size()` clients to the port at once and writes to
// `report` a byte once each has been taken in by the server's listen queue at the first try,
// while the server accepts nothing, and a byte once each has been answered with the server's
// header: 'y' when so, 'n' otherwise.
[[noreturn]] void burst_of_clients(int64_t port, std::vector<pollfd>& clients, int report) {
    for (pollfd& p : clients) {
        p.fd = start_connect(port);
    }
    auto connected = [](int fd) {
        int error = 0;
        socklen_t len = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    };
    if (!poll_all(clients, POLLOUT, connected, sent_again)) {
        (void)!::write(report, "n", 1);
        _exit(0);
    }
    (void)!::write(report, "y", 1);
    auto answered = [](int fd) {
        char buf[64];
        return ::read(fd, buf, sizeof buf) > 0;
    };
    bool all = poll_all(clients, POLLIN, answered, [](int) { return false; });
    (void)!::write(report, all ? "y" : "n", 1);
    _exit(0);
}

constexpr int burst_count = 3000;

TEST(RpcLimits, BurstOfClients) {
    // The scheduler sizes its table from the soft limit when it starts.
    const rlim_t hard = raise_descriptor_limit();
    if (hard < burst_count + 512) {
        GTEST_SKIP() << "the hard limit on descriptors, " << hard << ", cannot hold " << burst_count
                     << " connections";
    }
    const int64_t most = nimbic::test::system_listen_queue();
    if (most < burst_count) {
        GTEST_SKIP() << "the system's listen queues hold at most " << most << " connections";
    }
    nimbic::test::expect_child_cases(
        {{"clients that all connect before the server accepts are all answered", [] {
              std::function<unit(const Inet&)> state = [](const Inet&) { return unit{}; };
              Deferred::upon(
                  Connection::serve(test::echo_server(), state, Tcp::on_any_port()),
                  [](const Tcp::Server::t<Inet, int64_t>& s) {
                      auto [mine, theirs] = test::socket_pair();
                      int report = raw_fd(theirs.r);
                      std::vector<pollfd> clients(burst_count);
                      pid_t pid = fork();
                      if (pid == 0) {
                          burst_of_clients(Tcp::Server::listening_on(s), clients, report);
                      }
                      // Nothing is accepted until every client has connected.
                      pollfd first{raw_fd(mine.r), POLLIN, 0};
                      char queued = 'n';
                      ::poll(&first, 1, 60'000);
                      (void)!::read(first.fd, &queued, 1);
                      check(queued == 'y', "every client taken in by the listen queue at once");
                      auto keep = std::make_shared<test::ends>(theirs);
                      Deferred::upon(Reader::read_char(mine.r),
                                     [keep, mine, pid](const Reader::Read_result::t<char>& all) {
                                         ::waitpid(pid, nullptr, 0);
                                         end_child(all == Reader::Read_result::t<char>(
                                                              Reader::Read_result::Ok<char>{'y'}));
                                     });
                  });
          }}});
}

// A client served after the silent peers answers an echo. The server's short handshake
// deadline, meant for the peers, applies to the client too, and a starved machine can let it
// pass before the client's header is read: such an attempt is tried again, while a server
// that serves no one fails every attempt. Each try a starved machine fails lasts the deadline,
// so the count holds a minute of them.
constexpr int echo_attempts = 300;

void echo_after_peers(int64_t port, int attempts_left) {
    Deferred::upon(
        Connection::with_client<std::string>(
            "127.0.0.1", port,
            [](const Connection::t& c) {
                return Deferred::map(Rpc::dispatch(test::echo(), c, std::string("hi")),
                                     [](const plinth::Or_error::t<std::string>& r) {
                                         return r.is_ok() ? r.ok_value() : "error";
                                     });
            }),
        [port, attempts_left](const plinth::Result::t<std::string, std::exception_ptr>& r) {
            if (r.is_ok() && r.ok_value() == "hi!") {
                end_child(true);
            } else {
                check(attempts_left > 1, "a client served after them");
                echo_after_peers(port, attempts_left - 1);
            }
        });
}

constexpr int silent_count = 1100;
// The descriptors the server's process may open, far fewer than the silent peers.
constexpr rlim_t server_table = 256;

TEST(RpcLimits, SilentPeers) {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    if (l.rlim_max < silent_count + 64) {
        GTEST_SKIP() << "the hard limit on descriptors, " << l.rlim_max << ", cannot hold "
                     << silent_count << " peers";
    }
    nimbic::test::expect_child_cases(
        {{"peers that never send a header do not end a server, which serves a client after them",
          [] {
              rlimit table{};
              getrlimit(RLIMIT_NOFILE, &table);
              table.rlim_cur = server_table;
              setrlimit(RLIMIT_NOFILE, &table);
              std::function<unit(const Inet&)> state = [](const Inet&) { return unit{}; };
              Deferred::upon(
                  Connection::serve(test::echo_server(), state, Tcp::on_any_port(),
                                    {.handshake_timeout = 0.2}),
                  [](const Tcp::Server::t<Inet, int64_t>& s) {
                      check(s->max_connections < static_cast<int64_t>(server_table),
                            "a limit below the table");
                      auto [mine, theirs] = test::socket_pair();
                      int64_t port = Tcp::Server::listening_on(s);
                      int report = raw_fd(theirs.r);
                      std::vector<pollfd> peers(silent_count);
                      pid_t pid = fork();
                      if (pid == 0) {
                          silent_peers(port, peers, static_cast<int>(s->max_connections), report);
                      }
                      auto keep = std::make_shared<test::ends>(theirs);
                      Deferred::upon(
                          Reader::read_char(mine.r),
                          [port, keep, mine, pid](const Reader::Read_result::t<char>& all) {
                              check(all == Reader::Read_result::t<char>(
                                               Reader::Read_result::Ok<char>{'y'}),
                                    "as many silent peers as the limit closed by the server");
                              // The peers leave; those still queued by the kernel are reset.
                              ::kill(pid, SIGKILL);
                              ::waitpid(pid, nullptr, 0);
                              echo_after_peers(port, echo_attempts);
                          });
                  });
          }}});
}

}  // namespace
}  // namespace nimbic::Rpc
