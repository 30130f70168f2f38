#pragma once

// Helpers shared by the toolkit's tests: drawing on an in-memory screen, a screen that records
// every write with its attributes, binary forms as byte lists, and programs run on a
// pseudo-terminal.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/utils.hpp"
#include "curses_toolkit/attr_bin.hpp"
#include "curses_toolkit/key_bin.hpp"
#include "curses_toolkit/string_screen.hpp"
#include "curses_toolkit/widget.hpp"

namespace tolvar_curses::test {

struct Test_screen_tag {};
using Screen10 = String_screen::Make<10, Test_screen_tag>;
using Screen40 = String_screen::Make<40, Test_screen_tag>;

template <typename S>
Drawing_context::Screen screen_of() {
    return {S::size, S::adds};
}

// The in-memory screen's text after drawing `w` in `rect` on a blank 40-column screen, each
// line without its trailing blanks.
inline std::string draw40(const Widget::t& w, const Rectangle::t& rect,
                          Drawing_context::t* ctx_out = nullptr) {
    Screen40::clear();
    Drawing_context::t ctx =
        Widget::draw_rect(w, rect, Drawing_context::create(screen_of<Screen40>()));
    if (ctx_out != nullptr) {
        *ctx_out = ctx;
    }
    std::string out;
    for (char c : Screen40::dump()) {
        if (c == '\n') {
            out.erase(out.find_last_not_of(' ') + 1);
        }
        out += c;
    }
    return out;
}

// Every write as "row,col fg/bg [b][u] text", in order, on a 24 x 80 screen.
struct Recording_screen {
    std::vector<std::string> writes;

    Drawing_context::Screen screen() {
        return {[] {
                    return std::pair<int64_t, int64_t>{24, 80};
                },
                [this](const Adds_style& s, int64_t row, int64_t col, std::string_view text) {
                    std::string flags = std::string(s.bold.value_or(false) ? "b" : "") +
                                        (s.underline.value_or(false) ? "u" : "") +
                                        (s.reverse.has_value() ? "r" : "");
                    writes.push_back(std::to_string(row) + "," + std::to_string(col) + " " +
                                     Color::to_string(s.fg.value()) + "/" +
                                     Color::to_string(s.bg.value()) + " [" + flags + "] " +
                                     std::string(text));
                }};
    }
};

template <typename T>
std::vector<uint8_t> bin_bytes(const T& v) {
    using B = wirepack::Binable::S<T>;
    wirepack::Common::buf b = wirepack::Utils::bin_dump(B::bin_writer_t, v);
    return wirepack_test::bytes_of(b, 0, b.length());
}

template <typename T>
T bin_load(std::initializer_list<uint8_t> bytes) {
    wirepack::Common::buf b = wirepack_test::buffer_of(bytes);
    wirepack::Common::pos p = 0;
    return wirepack::Binable::S<T>::bin_read_t(b, p);
}

// What a program run on a pseudo-terminal reported, what it wrote to the terminal, and its
// wait status.
struct Pty_run {
    std::string reported;
    std::string terminal;
    int status = 0;
};

struct Pty_options {
    // Whether the parent reads the terminal now, given what was reported so far; when absent,
    // all along. A terminal left unread stalls the child's writes to it once full.
    std::function<bool(const std::string& reported)> reads_terminal;
    // Called with all the terminal received so far and the master side whenever it receives
    // more.
    std::function<void(const std::string& terminal, int master)> on_terminal;
};

// Runs `child` in a process of its own on a `rows` x `cols` pseudo-terminal under TERM xterm;
// the child reports by writing to the descriptor it is given, and ends with status 0 when
// `child` returns. The parent drains the terminal and calls `on_report` with all that was
// reported so far and the terminal's master side whenever a report arrives. Gives up after a
// minute, which only ends a hung child, killing it.
inline Pty_run run_on_pty(unsigned short rows, unsigned short cols,
                          const std::function<void(int report)>& child,
                          const std::function<void(const std::string&, int master)>& on_report,
                          const Pty_options& o = {}) {
    Pty_run run;
    int report[2];
    if (pipe(report) != 0) {
        return run;
    }
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        close(report[0]);
        setenv("TERM", "xterm", 1);
        child(report[1]);
        _exit(0);
    }
    close(report[1]);
    bool child_done = false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid > 0 && std::chrono::steady_clock::now() < give_up) {
        bool reading = child_done || !o.reads_terminal || o.reads_terminal(run.reported);
        pollfd fds[2] = {{report[0], POLLIN, 0}, {reading ? master : -1, POLLIN, 0}};
        if (poll(fds, 2, 10) < 0) {
            break;
        }
        char buf[4096];
        bool terminal_closed = false;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.terminal.append(buf, static_cast<std::size_t>(n));
                if (o.on_terminal) {
                    o.on_terminal(run.terminal, master);
                }
            } else if (n == 0 || errno != EINTR) {
                terminal_closed = true;
            }
        }
        if (child_done) {
            // The child's last writes reach this side a moment after it ended: read until the
            // system says its side is closed.
            if (terminal_closed) {
                break;
            }
        } else if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(report[0], buf, sizeof buf);
            if (n <= 0) {
                child_done = true;
                continue;
            }
            run.reported.append(buf, static_cast<std::size_t>(n));
            on_report(run.reported, master);
        }
    }
    if (pid > 0) {
        if (!child_done) {
            kill(pid, SIGKILL);
        }
        waitpid(pid, &run.status, 0);
    }
    close(report[0]);
    close(master);
    return run;
}

}  // namespace tolvar_curses::test
