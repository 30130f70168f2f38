#pragma once

// A log file written by a thread of its own: callers turn a message into a line and offer it
// to a bounded queue without waiting (a full queue drops the line); the writer appends each
// line with one write, rolls the file when it reaches its size limit and keeps a bounded
// number of numbered archives (app.log.0 the newest).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/system/squeue.hpp"

namespace plinth_extended::Logger {

// Too large once size / 1024 (Kb) or size / 1024 / 1024 (Mb), truncating, reaches n.
struct Kb {
    int64_t n;
};
struct Mb {
    int64_t n;
};
struct Unlimited {};
using max_size = std::variant<Kb, Mb, Unlimited>;
// Archives 0 to n - 1 remain after a roll (at least archive 0).
struct Max {
    int64_t n;
};
using max_archives = std::variant<Max, Unlimited>;

using line_queue = plinth::Squeue::t<std::string>;
inline constexpr int64_t queue_capacity = 1'000'000;

struct options {
    max_size size = Mb{50};
    // Permission bits of a new log file.
    int64_t mode = 0644;
    max_archives archives = Max{4};
    // Called with the queue when a line is dropped because it is full.
    std::function<void(const line_queue&)> on_queue_full = nullptr;
};

namespace detail {

// What the writer thread shares with the callers.
struct file_state {
    std::string directory;
    std::string basename;
    options opts;
    line_queue queue;
    // Lines the queue took, and lines the writer is done with (written or lost): the writer
    // takes a line off the queue before it writes it, so an empty queue does not tell the exit
    // drain that the last line is in the file.
    std::atomic<int64_t> offered{0};
    std::atomic<int64_t> settled{0};
    // Whether the writer's last line failed; the exit drain gives up on it.
    std::atomic<bool> last_write_failed{false};
    // The writer thread lives only in the process that created the logger.
    plinth::Pid::t creator = 0;
    // Written by the writer thread alone.
    int fd = -1;
};

// Creates the queue, starts the writer and adds the exit drain; `capacity` is fixed but for
// tests.
std::shared_ptr<file_state> start(const std::string& path, options o,
                                  int64_t capacity = queue_capacity);
// Offers the line without waiting; a full queue drops it and calls `on_queue_full`.
void offer(file_state& s, std::string line);

}  // namespace detail

namespace detail {
// What the copies of one logger share: the writer's state, the line maker and the filter.
template <typename M>
struct logger_state {
    using filter_fn = std::function<bool(const M&)>;
    logger_state(std::shared_ptr<file_state> s, std::function<std::string(const M&)> l, filter_fn f)
        : state(std::move(s)), to_line(std::move(l)),
          filter(std::make_shared<const filter_fn>(std::move(f))) {}
    std::shared_ptr<const filter_fn> current_filter() {
        std::lock_guard lock(filter_mutex);
        return filter;
    }
    std::shared_ptr<file_state> state;
    std::function<std::string(const M&)> to_line;
    std::mutex filter_mutex;
    std::shared_ptr<const filter_fn> filter;
};
}  // namespace detail

// A logger of messages of type `M`; copies refer to the same one.
template <typename M>
class t {
public:
    using filter_fn = typename detail::logger_state<M>::filter_fn;
    t(std::shared_ptr<detail::file_state> state, std::function<std::string(const M&)> to_line,
      filter_fn filter)
        : s_(std::make_shared<detail::logger_state<M>>(std::move(state), std::move(to_line),
                                                       std::move(filter))) {}
    detail::logger_state<M>& get() const noexcept { return *s_; }

private:
    std::shared_ptr<detail::logger_state<M>> s_;
};

// The line (newline included) is made in the caller's thread; a message the filter refuses is
// not logged. Never blocks.
template <typename M>
void log(const t<M>& logger, const std::type_identity_t<M>& m) {
    std::shared_ptr<const typename t<M>::filter_fn> f = logger.get().current_filter();
    if (*f && !(*f)(m)) {
        return;
    }
    detail::offer(*logger.get().state, logger.get().to_line(m));
}
template <typename M>
void filter(const t<M>& logger, typename t<M>::filter_fn f) {
    auto fresh = std::make_shared<const typename t<M>::filter_fn>(std::move(f));
    std::lock_guard lock(logger.get().filter_mutex);
    logger.get().filter = std::move(fresh);
}
template <typename M>
void clear_filter(const t<M>& logger) {
    filter(logger, nullptr);
}
template <typename M>
const line_queue& queue(const t<M>& logger) {
    return logger.get().state->queue;
}

// Starts the writer thread; the file is opened (and created with `mode`) by the first line.
// At exit the drain waits until every line offered is written while the writer makes
// progress; once a write fails it gives up with a line on standard error naming the lines
// left.
template <typename M>
t<M> create(std::function<std::string(const M&)> message_to_string, const std::string& path,
            options o = {}, typename t<M>::filter_fn filter = nullptr) {
    return t<M>(detail::start(path, std::move(o)), std::move(message_to_string), std::move(filter));
}

template <typename M>
void maybe_log(const std::optional<t<M>>& logger, const M& m) {
    if (logger) {
        log(*logger, m);
    }
}

// The ready-made message: a level and a text.
enum class level { Debug, Info, Warn, Error, Fatal };
using default_message = std::pair<level, std::string>;
// "debug", "info ", "warn ", "ERROR", "FATAL".
std::string level_label(level l);
// The current time as text.
std::string timestamp();
// "TIMESTAMP [LABEL]: text\n".
std::string default_message_to_string(const default_message& m);
// Drops `Debug`.
bool default_filter(const default_message& m);
t<default_message> create_default(const std::string& path, options o = {});

}  // namespace plinth_extended::Logger
